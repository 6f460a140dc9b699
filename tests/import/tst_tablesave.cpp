// The table save command: the name the operator types, the extension of the filter, and the question
// before a file is replaced, which must be about the file that is written.

#include "readingssave.h"
#include "scripteddialogs.h"
#include "testfiles.h"
#include "texttable.h"

#include <QTemporaryDir>
#include <QTest>

class TestTableSave : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replacingAsksForTheNameWritten_data();
    void replacingAsksForTheNameWritten();
};

void TestTableSave::replacingAsksForTheNameWritten_data() {
    QTest::addColumn<QString>("existing"); // a file there before the save, "" for none
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QList<int>>("answers"); // to the questions, in turn
    QTest::addColumn<QStringList>("asked");  // the files the questions name
    QTest::addColumn<QString>("written");    // the file written, "" for none
    const QList<int> yes{Dialogs::Yes}, no{Dialogs::No};
    QTest::newRow("new name") << ""
                              << "Данные_таблицы" << 1 << QList<int>() << QStringList()
                              << "Данные_таблицы.txt";
    QTest::newRow("extension added, answered no")
        << "Данные_таблицы.txt"
        << "Данные_таблицы" << 1 << no << QStringList{"Данные_таблицы.txt"} << "";
    QTest::newRow("extension added, answered yes")
        << "Данные_таблицы.txt"
        << "Данные_таблицы" << 1 << yes << QStringList{"Данные_таблицы.txt"} << "Данные_таблицы.txt";
    QTest::newRow("extension typed") << "t.CSV"
                                     << "t.CSV" << 5 << yes << QStringList{"t.CSV"} << "t.CSV";
    QTest::newRow("other filter's extension kept")
        << "t.txt.htm"
        << "t.txt" << 2 << yes << QStringList{"t.txt.htm"} << "t.txt.htm";
    // The file of the name typed is not the one written: nothing to ask, and it stays as it was.
    QTest::newRow("name typed exists, name written does not")
        << "Данные_таблицы"
        << "Данные_таблицы" << 1 << QList<int>() << QStringList() << "Данные_таблицы.txt";
    QTest::newRow("dangling link") << "@t.xlsx"
                                   << "t" << 6 << no << QStringList{"t.xlsx"} << "";
}

void TestTableSave::replacingAsksForTheNameWritten() {
    QFETCH(QString, existing);
    QFETCH(QString, typed);
    QFETCH(int, filter);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, asked);
    QFETCH(QString, written);
    QTemporaryDir dir;
    const bool link = existing.startsWith(u'@');
    if (link) existing.remove(0, 1);
    if (link)
        QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath(existing)));
    else if (!existing.isEmpty())
        writeFile(dir.filePath(existing), "operator's file");

    TextTable table;
    table.setTitles({"A", "B"});
    TableSaveDialog dialog;
    dialog.fileName = QStringLiteral("Данные_таблицы");
    ScriptedDialogs d;
    d.fileAnswers.enqueue({dir.filePath(typed), filter});
    for (int a : answers)
        d.answers.enqueue(Dialogs::Button(a));
    // No sends the operator back to the dialog, where this time he cancels.
    const QString path = SaveTableAs(table, "T", dialog, d);

    QStringList questions;
    for (const QString& name : asked)
        questions << name + QStringLiteral(" уже существует.\nЗаменить его?");
    QCOMPARE(d.texts(), questions);
    for (const auto& shown : d.shown)
        QCOMPARE(shown.buttons, Dialogs::Buttons(Dialogs::Yes) | Dialogs::No);
    QCOMPARE(path, written.isEmpty() ? QString() : dir.filePath(written));
    QCOMPARE(d.fileRequests.size(), answers.contains(Dialogs::No) ? 2 : 1);
    QCOMPARE(d.fileRequests[0].fileName, QStringLiteral("Данные_таблицы"));
    if (answers.contains(Dialogs::No)) QCOMPARE(d.fileRequests[1].fileName, dir.filePath(typed));
    if (!written.isEmpty()) QVERIFY(readFile(path).contains("A"));
    if (!existing.isEmpty() && !link && existing != written)
        QCOMPARE(readFile(dir.filePath(existing)), QByteArray("operator's file"));
    if (link && written.isEmpty()) QVERIFY(!QFileInfo::exists(dir.filePath("nowhere")));
}

QTEST_GUILESS_MAIN(TestTableSave)
#include "tst_tablesave.moc"
