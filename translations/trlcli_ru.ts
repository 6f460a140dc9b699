<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Cli</name>
    <message>
        <source>trlctl chart: the chart is drawn by trlctl-chart, which comes with the desktop program (the package trl); it is not installed
</source>
        <translation>trlctl chart: график рисует программа trlctl-chart из пакета настольной программы (trl); она не установлена
</translation>
    </message>
    <message>
        <source>trlctl chart: cannot run %1: %2
</source>
        <translation>trlctl chart: не удалось запустить %1: %2
</translation>
    </message>
    <message>
        <source>draw the consumption chart of one meter to .png or .svg</source>
        <translation>нарисовать график потребления одного прибора в файл .png или .svg</translation>
    </message>
    <message>
        <source>trlctl: --%1 &quot;%2&quot; is not a time of the form dd.mm.yy hh:mm
</source>
        <translation>trlctl: --%1 &quot;%2&quot; — не время вида дд.мм.гг чч:мм
</translation>
    </message>
    <message>
        <source>Client of the meter.</source>
        <translation>Клиент прибора.</translation>
    </message>
    <message>
        <source>Meter number.</source>
        <translation>Номер прибора.</translation>
    </message>
    <message>
        <source>&quot;dd.mm.yy hh:mm&quot;, now, today, yesterday, -Nh or -Nd</source>
        <translation>&quot;дд.мм.гг чч:мм&quot;, now, today, yesterday, -Nh или -Nd</translation>
    </message>
    <message>
        <source>Start of the period: </source>
        <translation>Начало периода: </translation>
    </message>
    <message>
        <source>End of the period: </source>
        <translation>Конец периода: </translation>
    </message>
    <message>
        <source>--from without --to</source>
        <translation>--from без --to</translation>
    </message>
    <message>
        <source>--to without --from</source>
        <translation>--to без --from</translation>
    </message>
    <message>
        <source>--from %1 is not earlier than --to %2</source>
        <translation>--from %1 не раньше, чем --to %2</translation>
    </message>
    <message>
        <source>%1: warning: %2: no period is used, all readings are taken
</source>
        <translation>%1: предупреждение: %2: период не применяется, берутся все показания
</translation>
    </message>
    <message>
        <source>File to write, its form by its extension (.txt .csv .htm .html .xls .doc .xlsx); - for standard output (the default).</source>
        <translation>Файл для записи, его вид — по расширению (.txt .csv .htm .html .xls .doc .xlsx); - — стандартный вывод (по умолчанию).</translation>
    </message>
    <message>
        <source>: --out must end in .txt, .csv, .htm, .html, .xls, .doc or .xlsx, or be -
</source>
        <translation>: --out должен оканчиваться на .txt, .csv, .htm, .html, .xls, .doc или .xlsx либо быть -
</translation>
    </message>
    <message>
        <source>: --form is for standard output; a file&apos;s form is its extension
</source>
        <translation>: --form — только для стандартного вывода; вид файла задает его расширение
</translation>
    </message>
    <message>
        <source>trlctl: cannot write %1
</source>
        <translation>trlctl: не удалось записать %1
</translation>
    </message>
    <message>
        <source>Draws the consumption chart of one meter to a PNG or SVG file: the increments as bars, the
value as a line on the second axis, the expected hours (or dates, with --daily) without a
reading as shaded bands. A period when both --from and --to are given and --from is earlier.</source>
        <translation>Рисует график потребления одного прибора в файл PNG или SVG: приращения — столбцами,
показание — линией на второй оси, ожидаемые часы (или даты, с --daily) без показаний —
затененными полосами. Период — если заданы --from и --to и --from раньше.</translation>
    </message>
    <message>
        <source>One reading per day, daily increments.</source>
        <translation>Одно показание в сутки, суточные приращения.</translation>
    </message>
    <message>
        <source>Bars: dV (default), dVrev, dQ (dV - dVrev) or dT.</source>
        <translation>Столбцы: dV (по умолчанию), dVrev, dQ (dV - dVrev) или dT.</translation>
    </message>
    <message>
        <source>File to write (.png or .svg).</source>
        <translation>Файл для записи (.png или .svg).</translation>
    </message>
    <message>
        <source>trlctl chart: unexpected argument &apos;%1&apos;
</source>
        <translation>trlctl chart: лишний аргумент «%1»
</translation>
    </message>
    <message>
        <source>trlctl chart: --client and --meter name the meter to draw
</source>
        <translation>trlctl chart: --client и --meter называют прибор для графика
</translation>
    </message>
    <message>
        <source>trlctl chart: --out must name a .png or .svg file
</source>
        <translation>trlctl chart: --out должен называть файл .png или .svg
</translation>
    </message>
    <message>
        <source>trlctl chart: --series takes dV, dVrev, dQ or dT
</source>
        <translation>trlctl chart: --series принимает dV, dVrev, dQ или dT
</translation>
    </message>
    <message>
        <source>trlctl chart: --size takes WxH between 200x150 and 4000x4000
</source>
        <translation>trlctl chart: --size принимает ШxВ от 200x150 до 4000x4000
</translation>
    </message>
    <message>
        <source>trlctl chart: the database holds no meter %1 of the client %2
</source>
        <translation>trlctl chart: в базе нет прибора %1 клиента %2
</translation>
    </message>
    <message>
        <source>trlctl chart: cannot write %1: %2
</source>
        <translation>trlctl chart: не удалось записать %1: %2
</translation>
    </message>
    <message>
        <source>Calendar dates instead of hours.</source>
        <translation>Календарные даты вместо часов.</translation>
    </message>
    <message>
        <source>trlctl gaps: unexpected argument &apos;%1&apos;
</source>
        <translation>trlctl gaps: лишний аргумент «%1»
</translation>
    </message>
    <message>
        <source>trlctl gaps: --client and --meter go together
</source>
        <translation>trlctl gaps: --client и --meter задаются вместе
</translation>
    </message>
    <message>
        <source>trlctl gaps: the database holds no meter %1 of the client %2
</source>
        <translation>trlctl gaps: в базе нет прибора %1 клиента %2
</translation>
    </message>
    <message>
        <source>print or save the gaps table (hours or dates without a reading)</source>
        <translation>напечатать или сохранить таблицу пропусков (часы или даты без показаний)</translation>
    </message>
    <message>
        <source>Writes &lt;folder&gt;/data/data.dat with N hourly readings of M meters ending at the current hour,
replacing the database that is there.</source>
        <translation>Записывает &lt;папка&gt;/data/data.dat с N часовыми показаниями M приборов, заканчивая текущим часом,
вместо базы, которая там есть.</translation>
    </message>
    <message>
        <source>Number of readings.</source>
        <translation>Число показаний.</translation>
    </message>
    <message>
        <source>Number of meters.</source>
        <translation>Число приборов.</translation>
    </message>
    <message>
        <source>Random seed (default 1).</source>
        <translation>Начальное значение случайных чисел (по умолчанию 1).</translation>
    </message>
    <message>
        <source>trlctl gen: --readings N (0 or more) and --meters M (1 or more) are needed
</source>
        <translation>trlctl gen: нужны --readings N (0 или больше) и --meters M (1 или больше)
</translation>
    </message>
    <message>
        <source>trlctl gen: cannot write %1
</source>
        <translation>trlctl gen: не удалось записать %1
</translation>
    </message>
    <message>
        <source>%1 readings of %2 meters written to %3
</source>
        <translation>Показаний: %1, приборов: %2, записано в %3
</translation>
    </message>
    <message>
        <source>write a generated database for demos and benchmarks</source>
        <translation>записать созданную базу для демонстраций и замеров скорости</translation>
    </message>
    <message>
        <source>Merge an archive table file into the readings database. Exit codes: 0 done (also when nothing needed writing or the import was cancelled), 1 a reported failure (the table refused, the database locked past --wait-lock, a file that could not be read or written), 2 a usage error.</source>
        <translation>Переносит файл таблицы архива в базу показаний. Коды завершения: 0 — выполнено (и когда записывать было нечего или перенос отменен), 1 — ошибка, о которой сказано (таблица не принята, база занята дольше --wait-lock, файл не прочитан или не записан), 2 — неверные параметры.</translation>
    </message>
    <message>
        <source>Archive table file (.txt or .csv).</source>
        <translation>Файл таблицы архива (.txt или .csv).</translation>
    </message>
    <message>
        <source>trlctl import: give one archive table file
</source>
        <translation>trlctl import: укажите один файл таблицы архива
</translation>
    </message>
    <message>
        <source>trlctl import: archive table %1
</source>
        <translation>trlctl import: таблица архива %1
</translation>
    </message>
    <message>
        <source>merge an archive table file into the database</source>
        <translation>перенести файл таблицы архива в базу</translation>
    </message>
    <message>
        <source>Prints the clients-and-meters table: the all-meters row, then one row per client and meter.
--filter switches the filter on (mode 1 client, 2 address, 3 meter number, 4 all three);
--sort sorts by 0 client, 1 address, 2 meter number, 3 diameter.</source>
        <translation>Печатает таблицу клиентов и приборов: строку всех приборов, затем по строке на клиента и прибор.
--filter включает фильтр (режим 1 — клиент, 2 — адрес, 3 — номер прибора, 4 — все три);
--sort сортирует по 0 — клиенту, 1 — адресу, 2 — номеру прибора, 3 — диаметру.</translation>
    </message>
    <message>
        <source>Filter text.</source>
        <translation>Текст фильтра.</translation>
    </message>
    <message>
        <source>Filter mode 1..4 (default 1).</source>
        <translation>Режим фильтра 1..4 (по умолчанию 1).</translation>
    </message>
    <message>
        <source>Sort key 0..3.</source>
        <translation>Ключ сортировки 0..3.</translation>
    </message>
    <message>
        <source>Sort descending.</source>
        <translation>Сортировать по убыванию.</translation>
    </message>
    <message>
        <source>trlctl meters: --mode takes 1..4 and --sort 0..3
</source>
        <translation>trlctl meters: --mode принимает 1..4, а --sort — 0..3
</translation>
    </message>
    <message>
        <source>print or save the clients-and-meters table</source>
        <translation>напечатать или сохранить таблицу клиентов и приборов</translation>
    </message>
    <message>
        <source>trlctl poll: cannot write %1: %2
</source>
        <translation>trlctl poll: не удалось записать %1: %2
</translation>
    </message>
    <message>
        <source>trlctl poll: the connection list %1 was not read
</source>
        <translation>trlctl poll: список подключений %1 не прочитан
</translation>
    </message>
    <message>
        <source>trlctl poll: connection &quot;%1&quot;: %2
</source>
        <translation>trlctl poll: подключение &quot;%1&quot;: %2
</translation>
    </message>
    <message>
        <source>trlctl poll: %1: %2
</source>
        <translation>trlctl poll: %1: %2
</translation>
    </message>
    <message>
        <source>trlctl poll: --from and --to take &quot;dd.mm.yy hh:mm&quot;, now, today, yesterday, -Nh or -Nd
</source>
        <translation>trlctl poll: --from и --to принимают &quot;дд.мм.гг чч:мм&quot;, now, today, yesterday, -Nh или -Nd
</translation>
    </message>
    <message>
        <source>trlctl poll: --jobs takes a number from 1 to 256
</source>
        <translation>trlctl poll: --jobs принимает число от 1 до 256
</translation>
    </message>
    <message>
        <source>trlctl poll: no links to poll
</source>
        <translation>trlctl poll: нет подключений для опроса
</translation>
    </message>
    <message>
        <source>trlctl poll: the database was not read; nothing was polled
</source>
        <translation>trlctl poll: база не прочитана; опрос не выполнялся
</translation>
    </message>
    <message>
        <source>archive, current or identity</source>
        <translation>archive, current или identity</translation>
    </message>
    <message>
        <source>Connection text (repeatable).</source>
        <translation>Текст подключения (можно повторять).</translation>
    </message>
    <message>
        <source>Poll every row of this connection list (.lst).</source>
        <translation>Опросить все строки этого списка подключений (.lst).</translation>
    </message>
    <message>
        <source>Only the list row marked &quot;-&gt;&quot; (after loading, the first row).</source>
        <translation>Только строка списка, отмеченная &quot;-&gt;&quot; (после загрузки — первая).</translation>
    </message>
    <message>
        <source>Start of the period.</source>
        <translation>Начало периода.</translation>
    </message>
    <message>
        <source>End of the period.</source>
        <translation>Конец периода.</translation>
    </message>
    <message>
        <source>Read the hourly archive (default: daily).</source>
        <translation>Читать часовой архив (по умолчанию суточный).</translation>
    </message>
    <message>
        <source>Do not ask for moments the database already holds for the meter.</source>
        <translation>Не запрашивать моменты, которые база уже хранит для прибора.</translation>
    </message>
    <message>
        <source>Poll up to N lines at the same time (default 4). Links on one serial port or one TCP host and port are one line, polled in list order.</source>
        <translation>Опрашивать до N линий одновременно (по умолчанию 4). Подключения к одному последовательному порту или к одному адресу и порту TCP — одна линия, они опрашиваются по порядку списка.</translation>
    </message>
    <message>
        <source>Hand the readings over to the database.</source>
        <translation>Передать показания в базу.</translation>
    </message>
    <message>
        <source>Write the table here (- or none: standard output); archive
to a .xlsx name writes a workbook.</source>
        <translation>Куда записать таблицу (- или не задано: стандартный вывод); архив
в файл .xlsx записывается книгой Excel.</translation>
    </message>
    <message>
        <source>Append the protocol here (default: standard error).</source>
        <translation>Дописывать протокол в этот файл (по умолчанию — поток ошибок).</translation>
    </message>
    <message>
        <source>Sleep out every first wait (for speed comparisons).</source>
        <translation>Выжидать каждое первое ожидание полностью (для сравнения скорости).</translation>
    </message>
    <message>
        <source>trlctl poll: the protocol could not be written: %1
</source>
        <translation>trlctl poll: протокол не записан: %1
</translation>
    </message>
    <message>
        <source>read meters: archive, current values, identity</source>
        <translation>прочитать приборы: архив, текущие значения, параметры</translation>
    </message>
    <message>
        <source>Prints the readings table: all meters unless --client and --meter name one (in any case); a period
when both --from and --to are given and --from is earlier; every reading, or one per day with --daily.</source>
        <translation>Печатает таблицу показаний: всех приборов, если --client и --meter не называют один (в любом регистре);
период — если заданы --from и --to и --from раньше; все показания или, с --daily, одно в сутки.</translation>
    </message>
    <message>
        <source>One reading per day.</source>
        <translation>Одно показание в сутки.</translation>
    </message>
    <message>
        <source>trlctl readings: unexpected argument &apos;%1&apos;
</source>
        <translation>trlctl readings: лишний аргумент «%1»
</translation>
    </message>
    <message>
        <source>print or save the readings table</source>
        <translation>напечатать или сохранить таблицу показаний</translation>
    </message>
    <message>
        <source>Writes a report for one meter from an HTML template to FILE, with the readings the main window
shows for that meter: a period when both --from and --to are given and --from is earlier; every
reading, or one per day with --daily. The address and diameter are those of the meter&apos;s entry in
the list of meters. The report is not opened.</source>
        <translation>Записывает отчет по одному прибору по HTML-шаблону в ФАЙЛ, с показаниями, которые главное окно
показывает для этого прибора: период — если заданы --from и --to и --from раньше; все показания
или, с --daily, одно в сутки. Адрес и диаметр берутся из строки прибора в списке приборов.
Отчет не открывается.</translation>
    </message>
    <message>
        <source>1 or 2 for template/report1.htm or template/report2.htm of the program folder, or a template file.</source>
        <translation>1 или 2 — template/report1.htm или template/report2.htm папки программы, иначе файл шаблона.</translation>
    </message>
    <message>
        <source>Report file to write; - for standard output.</source>
        <translation>Файл отчета; - — стандартный вывод.</translation>
    </message>
    <message>
        <source>trlctl report: unexpected argument &apos;%1&apos;
</source>
        <translation>trlctl report: лишний аргумент «%1»
</translation>
    </message>
    <message>
        <source>trlctl report: --template and --out are needed
</source>
        <translation>trlctl report: нужны --template и --out
</translation>
    </message>
    <message>
        <source>trlctl report: template %1
</source>
        <translation>trlctl report: шаблон %1
</translation>
    </message>
    <message>
        <source>trlctl report: cannot write %1
</source>
        <translation>trlctl report: не удалось записать %1
</translation>
    </message>
    <message>
        <source>write a report from an HTML template</source>
        <translation>записать отчет по HTML-шаблону</translation>
    </message>
    <message>
        <source>Readings already in the database: keep them (default), replace them, or cancel (import nothing at all when any is there).</source>
        <translation>Показания, которые уже есть в базе: оставить их (по умолчанию), заменить или отменить перенос (не переносить ничего, если такие есть).</translation>
    </message>
    <message>
        <source>Wait at most SECONDS for another writer of the database (default 120).</source>
        <translation>Ждать не дольше СЕКУНД, пока базу записывает другая программа (по умолчанию 120).</translation>
    </message>
    <message>
        <source>: --on-match takes replace, keep or cancel
</source>
        <translation>: --on-match принимает replace, keep или cancel
</translation>
    </message>
    <message>
        <source>: --wait-lock takes a number of seconds (0 to 86400)
</source>
        <translation>: --wait-lock принимает число секунд (от 0 до 86400)
</translation>
    </message>
    <message>
        <source>%1: no clients directory %2
</source>
        <translation>%1: нет справочника клиентов %2
</translation>
    </message>
    <message>
        <source>The archive table has no readings; the database is unchanged.
</source>
        <translation>В таблице архива нет показаний; база не изменилась.
</translation>
    </message>
    <message>
        <source>%1: the database %2 is locked (%3); nothing was imported
</source>
        <translation>%1: база %2 занята (%3); ничего не перенесено
</translation>
    </message>
    <message>
        <source>%1: the database %2 was not read; nothing was imported
</source>
        <translation>%1: база %2 не прочитана; ничего не перенесено
</translation>
    </message>
    <message>
        <source>%1: no database yet, %2 is started
</source>
        <translation>%1: базы еще нет, создается %2
</translation>
    </message>
    <message>
        <source>Import cancelled: %1 of %2 readings are already in the database; nothing was written
</source>
        <translation>Перенос отменен: %1 из %2 показаний уже есть в базе; ничего не записано
</translation>
    </message>
    <message>
        <source>%1 readings: all already in the database and kept; nothing was written
</source>
        <translation>Показаний: %1, все уже есть в базе и оставлены; ничего не записано
</translation>
    </message>
    <message>
        <source>%1: the backup in %2 could not be written; the database file was left as it was
</source>
        <translation>%1: резервная копия в %2 не записана; файл базы оставлен как был
</translation>
    </message>
    <message>
        <source>%1: the database file %2 was not written
</source>
        <translation>%1: файл базы %2 не записан
</translation>
    </message>
    <message>
        <source>%1 readings: %2 added, %3 replaced, %4 already in the database kept as they were; the database holds %5 readings
</source>
        <translation>Показаний: %1; добавлено %2, заменено %3, уже были в базе и оставлены %4; в базе %5 показаний
</translation>
    </message>
    <message>
        <source>Usage: trlctl COMMAND [options]
       trlctl --version [--folder DIR]

Commands:
</source>
        <translation>Использование: trlctl КОМАНДА [параметры]
               trlctl --version [--folder ПАПКА]

Команды:
</translation>
    </message>
    <message>
        <source>
&apos;trlctl COMMAND --help&apos; describes a command&apos;s options.
</source>
        <translation>
&apos;trlctl КОМАНДА --help&apos; описывает параметры команды.
</translation>
    </message>
    <message>
        <source>Program folder (default: the folder of trlctl when it may write there, else $XDG_DATA_HOME/trl).</source>
        <translation>Папка программы (по умолчанию — папка trlctl, если в нее можно писать, иначе $XDG_DATA_HOME/trl).</translation>
    </message>
    <message>
        <source>trlctl: cannot create the program folder %1
</source>
        <translation>trlctl: не удалось создать папку программы %1
</translation>
    </message>
    <message>
        <source>trlctl: unknown command &apos;%1&apos;
</source>
        <translation>trlctl: неизвестная команда «%1»
</translation>
    </message>
    <message>
        <source>trlctl: standard output could not be written: %1
</source>
        <translation>trlctl: стандартный вывод не записан: %1
</translation>
    </message>
    <message>
        <source>A meter line of ТРЛ flowmeters, served over TCP (a pass-through server; clients
are served one after the other) or over a pseudo-terminal (a serial line).

Values (the hour index is (month-1)*744 + (day-1)*24 + hour, the year plays no part):
  factory number N   the serial text;  diameter 7: D.0;  address 8: A.0
  archive T          1000 + index, two decimals            (index 5 -&gt; 1005.00)
  archive Q          100 * dev + index * 1.25, two decimals (dev 1, index 0 -&gt; 100.00)
  archive q          index * 0.05, two decimals
  current 1 (V)      100 * dev + 0.5;  0 (Vrev) 0.25;  3 (hours) 1234.75;  4 (Q) 3.125
  select F5 reply    the index
  Every reply is 0x01 and eight characters, the value right-aligned with spaces.
  Requests to a device that is not on the line, or with an unknown command, get no reply.

Output: the first line names what is served (&quot;tcp 127.0.0.1:5555&quot; or &quot;pty PATH DEVICE&quot;),
then one line per request answered.</source>
        <translation>Линия расходомеров ТРЛ по TCP (сервер-передатчик; клиенты обслуживаются по очереди)
или через псевдотерминал (последовательная линия).

Значения (индекс часа — (месяц-1)*744 + (день-1)*24 + час, год не учитывается):
  заводской номер N  текст serial;  диаметр 7: D.0;  адрес 8: A.0
  архив T            1000 + индекс, два знака                 (индекс 5 -&gt; 1005.00)
  архив Q            100 * dev + индекс * 1.25, два знака     (dev 1, индекс 0 -&gt; 100.00)
  архив q            индекс * 0.05, два знака
  текущее 1 (V)      100 * dev + 0.5;  0 (Vrev) 0.25;  3 (часы) 1234.75;  4 (Q) 3.125
  ответ на выбор F5  индекс
  Каждый ответ — 0x01 и восемь знаков, значение выровнено вправо пробелами.
  Запросы к прибору, которого нет на линии, и неизвестные команды остаются без ответа.

Вывод: первая строка называет, что обслуживается (&quot;tcp 127.0.0.1:5555&quot; или &quot;pty PATH DEVICE&quot;),
затем по строке на каждый отвеченный запрос.</translation>
    </message>
    <message>
        <source>Serve over TCP (default 127.0.0.1:5555); PORT 0 picks a free port.</source>
        <translation>Обслуживать по TCP (по умолчанию 127.0.0.1:5555); PORT 0 — свободный порт.</translation>
    </message>
    <message>
        <source>Serve over a new pseudo-terminal, with a link PATH to it.</source>
        <translation>Обслуживать через новый псевдотерминал со ссылкой PATH на него.</translation>
    </message>
    <message>
        <source>A Hayes modem in front of the line: &quot;ATDT...&quot; gives &quot;CONNECT 9600&quot; after --connect-delay, &quot;+++&quot; with --guard ms of silence around it &quot;OK&quot;, &quot;ATH&quot; and other AT commands &quot;OK&quot;; a dropped line gives &quot;NO CARRIER&quot;.</source>
        <translation>Модем Hayes перед линией: &quot;ATDT...&quot; дает &quot;CONNECT 9600&quot; через --connect-delay, &quot;+++&quot; с тишиной --guard мс вокруг — &quot;OK&quot;, &quot;ATH&quot; и другие AT-команды — &quot;OK&quot;; оборванная линия дает &quot;NO CARRIER&quot;.</translation>
    </message>
    <message>
        <source>A meter on the line (repeatable); FIELDS are dev=N,serial=S,diam=D,addr=A,reverse=0|1. Defaults: serial 000123NN (NN = device + 44, so device 1 gives 00012345), diam 50, addr = dev, reverse 1. Without --meter the line holds device 1.</source>
        <translation>Прибор на линии (можно повторять); FIELDS — dev=N,serial=S,diam=D,addr=A,reverse=0|1. По умолчанию: serial 000123NN (NN = номер + 44, так что прибор 1 дает 00012345), diam 50, addr = dev, reverse 1. Без --meter на линии прибор 1.</translation>
    </message>
    <message>
        <source>Hours that answer 0.00 to T, Q and q, comma separated: H (that hour of every day) or MM-DD-HH.</source>
        <translation>Часы, которые отвечают 0.00 на T, Q и q, через запятую: H (этот час каждых суток) или ММ-ДД-ЧЧ.</translation>
    </message>
    <message>
        <source>Send each reply in N pieces.</source>
        <translation>Посылать каждый ответ N частями.</translation>
    </message>
    <message>
        <source>Pause between the pieces of a split reply (20).</source>
        <translation>Пауза между частями разделенного ответа (20).</translation>
    </message>
    <message>
        <source>Pause before each reply.</source>
        <translation>Пауза перед каждым ответом.</translation>
    </message>
    <message>
        <source>Send N bytes (&quot;xyz...&quot;) before the start byte.</source>
        <translation>Посылать N байтов (&quot;xyz...&quot;) перед начальным байтом.</translation>
    </message>
    <message>
        <source>Send replies without the start byte.</source>
        <translation>Посылать ответы без начального байта.</translation>
    </message>
    <message>
        <source>Send the request bytes back before the reply.</source>
        <translation>Возвращать байты запроса перед ответом.</translation>
    </message>
    <message>
        <source>Drop the connection after K requests (TCP: close it; pty: the port disappears; modem: &quot;NO CARRIER&quot;).</source>
        <translation>Разорвать связь после K запросов (TCP: закрыть соединение; pty: порт исчезает; модем: &quot;NO CARRIER&quot;).</translation>
    </message>
    <message>
        <source>Pace every byte as on a B-baud line (10 bits a byte); 9600 for a real line.</source>
        <translation>Выдерживать каждый байт как на линии B бод (10 битов на байт); 9600 для настоящей линии.</translation>
    </message>
    <message>
        <source>The modem never answers a dial.</source>
        <translation>Модем никогда не отвечает на набор.</translation>
    </message>
    <message>
        <source>Modem: wait before &quot;CONNECT&quot; (300).</source>
        <translation>Модем: ожидание перед &quot;CONNECT&quot; (300).</translation>
    </message>
    <message>
        <source>Modem: guard time around &quot;+++&quot; (1000).</source>
        <translation>Модем: защитное время вокруг &quot;+++&quot; (1000).</translation>
    </message>
    <message>
        <source>Show the version and the build.</source>
        <translation>Показать версию и сборку.</translation>
    </message>
    <message>
        <source>trlsim: bad --meter &apos;%1&apos;
</source>
        <translation>trlsim: неверный --meter «%1»
</translation>
    </message>
    <message>
        <source>trlsim: bad --tcp &apos;%1&apos;
</source>
        <translation>trlsim: неверный --tcp «%1»
</translation>
    </message>
    <message>
        <source>trlsim: cannot listen on %1: %2
</source>
        <translation>trlsim: не удалось слушать %1: %2
</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>Показать эту справку.</translation>
    </message>
    <message>
        <source>License GPL-3.0-or-later: GNU GPL version 3 or later &lt;https://www.gnu.org/licenses/gpl-3.0.html&gt;.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
</source>
        <translation>Лицензия GPL-3.0-or-later: GNU GPL версии 3 или более поздней &lt;https://www.gnu.org/licenses/gpl-3.0.html&gt;.
Это свободная программа: ее можно изменять и распространять.
НИКАКИХ ГАРАНТИЙ в пределах, допускаемых законом.
</translation>
    </message>
    <message>
        <source>Program folder: %1 (%2)
</source>
        <translation>Папка программы: %1 (%2)
</translation>
    </message>
    <message>
        <source>given by --folder</source>
        <translation>задана параметром --folder</translation>
    </message>
    <message>
        <source>the program&apos;s own folder</source>
        <translation>собственная папка программы</translation>
    </message>
    <message>
        <source>the user&apos;s data folder</source>
        <translation>папка данных пользователя</translation>
    </message>
    <message>
        <source>trlctl: database %1
</source>
        <translation>trlctl: база %1
</translation>
    </message>
    <message>
        <source>Form on standard output: txt (the default), csv, htm, html, xls or doc; or tsv for pipelines: the column names, then one line per row, fields separated by a TAB, LF line ends, without the table&apos;s title and the &quot;-&gt;&quot; mark column.</source>
        <translation>Вид на стандартном выводе: txt (по умолчанию), csv, htm, html, xls или doc; или tsv для конвейеров: имена столбцов, затем по строке на каждую строку таблицы, поля через TAB, концы строк LF, без заголовка таблицы и столбца отметки &quot;-&gt;&quot;.</translation>
    </message>
    <message>
        <source>: --form takes txt, csv, htm, html, xls, doc or tsv
</source>
        <translation>: --form принимает txt, csv, htm, html, xls, doc или tsv
</translation>
    </message>
    <message>
        <source>%1: the clients directory %2 names no client for meter %3.
Fill it: the first line &quot;Перечень клиентов&quot;, then one line per client: name, TAB, address, TAB,
its meter numbers separated by &quot;;&quot; (1001;1002). Or in trl: &quot;Импорт данных&quot;, menu &quot;Список клиентов&quot;,
add the client and choose &quot;Сохранить изменения&quot;.
</source>
        <translation>%1: в справочнике клиентов %2 нет клиента для прибора %3.
Заполните его: первая строка &quot;Перечень клиентов&quot;, затем по строке на клиента: имя, TAB, адрес, TAB,
номера его приборов через &quot;;&quot; (1001;1002). Или в trl: &quot;Импорт данных&quot;, меню &quot;Список клиентов&quot;,
добавьте клиента и выберите &quot;Сохранить изменения&quot;.
</translation>
    </message>
    <message>
        <source>tar cannot be started: </source>
        <translation>не удалось запустить tar: </translation>
    </message>
    <message>
        <source>tar did not finish</source>
        <translation>tar не завершился</translation>
    </message>
    <message>
        <source>tar failed</source>
        <translation>tar завершился с ошибкой</translation>
    </message>
    <message>
        <source>the archive could not be written</source>
        <translation>архив не записан</translation>
    </message>
    <message>
        <source>%1: the database %2 is locked (%3); nothing was done
</source>
        <translation>%1: база %2 занята (%3); ничего не сделано
</translation>
    </message>
    <message>
        <source>Writes one tar.gz archive of the program folder&apos;s own files: the database data/data.dat,
clients.ini, settings.ini, the report templates in template/ and the connection lists (.lst) kept
in the folder. It holds the database lock meanwhile, so a poll or an import running at the same
time waits for it, and the archive never holds half a save. Any tar opens the archive;
&apos;trlctl restore FILE&apos; puts it back.</source>
        <translation>Записывает в один архив tar.gz собственные файлы папки программы: базу data/data.dat,
clients.ini, settings.ini, шаблоны отчетов в template/ и списки подключений (.lst) из этой папки.
Все это время база заблокирована, так что опрос или перенос, запущенный в то же время, ждет,
и в архив никогда не попадает наполовину сохраненная база. Архив открывает любой tar;
&apos;trlctl restore ФАЙЛ&apos; возвращает его на место.</translation>
    </message>
    <message>
        <source>The archive to write (.tar.gz).</source>
        <translation>Архив для записи (.tar.gz).</translation>
    </message>
    <message>
        <source>: --out FILE names the archive to write, and nothing else is taken
</source>
        <translation>: --out FILE называет архив для записи, ничего другого не принимается
</translation>
    </message>
    <message>
        <source>%1: %2 holds nothing to back up
</source>
        <translation>%1: в %2 нет ничего для резервной копии
</translation>
    </message>
    <message>
        <source>%1: %2 was not written: %3
</source>
        <translation>%1: %2 не записан: %3
</translation>
    </message>
    <message>
        <source>%1 files of %2 written to %3
</source>
        <translation>Файлов из %2: %1, записано в %3
</translation>
    </message>
    <message>
        <source>Puts back the files of an archive that &apos;trlctl backup&apos; wrote: each file it holds replaces the
folder&apos;s own, the others stay. What is replaced is kept first, as an archive in BackupBD/
(before-restore-DATE.tar.gz). Runs under the database lock; close trl before a restore, or it
takes the readings it holds into the restored database at its next save.</source>
        <translation>Возвращает на место файлы архива, записанного командой &apos;trlctl backup&apos;: каждый файл из архива
заменяет такой же файл папки, остальные остаются. Заменяемое сначала сохраняется архивом в BackupBD/
(before-restore-ДАТА.tar.gz). Работает под блокировкой базы; закройте trl перед восстановлением,
иначе при следующем сохранении она перенесет свои показания в восстановленную базу.</translation>
    </message>
    <message>
        <source>The archive to restore.</source>
        <translation>Архив для восстановления.</translation>
    </message>
    <message>
        <source>: name one archive to restore
</source>
        <translation>: укажите один архив для восстановления
</translation>
    </message>
    <message>
        <source>%1: %2 is not restored: %3; the folder is unchanged
</source>
        <translation>%1: %2 не восстановлен: %3; папка не изменилась
</translation>
    </message>
    <message>
        <source>it holds a link or a device: %1</source>
        <translation>в нем есть ссылка или устройство: %1</translation>
    </message>
    <message>
        <source>%1 is not a plain file</source>
        <translation>%1 — не обычный файл</translation>
    </message>
    <message>
        <source>it holds %1, which no backup holds</source>
        <translation>в нем есть %1, а такого файла в резервной копии не бывает</translation>
    </message>
    <message>
        <source>it holds no file</source>
        <translation>в нем нет ни одного файла</translation>
    </message>
    <message>
        <source>its database data/data.dat cannot be read</source>
        <translation>его база data/data.dat не читается</translation>
    </message>
    <message>
        <source>the files it would replace could not be kept in %1: %2</source>
        <translation>заменяемые файлы не удалось сохранить в %1: %2</translation>
    </message>
    <message>
        <source>%1: %2 was not restored: %3
</source>
        <translation>%1: %2 не восстановлен: %3
</translation>
    </message>
    <message>
        <source>%1: the files as they were are in %2
</source>
        <translation>%1: файлы в прежнем виде сохранены в %2
</translation>
    </message>
    <message>
        <source>%1 files restored from %2
</source>
        <translation>Восстановлено файлов из %2: %1
</translation>
    </message>
    <message>
        <source>The files they replaced are kept in %1
</source>
        <translation>Замененные файлы сохранены в %1
</translation>
    </message>
    <message>
        <source>write the folder&apos;s database, clients, settings, lists and templates to one archive</source>
        <translation>записать базу, клиентов, настройки, списки и шаблоны папки в один архив</translation>
    </message>
    <message>
        <source>put back the files of a backup, keeping what they replace</source>
        <translation>вернуть файлы резервной копии, сохранив то, что они заменяют</translation>
    </message>
    <message>
        <source>Picture size in pixels, 200x150 to 4000x4000 (default 1600x900).</source>
        <translation>Размер рисунка в точках, от 200x150 до 4000x4000 (по умолчанию 1600x900).</translation>
    </message>
    <message>
        <source>Prints the gaps table: for every meter (or the one of --client and --meter) the expected hours
(or dates, with --daily) without a reading. With --from and --to (--from earlier) they run over
that period, from the meter&apos;s first reading when that is later; without a period from each
meter&apos;s first reading; never beyond the newest reading of the whole database (the last poll),
so hours no poll has reached yet are not gaps.</source>
        <translation>Печатает таблицу пропусков: для каждого прибора (или для прибора из --client и --meter) ожидаемые
часы (или даты, с --daily) без показаний. С --from и --to (--from раньше) — за этот период, но не
раньше первого показания прибора; без периода — с первого показания каждого прибора; никогда не
позже самого нового показания всей базы (последнего опроса), так что часы, до которых опрос еще
не дошел, пропусками не считаются.</translation>
    </message>
    <message>
        <source>Usage: trlctl poll archive [--list FILE.lst [--marked]] [--conn TEXT ...] --from TIME --to TIME [options]
       trlctl poll current|identity --conn TEXT [options]
</source>
        <translation>Использование: trlctl poll archive [--list FILE.lst [--marked]] [--conn TEXT ...] --from TIME --to TIME [параметры]
               trlctl poll current|identity --conn TEXT [параметры]
</translation>
    </message>
    <message>
        <source>Polls meters. &apos;archive&apos; reads the daily (or --hourly) archive of every link over the period and writes the archive table as text, and with --import hands it over to the database as &quot;Сохранить в БД&quot; does; &apos;current&apos; reads device information and current values of the first link; &apos;identity&apos; reads its factory number and diameter. Links come from a connection list saved from the page &quot;Список&quot; (--list) and from compact connection texts: &quot;COM3;;2;1&quot; (port, phone, device, reverse), &quot;TCP/IP;127.0.0.1:5555;1;0&quot;. A TIME is &quot;dd.mm.yy hh:mm&quot;, now, today, yesterday (00:00), -Nh or -Nd (hours or days before now, rounded down to the hour). Wait times come from settings.ini of the program folder. The protocol goes to --log (appended) or standard error.

Exit codes: 0 every link was read; 1 a reported failure (files, database, a write to --out, the log or standard output); 2 a usage error; 3 at least one link could not be connected, identified or read to the end, or with --import the readings of a meter could not be tied to a client of clients.ini (they are left out; the others&apos; rows are still written and imported; the log names each failed link and each meter left out, and why); 130/143 stopped by SIGINT/SIGTERM after writing (and importing) what was read.</source>
        <translation>Опрашивает приборы. &apos;archive&apos; читает суточный (или, с --hourly, часовой) архив каждого подключения за период и записывает таблицу архива текстом, а с --import передает ее в базу, как кнопка &quot;Сохранить в БД&quot;; &apos;current&apos; читает сведения о приборе и текущие значения первого подключения; &apos;identity&apos; — его заводской номер и диаметр. Подключения берутся из списка, сохраненного на странице &quot;Список&quot; (--list), и из кратких текстов подключения: &quot;COM3;;2;1&quot; (порт, телефон, прибор, реверс), &quot;TCP/IP;127.0.0.1:5555;1;0&quot;. ВРЕМЯ — &quot;дд.мм.гг чч:мм&quot;, now, today, yesterday (00:00), -Nh или -Nd (часов или суток назад, с округлением вниз до часа). Времена ожидания берутся из settings.ini папки программы. Протокол пишется в --log (дописывается) или в поток ошибок.

Коды завершения: 0 — все подключения прочитаны; 1 — ошибка, о которой сказано (файлы, база, запись в --out, в протокол или на стандартный вывод); 2 — неверные параметры; 3 — хотя бы одно подключение не установлено, прибор не опознан или прочитан не до конца либо, с --import, показания прибора не удалось привязать к клиенту из clients.ini (они не переносятся; строки остальных все равно записаны и перенесены; в протоколе названы каждое неудачное подключение и каждый пропущенный прибор и причина); 130/143 — остановлено сигналом SIGINT/SIGTERM после записи (и переноса) прочитанного.</translation>
    </message>
    <message>
        <source>Lists the serial ports, one a line: the name a link gives it (COMn, the dev/comn link of the
program folder, else /dev/ttyS(n-1); or the device&apos;s path, such as /dev/ttyUSB0), its lasting name
under /dev/serial/by-id (- when there is none), and &quot;ok&quot; or why it does not open. Fields are
separated by a TAB. A connection list may name a port either way: /dev/ttyUSB0;;1 or
/dev/serial/by-id/...;;1 in place of COM1;;1.</source>
        <translation>Перечисляет последовательные порты, по одному в строке: имя, которым его называет подключение (COMn —
ссылка dev/comn в папке программы, иначе /dev/ttyS(n-1); или путь устройства, например /dev/ttyUSB0),
его постоянное имя в /dev/serial/by-id (- если его нет) и &quot;ok&quot; или причину, по которой он не
открывается. Поля разделены знаком TAB. Список подключений может называть порт любым из способов:
/dev/ttyUSB0;;1 или /dev/serial/by-id/...;;1 вместо COM1;;1.</translation>
    </message>
    <message>
        <source>trlctl ports: unexpected argument &apos;%1&apos;
</source>
        <translation>trlctl ports: лишний аргумент «%1»
</translation>
    </message>
    <message>
        <source>does not open</source>
        <translation>не открывается</translation>
    </message>
    <message>
        <source> (group %1)</source>
        <translation> (группа %1)</translation>
    </message>
    <message>
        <source>%1 ports, %2 of them can be opened
</source>
        <translation>Портов: %1, из них открываются: %2
</translation>
    </message>
    <message>
        <source>You may not open the ports of the group %1. Add yourself to it:
  sudo usermod -aG %1 $USER
then log out and in again.
</source>
        <translation>У вас нет права открывать порты группы %1. Добавьте себя в нее:
  sudo usermod -aG %1 $USER
затем выйдите из системы и войдите снова.
</translation>
    </message>
    <message>
        <source>list the serial ports, their lasting names and whether they open</source>
        <translation>перечислить последовательные порты, их постоянные имена и открываются ли они</translation>
    </message>
    <message>
        <source>%1: warning: %2
</source>
        <translation>%1: предупреждение: %2
</translation>
    </message>
    <message>
        <source>
Exit codes: 0 done; 1 a reported failure (files, database, a write that failed); 2 a usage error;
3 poll archive: a link could not be connected, identified or read to the end, or a meter&apos;s readings
could not be tied to a client (the others&apos; readings are still written and imported); 130/143 stopped
by SIGINT/SIGTERM after writing what was read.
</source>
        <translation>
Коды завершения: 0 — выполнено; 1 — ошибка, о которой сказано (файлы, база, неудачная запись); 2 — неверные
параметры; 3 — poll archive: подключение не установлено, прибор не опознан или прочитан не до конца либо
показания прибора не удалось привязать к клиенту (показания остальных все равно записаны и перенесены);
130/143 — остановлено сигналом SIGINT/SIGTERM после записи прочитанного.
</translation>
    </message>
    <message>
        <source>Answer command CMD (N, 7, 8, F5, T, Q, q, 0, 1, 3 or 4) MS ms late (repeatable); replies still go out in the order of the requests.</source>
        <translation>Отвечать на команду CMD (N, 7, 8, F5, T, Q, q, 0, 1, 3 или 4) с опозданием на MS мс (можно повторять); ответы все равно уходят в порядке запросов.</translation>
    </message>
    <message>
        <source>Answer K requests, then nothing more; the line stays open.</source>
        <translation>Ответить на K запросов, затем молчать; линия остается открытой.</translation>
    </message>
    <message>
        <source>trlsim: bad --late &apos;%1&apos; (CMD:MS, CMD one of %2)
</source>
        <translation>trlsim: неверный --late «%1» (CMD:MS, CMD — одна из %2)
</translation>
    </message>
    <message>
        <source>pseudo-terminal</source>
        <translation>псевдотерминал</translation>
    </message>
    <message>
        <source>link</source>
        <translation>ссылка</translation>
    </message>
    <message>
        <source>%1 %2 (build %3)
</source>
        <translation>%1 %2 (сборка %3)
</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>папка</translation>
    </message>
    <message>
        <source>a symbolic link</source>
        <translation>символическая ссылка</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>не обычный файл</translation>
    </message>
    <message>
        <source>%1 is %2, not a lock file; it is left as it is</source>
        <translation>%1 — %2, а не файл блокировки; он оставлен как есть</translation>
    </message>
    <message>
        <source>the lock file %1 named no holder that could be read and was older than a minute; it was taken over</source>
        <translation>файл блокировки %1 не называл владельца, которого можно прочитать, и был старше минуты; блокировка перехвачена</translation>
    </message>
    <message>
        <source>pid %1</source>
        <translation>pid %1</translation>
    </message>
    <message>
        <source>%1, pid %2</source>
        <translation>%1, pid %2</translation>
    </message>
    <message>
        <source> on </source>
        <translation> на </translation>
    </message>
    <message>
        <source>held by another program</source>
        <translation>ее держит другая программа</translation>
    </message>
    <message>
        <source>held by </source>
        <translation>ее держит </translation>
    </message>
    <message>
        <source>%1 cannot be created: permission denied</source>
        <translation>%1 не удалось создать: нет прав доступа</translation>
    </message>
    <message>
        <source>%1 cannot be created</source>
        <translation>%1 не удалось создать</translation>
    </message>
    <message>
        <source>Readings store: a PostgreSQL connection string (libpq URI or key=value); default: the folder&apos;s database file, or the environment variable TRL_STORE.</source>
        <translation>Хранилище показаний: строка подключения PostgreSQL (URI libpq или ключ=значение); по умолчанию — файл базы данных в папке программы или переменная окружения TRL_STORE.</translation>
    </message>
    <message>
        <source>%1: give the store with --store CONNINFO or the environment variable %2
</source>
        <translation>%1: укажите хранилище параметром --store CONNINFO или переменной окружения %2
</translation>
    </message>
    <message>
        <source>%1: the store is read-only: nothing was written
</source>
        <translation>%1: хранилище только для чтения: ничего не записано
</translation>
    </message>
    <message>
        <source>%1: --partition takes monthly
</source>
        <translation>%1: --partition принимает значение monthly
</translation>
    </message>
    <message>
        <source>The store %1 has the readings schema version %2.
</source>
        <translation>В хранилище %1 схема показаний версии %2.
</translation>
    </message>
    <message>
        <source>%1: there is no database %2: nothing was pushed
</source>
        <translation>%1: базы данных %2 нет: ничего не передано
</translation>
    </message>
    <message>
        <source>sent %1 of %2 readings</source>
        <translation>передано %1 из %2 показаний</translation>
    </message>
    <message>
        <source>%1 of %2 readings added to the store.
</source>
        <translation>В хранилище добавлено показаний: %1 из %2.
</translation>
    </message>
    <message>
        <source>%1: the database %2 is locked (%3); nothing was written
</source>
        <translation>%1: база данных %2 заблокирована (%3); ничего не записано
</translation>
    </message>
    <message>
        <source>%1: the database %2 could not be written
</source>
        <translation>%1: не удалось записать базу данных %2
</translation>
    </message>
    <message>
        <source>%1 readings written to %2.
</source>
        <translation>Показаний записано в %2: %1.
</translation>
    </message>
    <message>
        <source>server: %1
schema version: %2
readings: %3
meters: %4
first: %5
last: %6
</source>
        <translation>сервер: %1
версия схемы: %2
показаний: %3
счётчиков: %4
первое: %5
последнее: %6
</translation>
    </message>
    <message>
        <source>The PostgreSQL readings store. init: create or upgrade its schema (--partition monthly: the readings table partitioned by month, for very large services). push: copy the program folder&apos;s database into the store (readings already there are left out). pull: write the store as the program folder&apos;s database (the file it replaces is backed up). status: the server, schema version, readings, meters, first and last time. Exit codes: 0 done, 1 a reported failure, 2 a usage error.</source>
        <translation>Хранилище показаний PostgreSQL. init: создать или обновить его схему (--partition monthly: таблица показаний, разбитая по месяцам, для очень больших служб). push: скопировать базу данных папки программы в хранилище (показания, которые там уже есть, пропускаются). pull: записать хранилище как базу данных папки программы (заменяемый файл сохраняется в резервную копию). status: сервер, версия схемы, показания, счётчики, первое и последнее время. Коды выхода: 0 выполнено, 1 сообщённая ошибка, 2 ошибка в параметрах.</translation>
    </message>
    <message>
        <source>init: monthly partitions.</source>
        <translation>init: разбиение по месяцам.</translation>
    </message>
    <message>
        <source>trlctl store: give one of init, push, pull, status
</source>
        <translation>trlctl store: укажите одно из init, push, pull, status
</translation>
    </message>
    <message>
        <source>%1: --partition is for init
</source>
        <translation>%1: --partition — только для init
</translation>
    </message>
    <message>
        <source>the PostgreSQL readings store: init, push, pull, status</source>
        <translation>хранилище показаний PostgreSQL: init, push, pull, status</translation>
    </message>
    <message>
        <source>trlctl poll: %1; nothing was polled
</source>
        <translation>trlctl poll: %1; опрос не выполнялся
</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Usage: %1</source>
        <translation>Использование: %1</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Параметры:</translation>
    </message>
    <message>
        <source>Arguments:</source>
        <translation>Аргументы:</translation>
    </message>
    <message>
        <source>Unknown option &apos;%1&apos;.</source>
        <translation>Неизвестный параметр «%1».</translation>
    </message>
    <message>
        <source>Unknown options: %1.</source>
        <translation>Неизвестные параметры: %1.</translation>
    </message>
    <message>
        <source>Missing value after &apos;%1&apos;.</source>
        <translation>Нет значения после «%1».</translation>
    </message>
    <message>
        <source>Unexpected value after &apos;%1&apos;.</source>
        <translation>Лишнее значение после «%1».</translation>
    </message>
</context>
</TS>
