#include "savefile.h"
#include "scripteddialogs.h"
#include "settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void freshFileHoldsTheDesignValues();
    void roundTrip();
    void reading_data();
    void reading();
    void missingFileIsWrittenAnew();
    void unwritableFolderWarns();
    void unreadableConnectionFallsBackAndGoesOn();
    void columnFlagsText_data();
    void columnFlagsText();
    void flagOrderDiffersFromCheckOrder();

private:
    QString path() const { return m_dir.filePath("settings.ini"); }
    void writeFile(const QByteArray& bytes) {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir m_dir;
};

namespace {
// A complete file with the given line 2, line 4, waits and names, CR LF line ends.
QByteArray fileText(const QStringList& lines) {
    return (lines.join("\r\n") + "\r\n").toUtf8();
}

QStringList goodLines() {
    return {"**************** Файл настроек ****************",
            "1;0;1;0;1;0;1;0;1;0;1;0;1;0;1;",
            "Параметры соединения по умолчанию:",
            "tcp/ip;10.0.0.5:4001;7;1",
            "Время ожидания перед запросом ответа (первичное / повторное), мс:",
            "COM порт:",
            "60",
            "15",
            "Модем:",
            "600",
            "150",
            "TCP/IP:",
            "400",
            "70",
            "Наименование шаблонов:",
            "Акт",
            "Ведомость",
            "**************** Конец файла ****************"};
}
} // namespace

void TestSettings::init() {
    QFile::remove(path());
}

void TestSettings::freshFileHoldsTheDesignValues() {
    ScriptedDialogs dialogs;
    QVERIFY(WriteSettings(path(), AppSettings{}, dialogs));
    QFile f(path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray expected = fileText(
        {"**************** Файл настроек ****************", "0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;",
         "Параметры соединения по умолчанию:", "",
         "Время ожидания перед запросом ответа (первичное / повторное), мс:", "COM порт:", "50", "10",
         "Модем:", "500", "100", "TCP/IP:", "300", "50", "Наименование шаблонов:", "по Форме 1", "по Форме 2",
         "**************** Конец файла ****************"});
    QCOMPARE(f.readAll(), expected);
    QVERIFY(dialogs.shown.isEmpty());
}

void TestSettings::roundTrip() {
    ScriptedDialogs dialogs;
    AppSettings s;
    for (int k = 0; k < ColumnFlags::kCount; k += 3)
        s.Columns[k] = true;
    s.DefaultConnection = BuiltInConnection();
    s.Waits.set(Wait::COM1, 77);
    s.Waits.set(Wait::TCP2, 1999);
    s.TemplateName1 = "Акт  сверки";
    s.TemplateName2 = "Ведомость";
    QVERIFY(WriteSettings(path(), s, dialogs));

    AppSettings back;
    QVERIFY(ReadSettings(path(), back, dialogs));
    QCOMPARE(back.Columns, s.Columns);
    QCOMPARE(back.Waits, s.Waits);
    QCOMPARE(back.TemplateName1, s.TemplateName1);
    QCOMPARE(back.TemplateName2, s.TemplateName2);
    QVERIFY(back.DefaultConnection == s.DefaultConnection);
    QCOMPARE(DescribeConnection(back.DefaultConnection), QString("com1;+7-922-555-0147;1;0"));
    QVERIFY(dialogs.shown.isEmpty());
}

void TestSettings::reading_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("waits");
    QTest::addColumn<QString>("name1");
    QTest::addColumn<QString>("name2");
    QTest::addColumn<QString>("connection");

    const QList<int> design{50, 10, 500, 100, 300, 50};
    const QStringList good = goodLines();
    QTest::newRow("whole file") << good << QList<int>{60, 15, 600, 150, 400, 70} << "Акт"
                                << "Ведомость"
                                << "TCP/IP;10.0.0.5:4001;7;1";
    QStringList l = good;
    l[12] = "abc"; // first TCP/IP wait: its second line is then taken as the templates header
    QTest::newRow("bad tcp wait") << l << QList<int>{60, 15, 600, 150, 800, 200} << "по Форме 1"
                                  << "по Форме 2"
                                  << "TCP/IP;10.0.0.5:4001;7;1";
    l = good;
    l[10] = "x1"; // second modem wait
    QTest::newRow("bad second modem wait") << l << QList<int>{60, 15, 1000, 500, 400, 70} << "Акт"
                                           << "Ведомость"
                                           << "TCP/IP;10.0.0.5:4001;7;1";
    l = good;
    l[6] = "3";
    l[7] = "99999";
    QTest::newRow("waits held within range") << l << QList<int>{20, 2000, 600, 150, 400, 70} << "Акт"
                                             << "Ведомость"
                                             << "TCP/IP;10.0.0.5:4001;7;1";
    l = good;
    l[5] = "COM-порт:";
    QTest::newRow("section header differs") << l << QList<int>{50, 10, 500, 100, 300, 50} << "по Форме 1"
                                            << "по Форме 2"
                                            << "TCP/IP;10.0.0.5:4001;7;1";
    l = good;
    l[15] = "";
    l[16] = "Форма_1";
    QTest::newRow("empty first name") << l << QList<int>{60, 15, 600, 150, 400, 70} << "Форма_1"
                                      << "Форма_2"
                                      << "TCP/IP;10.0.0.5:4001;7;1";
    l = good;
    l[16] = "Акт";
    QTest::newRow("equal names") << l << QList<int>{60, 15, 600, 150, 400, 70} << "Акт"
                                 << "Форма_2"
                                 << "TCP/IP;10.0.0.5:4001;7;1";
    l = good;
    l[3] = "";
    QTest::newRow("empty connection") << l << QList<int>{60, 15, 600, 150, 400, 70} << "Акт"
                                      << "Ведомость"
                                      << "com1;+7-922-555-0147;1;0";
    QTest::newRow("two lines only") << good.mid(0, 2) << design << "по Форме 1"
                                    << "по Форме 2"
                                    << "com1;+7-922-555-0147;1;0";
}

void TestSettings::reading() {
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, waits);
    QFETCH(QString, name1);
    QFETCH(QString, name2);
    QFETCH(QString, connection);
    writeFile(fileText(lines));

    ScriptedDialogs dialogs;
    AppSettings s;
    QVERIFY(ReadSettings(path(), s, dialogs));
    QVERIFY(dialogs.shown.isEmpty());
    QCOMPARE(ColumnFlagsToText(s.Columns), lines[1]);
    QCOMPARE(QList<int>(s.Waits.ms.begin(), s.Waits.ms.end()), waits);
    QCOMPARE(s.TemplateName1, name1);
    QCOMPARE(s.TemplateName2, name2);
    QCOMPARE(DescribeConnection(s.DefaultConnection), connection);
}

void TestSettings::missingFileIsWrittenAnew() {
    ScriptedDialogs dialogs;
    AppSettings s;
    s.TemplateName1 = "Акт";
    QVERIFY(!ReadSettings(path(), s, dialogs));
    QCOMPARE(dialogs.texts(), QStringList{"Ошибка доступа к файлу  к файлу настроек!"});
    QCOMPARE(dialogs.shown[0].kind, Dialogs::Kind::Warning);
    QCOMPARE(s.TemplateName1, QString("Акт"));
    AppSettings back;
    QVERIFY(ReadSettings(path(), back, dialogs));
    QCOMPARE(back.TemplateName1, QString("Акт"));
}

void TestSettings::unwritableFolderWarns() {
    ScriptedDialogs dialogs;
    const QString inMissingFolder = m_dir.filePath("no/such/folder/settings.ini");
    QVERIFY(!WriteSettings(inMissingFolder, AppSettings{}, dialogs));
    QCOMPARE(dialogs.texts(), QStringList{"Ошибка доступа к файлу  к файлу настроек !"});

    // A write that fails at the end keeps the old file.
    writeFile(fileText(goodLines()));
    SafeWriter::failNextCommits(1);
    dialogs.clear();
    QVERIFY(!WriteSettings(path(), AppSettings{}, dialogs));
    QCOMPARE(dialogs.texts(), QStringList{"Ошибка доступа к файлу  к файлу настроек !"});
    AppSettings back;
    QVERIFY(ReadSettings(path(), back, dialogs));
    QCOMPARE(back.TemplateName1, QString("Акт"));
}

void TestSettings::unreadableConnectionFallsBackAndGoesOn() {
    QStringList l = goodLines();
    l[3] = "com2;;x;0";
    writeFile(fileText(l));
    ScriptedDialogs dialogs;
    AppSettings s;
    QVERIFY(ReadSettings(path(), s, dialogs));
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].kind, Dialogs::Kind::Warning);
    QVERIFY(dialogs.shown[0].text.contains("com2;;x;0"));
    QCOMPARE(DescribeConnection(s.DefaultConnection), QString("com1;+7-922-555-0147;1;0"));
    // The rest of the file is still read.
    QCOMPARE(s.Waits[Wait::TCP2], 70);
    QCOMPARE(s.TemplateName2, QString("Ведомость"));
}

void TestSettings::columnFlagsText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("flags");
    QTest::newRow("alternating") << "1;0;1;0;1;0;1;0;1;0;1;0;1;0;1;"
                                 << "101010101010101";
    QTest::newRow("words") << "Да;нет;yes;false;true;д;;0"
                           << "101011000000000";
    QTest::newRow("no separator sets all") << "1"
                                           << "111111111111111";
    QTest::newRow("empty clears all") << ""
                                      << "000000000000000";
    QTest::newRow("short line") << "1;1;"
                                << "110000000000000";
}

void TestSettings::columnFlagsText() {
    QFETCH(QString, text);
    QFETCH(QString, flags);
    const ColumnFlags f = TextToColumnFlags(text);
    QString got;
    for (int k = 0; k < ColumnFlags::kCount; ++k)
        got += f[k] ? '1' : '0';
    QCOMPARE(got, flags);
    QCOMPARE(TextToColumnFlags(ColumnFlagsToText(f)), f);
}

void TestSettings::flagOrderDiffersFromCheckOrder() {
    // Flag 4 is "dTчас,ч" (column 10, check item 8), flag 5 "dTсутки,ч" (column 11, item 9), flag 11
    // "dVчас,м3" (column 4, item 2).
    ColumnFlags f = TextToColumnFlags("1;0;1;0;1;0;1;0;1;0;1;0;1;0;1;");
    const ColumnChecks checks = ApplyColumnChecks(f);
    QVERIFY(checks[8]);
    QVERIFY(!checks[9]);
    QVERIFY(!checks[2]); // flag 11
    QVERIFY(checks[3]);  // flag 12 "dVсутки,м3"
    QCOMPARE(ReadColumnChecks(checks), f);
    QCOMPARE(ColumnOfFlag(13), 7);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
