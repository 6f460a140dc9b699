// Reading and writing the database file: its format, damaged and hostile files, reading in pieces and
// on threads. Saves and their backups are in tst_databasesave.cpp.
#include "clock.h"
#include "databasefile.h"
#include "databasefolder.h"
#include "parallel.h"
#include "scripteddialogs.h"
#include "testdb.h"
#include "testfiles.h"
#include "textutil.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kOpenWarning = QStringLiteral("Ошибка доступа к файлу  базы данных !");
const QString kHeaderWarning =
    QStringLiteral("Обнаружено нарушение целостности базы данных ! Данные не загружены.");
const QString kCutLineWarning = QStringLiteral("Файл базы данных поврежден: последняя строка не завершена.\n"
                                               "Эта строка не загружена, остальные показания загружены.");

// A record line of all ten fields for the client.
QByteArray tenFields(const QByteArray& client) {
    return "1\t" + client + "\tADDR\t1001\t15\t1000\t01.03.26 10:00\t12.5\t0\tnote";
}

// The file read line by line as the format describes it, for comparison with the reader. A last line
// without its end and with fewer than ten fields was cut short and is left out (`cut`).
TDataBD readStepByStep(const QByteArray& bytes, bool* cut = nullptr) {
    TDataBD db;
    QList<QByteArray> lines;
    QByteArray current;
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            lines << current;
            current.clear();
        } else {
            current += c;
        }
    }
    lines << current;
    const bool plain = lines[0].contains('1');
    if (cut) *cut = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (!plain) UnscrambleLine(line);
        if (line.isEmpty()) continue;
        if (i == lines.size() - 1 && line.count('\t') < 9) {
            if (cut) *cut = true;
            continue;
        }
        // Field 1 is the running number; the nine stored texts follow, tab-separated.
        const QByteArray upper = upperUtf8(line);
        TDataRecord r;
        for (int f = 0; f < 9; ++f)
            r.setText(Field(f), extractField(upper, f + 2, '\t'));
        db.Records.push_back(std::move(r));
    }
    db.changed();
    SortByTime(db);
    return db;
}

QStringList allTexts(const TDataBD& db) {
    QStringList out;
    for (const TDataRecord& r : db.Records)
        for (int f = 0; f <= int(Field::Note); ++f)
            out << r.text(Field(f)) << QStringLiteral("%1 %2").arg(r.Minutes).arg(r.DayOfMonth);
    return out;
}

class CountingClock : public Clock {
public:
    QDateTime now() const override {
        ++calls;
        return QDateTime(QDate(2026, 3, 1), QTime(12, 0));
    }
    mutable int calls = 0;
};
} // namespace

class DatabaseFileTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    ScriptedDialogs dialogs;
    QString path() const { return tmp.filePath("data/data.dat"); }

private Q_SLOTS:
    void initTestCase() {
        ReadingTime::setReferenceYear(2026);
        QVERIFY(tmp.isValid());
    }
    void init() { startWithEmptyFolder(tmp, dialogs); }

    void scrambleNeverMakesLineBreaks() {
        QByteArray all;
        all.append('\t');
        for (int b = 0x20; b < 0x7F; ++b)
            all.append(char(b));
        for (int b = 0x80; b <= 0xF4; ++b)
            all.append(char(b));
        QByteArray s = all;
        ScrambleLine(s);
        QVERIFY(!s.contains('\r') && !s.contains('\n'));
        UnscrambleLine(s);
        QCOMPARE(s, all);
    }

    void roundTrip() {
        TDataBD db =
            makeDatabase({"ООО Ромашка|1001|02.03.26 10:00|12,5|0.1|1234:56|ул. Мира, д. 1|20|заметка",
                          "Иванов|1002|01.03.26 10:00|7|0|3|пр. Победы|15|",
                          "Иванов|1002|01.03.26 11:00|9|0|4|пр. Победы|15|"});
        SortByTime(db);
        QCOMPARE(WriteDatabaseFile(path(), db, dialogs), FileResult::Ok);
        const QByteArray bytes = readFile(path());
        QVERIFY(bytes.startsWith(QByteArray(DatabaseFile::kHeader) + "\r\n"));
        QVERIFY(!bytes.contains("Ромашка")); // record lines are scrambled
        QCOMPARE(bytes.count("\r\n"), 4);

        TDataBD back;
        QCOMPARE(ReadDatabaseFile(path(), back, dialogs), FileResult::Ok);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(column(back, Field::Client), (QStringList{"ИВАНОВ", "ИВАНОВ", "ООО РОМАШКА"}));
        QCOMPARE(column(back, Field::Address), (QStringList{"ПР. ПОБЕДЫ", "ПР. ПОБЕДЫ", "УЛ. МИРА, Д. 1"}));
        QCOMPARE(column(back, Field::Volume), (QStringList{"7", "9", "12,5"}));
        QCOMPARE(column(back, Field::RunHours), (QStringList{"3", "4", "1234:56"}));
        QCOMPARE(column(back, Field::Note), (QStringList{"", "", "ЗАМЕТКА"}));
        QCOMPARE(column(back, Field::VolumeHourly), QStringList(3, "-"));
        QVERIFY(back.Sorted);

        // The record lines, unscrambled, are the ten tab-separated fields.
        QList<QByteArray> lines = bytes.split('\n');
        QByteArray first = lines[1].chopped(1);
        UnscrambleLine(first);
        QCOMPARE(QString::fromUtf8(first),
                 QStringLiteral("1\tИванов\tпр. Победы\t1002\t15\t3\t01.03.26 10:00\t7\t0\t"));
    }

    void emptyDatabase() {
        TDataBD db;
        QCOMPARE(WriteDatabaseFile(path(), db, dialogs), FileResult::Ok);
        QCOMPARE(readFile(path()), QByteArray(DatabaseFile::kHeader) + "\r\n");
        TDataBD back = makeDatabase({"X|1|01.03.26 10:00"});
        QCOMPARE(ReadDatabaseFile(path(), back, dialogs), FileResult::Ok);
        QCOMPARE(back.Count(), 0);
    }

    void plainAndDamagedFiles_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QStringList>("clients");
        const QStringList kept{"KEEP"};
        QTest::newRow("plain header with 1")
            << QByteArray("Файл данных БД 1\r\n7\tиванов\r\n") << QString() << QStringList{"ИВАНОВ"};
        QTest::newRow("plain header only")
            << QByteArray("Файл данных БД\r\n7\tиванов\r\n") << kHeaderWarning << kept;
        QTest::newRow("empty file") << QByteArray() << kHeaderWarning << kept;
        QTest::newRow("empty lines, LF and CR line ends")
            << QByteArray("1\n\n1\tA\r\r\n2\tB\r3\tC\n") << QString() << QStringList{"A", "B", "C"};
        QTest::newRow("line without tab fills every field")
            << QByteArray("1\r\nabc\r\n") << QString() << QStringList{"ABC"};
        QTest::newRow("surplus fields ignored")
            << QByteArray("1\r\n1\tA\tB\tC\tD\tE\t01.03.26 10:00\tF\tG\tH\tI\tJ\r\n") << QString()
            << QStringList{"A"};
    }
    void plainAndDamagedFiles() {
        QFETCH(QByteArray, content);
        QFETCH(QString, warning);
        QFETCH(QStringList, clients);
        writeFile(path(), content);
        TDataBD db = makeDatabase({"KEEP|1|01.03.26 10:00"});
        ReadDatabaseFile(path(), db, dialogs);
        QCOMPARE(dialogs.texts(), warning.isEmpty() ? QStringList() : QStringList{warning});
        QCOMPARE(column(db, Field::Client), clients);
    }

    void scrambledLinesUnderPlainHeaderStayScrambled() {
        QByteArray line = "1\tA";
        ScrambleLine(line);
        writeFile(path(), "header 1\r\n" + line + "\r\n");
        TDataBD db;
        ReadDatabaseFile(path(), db, dialogs);
        QCOMPARE(db.Count(), 1);
        QVERIFY(db.Records[0].text(Field::Client) != QStringLiteral("A"));
    }

    void fieldsAreCutToTheirLimits() {
        const QByteArray note(300, 'n'), meter = "123456789";
        writeFile(path(), "1\r\n1\tA\tB\t" + meter + "\t\t\t01.03.26 10:00\t\t\t" + note + "\r\n");
        TDataBD db;
        ReadDatabaseFile(path(), db, dialogs);
        QCOMPARE(db.Records[0].Note.size(), 250);
        QCOMPARE(db.Records[0].text(Field::MeterNumber), QStringLiteral("12345678"));
    }

    void twoFieldLine() {
        writeFile(path(), "Файл данных БД (encrypted)\r\n");
        QFile f(path());
        QVERIFY(f.open(QIODevice::Append));
        QByteArray line = QByteArray("7\tИВАНОВ");
        ScrambleLine(line);
        f.write(line + "\r\n");
        f.close();
        TDataBD db;
        ReadDatabaseFile(path(), db, dialogs);
        QCOMPARE(db.Count(), 1);
        QCOMPARE(db.Records[0].text(Field::Client), QStringLiteral("ИВАНОВ"));
        QCOMPARE(db.Records[0].text(Field::Address), QString());
        QCOMPARE(db.Records[0].text(Field::ReadingTime), QString());
    }

    void missingFile() {
        TDataBD db = makeDatabase({"KEEP|1|x"});
        QCOMPARE(ReadDatabaseFile(tmp.filePath("nowhere/data.dat"), db, dialogs), FileResult::OpenFailed);
        QCOMPARE(dialogs.texts(), QStringList{kOpenWarning});
        QCOMPARE(db.Count(), 1);
    }

    void controlCharactersDoNotTearLines() {
        TDataBD db = makeDatabase({"A\tB|1|01.03.26 10:00|1|0|0|адрес\rстрока|||заметка\x08\nещё"});
        QCOMPARE(WriteDatabaseFile(path(), db, dialogs), FileResult::Ok);
        TDataBD back;
        ReadDatabaseFile(path(), back, dialogs);
        QCOMPARE(back.Count(), 1);
        QCOMPARE(back.Records[0].text(Field::Client), QStringLiteral("A B"));
        QCOMPARE(back.Records[0].text(Field::Address), QStringLiteral("АДРЕС СТРОКА"));
        QCOMPARE(back.Records[0].text(Field::ReadingTime), QStringLiteral("01.03.26 10:00"));
    }

    // A backup is the database file as it stood before the save (so the save can be undone), named by the
    // weekday (1 Sunday .. 7 Saturday) and the next number of the day that no run has taken yet; none is
    // written without unsaved changes or without an earlier file.
    // The reader takes the file in pieces, shared out among threads; wherever a piece or a thread's part
    // ends (inside a line, between CR and LF, inside a letter), the records are those of the file read
    // line by line.
    void piecesGiveTheSameRecords() {
        QRandomGenerator rng(7);
        const QByteArray pieces[] = {"\t",  "\t", "\t", "\r\n", "\r", "\n", "a", "Я", "01.03.26 10:00",
                                     "1,5", " "};
        QList<QByteArray> files;
        for (int round = 0; round < 40; ++round) {
            QByteArray body;
            const int n = int(rng.bounded(60));
            for (int i = 0; i < n; ++i)
                body += pieces[rng.bounded(int(std::size(pieces)))];
            if (round % 2) {
                ScrambleLine(body);
                // Scrambling would move the line ends too; put them back.
                body.replace(char('\r' + DatabaseFile::kScrambleShift), '\r');
                body.replace(char('\n' + DatabaseFile::kScrambleShift), '\n');
                files << QByteArray(DatabaseFile::kHeader) + "\r\n" + body;
            } else {
                files << "header 1\n" + body;
            }
        }
        // A line far longer than any record: only its first fields, cut, count.
        files << "1\r\n1\t" + QByteArray(3 << 20, 'c') + "\tA\t7\t\t\t01.03.26 10:00\r\n2\tB\r\n";
        files << "1\r\n1\tA\tB\t7\t\t\t01.03.26 10:00\t1\t2\tnote\t" + QByteArray(3 << 20, 'x') + "\r\n";
        for (const QByteArray& bytes : files) {
            writeFile(path(), bytes);
            bool cut = false;
            const QStringList expected = allTexts(readStepByStep(bytes, &cut));
            for (qsizetype piece : {1, 2, 3, 7, 4096, 0})
                for (int parts : {1, 3}) {
                    if (bytes.size() > 100000 && piece < 4096) continue;
                    DatabaseFile::setReadPieceSize(piece);
                    DatabaseFile::setReadParts(parts);
                    TDataBD db;
                    dialogs.clear();
                    QCOMPARE(ReadDatabaseFile(path(), db, dialogs), FileResult::Ok);
                    QCOMPARE(allTexts(db), expected);
                    QCOMPARE(dialogs.texts(), cut ? QStringList{kCutLineWarning} : QStringList());
                }
        }
        DatabaseFile::setReadPieceSize(0);
        DatabaseFile::setReadParts(0);
    }

    // A last line without its end: with all ten fields it is a reading that only lost its line end; with
    // fewer it was cut short (its last value may have lost digits) and is left out with a warning.
    void cutLastLine_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("scrambled");
        QTest::addColumn<QStringList>("clients");
        QTest::addColumn<bool>("warned");
        const QByteArray a = tenFields("A"), b = tenFields("B");
        QTest::newRow("cut inside its fields")
            << a + "\r\n" + b.left(b.indexOf("01.03")) << false << QStringList{"A"} << true;
        QTest::newRow("cut in a value")
            << a + "\r\n" + b.left(b.indexOf("12.5") + 2) << false << QStringList{"A"} << true;
        QTest::newRow("cut in the note, all fields there")
            << a + "\r\n" + b.left(b.size() - 2) << false << QStringList{"A", "B"} << false;
        QTest::newRow("no tab at all") << a + "\r\nxyz" << false << QStringList{"A"} << true;
        QTest::newRow("scrambled, cut") << a + "\r\n" + b.left(20) << true << QStringList{"A"} << true;
        QTest::newRow("whole line without its end")
            << a + "\r\n" + b << false << QStringList{"A", "B"} << false;
        QTest::newRow("scrambled, whole line without its end")
            << a + "\r\n" + b << true << QStringList{"A", "B"} << false;
        QTest::newRow("ended by a lone CR, no time: sorts first")
            << a + "\r\n" + b.left(20) + "\r" << false << QStringList{"B", "A"} << false;
        QTest::newRow("only line, cut") << b.left(20) << false << QStringList() << true;
    }
    void cutLastLine() {
        QFETCH(QByteArray, body);
        QFETCH(bool, scrambled);
        QFETCH(QStringList, clients);
        QFETCH(bool, warned);
        QByteArray file = scrambled ? QByteArray(DatabaseFile::kHeader) + "\r\n" : QByteArray("header 1\r\n");
        for (QByteArray line : body.split('\n')) {
            if (scrambled) {
                const bool cr = line.endsWith('\r');
                if (cr) line.chop(1);
                ScrambleLine(line);
                if (cr) line += '\r';
            }
            file += line + '\n';
        }
        file.chop(1);
        writeFile(path(), file);
        for (int parts : {1, 3}) {
            DatabaseFile::setReadParts(parts);
            DatabaseFile::setReadPieceSize(parts == 1 ? 0 : 16);
            dialogs.clear();
            TDataBD db = makeDatabase({"KEEP|1|01.03.26 10:00"});
            QCOMPARE(ReadDatabaseFile(path(), db, dialogs), FileResult::Ok);
            QCOMPARE(column(db, Field::Client), clients);
            QCOMPARE(dialogs.texts(), warned ? QStringList{kCutLineWarning} : QStringList());
        }
        DatabaseFile::setReadParts(0);
        DatabaseFile::setReadPieceSize(0);
    }

    // Memory stays within three times the file plus a fixed allowance, whatever the file holds: a file
    // whose readings would take more is refused with the access warning (never an abort for want of
    // memory), and the database in memory stays as it was.
    void filesThatWouldTakeTooMuchMemory_data() {
        QTest::addColumn<QByteArray>("body");
        // Every line of one byte is a whole reading of ~200 bytes.
        QTest::newRow("lines of one byte") << QByteArray("\n1").repeated(4 << 20);
        // Lines without a tab fill the client, address and note with texts that never repeat.
        QRandomGenerator rng(11);
        QByteArray unique;
        while (unique.size() < (8 << 20)) {
            for (int i = 0; i < 120; ++i)
                unique += char('a' + rng.bounded(26));
            unique += "\r\n";
        }
        QTest::newRow("long lines that never repeat") << unique;
    }
    void filesThatWouldTakeTooMuchMemory() {
        QFETCH(QByteArray, body);
        writeFile(path(), "header 1" + body + "\r\n");
        TDataBD db = makeDatabase({"KEEP|1|01.03.26 10:00"});
        QCOMPARE(ReadDatabaseFile(path(), db, dialogs), FileResult::ReadFailed);
        QCOMPARE(dialogs.texts(), QStringList{kOpenWarning});
        QCOMPARE(column(db, Field::Client), QStringList{"KEEP"});
    }

    // Only regular files are read: a device would be read without end, a FIFO would wait for a writer.
    void notARegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to /dev/zero") << "/dev/zero";
        QTest::newRow("link to /dev/urandom") << "/dev/urandom";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("folder") << "folder";
    }
    void notARegularFile() {
        QFETCH(QString, kind);
        QDir().mkpath(tmp.filePath("data"));
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path()));
        else
            QVERIFY(QFile::link(kind, path()));
        TDataBD db = makeDatabase({"KEEP|1|01.03.26 10:00"});
        QCOMPARE(ReadDatabaseFile(path(), db, dialogs), FileResult::OpenFailed);
        QCOMPARE(dialogs.texts(), QStringList{kOpenWarning});
        QCOMPARE(column(db, Field::Client), QStringList{"KEEP"});
    }

    // Blank lines take no room: the record array is as large as the readings kept.
    void blankLinesReserveNothing() {
        QByteArray bytes = "header 1\r\n1\tA\r\n";
        bytes += QByteArray("\r\n").repeated(200000);
        bytes += "2\tB\r\n";
        writeFile(path(), bytes);
        TDataBD db;
        QCOMPARE(ReadDatabaseFile(path(), db, dialogs), FileResult::Ok);
        QCOMPARE(db.Count(), 2);
        QCOMPARE(db.Records.capacity(), size_t(2));
    }

    // The writer composes batches of lines on several threads; the file is the same byte for byte, and
    // reads back to the same records whether one thread or several read it.
    void manyThreadsWriteAndReadTheSameFile() {
        TDataBD db;
        for (int i = 0; i < 20000; ++i)
            db.Records.push_back(makeRecord(QStringLiteral("Клиент %1|%2|%3.03.26 1%4:00|%5")
                                                .arg(i % 13)
                                                .arg(i % 500)
                                                .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                                .arg(i % 10)
                                                .arg(i)));
        QByteArray files[2];
        QStringList texts[2];
        for (int k = 0; k < 2; ++k) {
            Parallel::setTestThreads(k == 0 ? 1 : 3);
            DatabaseFile::setReadParts(k == 0 ? 1 : 3);
            QCOMPARE(WriteDatabaseFile(path(), db, dialogs), FileResult::Ok);
            files[k] = readFile(path());
            TDataBD back;
            QCOMPARE(ReadDatabaseFile(path(), back, dialogs), FileResult::Ok);
            texts[k] = allTexts(back);
        }
        Parallel::setTestThreads(0);
        DatabaseFile::setReadParts(0);
        QVERIFY(files[0] == files[1]);
        QCOMPARE(texts[1], texts[0]);
        QCOMPARE(texts[0].size(), 20000 * 18);
    }

    // A file cut or replaced while it is read (a copy over it during start-up) gives the access warning
    // and leaves the database as it was; it never crashes the program.
    void fileChangedWhileReading_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("cut") << "cut";
        QTest::newRow("replaced, same size") << "rewrite";
        QTest::newRow("grown") << "grow";
    }
    void fileChangedWhileReading() {
        QFETCH(QString, change);
        TDataBD big;
        for (int i = 0; i < 2000; ++i)
            big.Records.push_back(
                makeRecord(QStringLiteral("Client %1|%2|01.03.26 10:00|1").arg(i % 7).arg(i)));
        QCOMPARE(WriteDatabaseFile(path(), big, dialogs), FileResult::Ok);
        const QByteArray original = readFile(path());
        DatabaseFile::setReadPieceSize(4096);
        TDataBD db = makeDatabase({"KEEP|1|01.03.26 10:00"});
        bool changed = false;
        const FileResult r = ReadDatabaseFile(path(), db, dialogs, [&](qint64, qint64, int) {
            if (changed) return;
            changed = true;
            QFile f(path());
            if (change == "cut") {
                QVERIFY(f.resize(original.size() / 3));
            } else {
                // Another modification time than the one the read began with.
                struct timespec pause {
                    0, 20000000
                };
                nanosleep(&pause, nullptr);
                QVERIFY(f.open(QIODevice::ReadWrite));
                QByteArray other = original;
                std::reverse(other.begin() + 100, other.end() - 100);
                f.write(change == "grow" ? original + original : other);
            }
        });
        DatabaseFile::setReadPieceSize(0);
        QVERIFY(changed);
        QCOMPARE(r, FileResult::ReadFailed);
        QCOMPARE(dialogs.texts(), QStringList{kOpenWarning});
        QCOMPARE(column(db, Field::Client), QStringList{"KEEP"});
    }

    // Two-digit years are read against the current year, which is asked once per load, not once per
    // reading (with TZ unset each look at the local date reads the time-zone file); the time zone does
    // not change the readings' times.
    void readingTimesAskTheClockOnceAndIgnoreTheTimeZone() {
        TDataBD db;
        for (int i = 0; i < 500; ++i)
            db.Records.push_back(makeRecord(QStringLiteral("A|1|%1.02.76 %2:00|1")
                                                .arg(1 + i % 28, 2, 10, QChar('0'))
                                                .arg(i % 24, 2, 10, QChar('0'))));
        QCOMPARE(WriteDatabaseFile(path(), db, dialogs), FileResult::Ok);
        CountingClock clock;
        ReadingTime::setReferenceYear(0);
        ReadingTime::setClock(&clock);
        const QByteArray savedTz = qgetenv("TZ");
        const bool hadTz = qEnvironmentVariableIsSet("TZ");
        QList<qint32> minutes[3];
        int calls[3];
        const char* zones[] = {nullptr, "Pacific/Kiritimati", "America/Adak"};
        for (int z = 0; z < 3; ++z) {
            if (zones[z])
                qputenv("TZ", zones[z]);
            else
                qunsetenv("TZ");
            tzset();
            clock.calls = 0;
            TDataBD back;
            QCOMPARE(ReadDatabaseFile(path(), back, dialogs), FileResult::Ok);
            calls[z] = clock.calls;
            for (const TDataRecord& r : back.Records)
                minutes[z] << r.Minutes;
        }
        if (hadTz)
            qputenv("TZ", savedTz);
        else
            qunsetenv("TZ");
        tzset();
        ReadingTime::setClock(nullptr);
        ReadingTime::setReferenceYear(2026);
        for (int c : calls)
            QVERIFY2(c <= 1, qPrintable(QString::number(c)));
        QCOMPARE(minutes[1], minutes[0]);
        QCOMPARE(minutes[2], minutes[0]);
        // "76" in 2026 is 1976 (the hundred years from 1976 to 2075).
        QCOMPARE(minutes[0].first(), qint32(ReadingTime::minutesOf(QDate(1976, 2, 1), 0)));
    }
};

QTEST_GUILESS_MAIN(DatabaseFileTest)
#include "tst_databasefile.moc"
