// The program's own input files when they are no files: a link to /dev/zero or /dev/urandom, a FIFO
// that nobody writes, a folder. Each reader refuses them with its file's access message at once (no
// hang, no endless read); settings that exist but cannot be read are left as they are.
#include "clientsfile.h"
#include "connectionlist.h"
#include "scripteddialogs.h"
#include "settings.h"
#include "templatereport.h"
#include "testfiles.h"
#include "texttable.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

enum class Reader { Clients, Settings, ConnectionList, Template };

// Reads `path` with the reader; false when it refused the file.
bool readWith(Reader reader, const QString& path, Dialogs& dialogs) {
    TextTable table;
    switch (reader) {
    case Reader::Clients:
        return LoadClientsFile(table, path, dialogs);
    case Reader::Settings: {
        AppSettings s;
        return ReadSettings(path, s, dialogs);
    }
    case Reader::ConnectionList:
        return LoadConnectionListFile(table, path, dialogs);
    case Reader::Template:
        return ReadTemplateLines(path, dialogs).has_value();
    }
    return false;
}

const QString kSettingsLeftAlone =
    QStringLiteral("Ошибка доступа к файлу  к файлу настроек!\n"
                   "Файл оставлен без изменений: настройки этого сеанса в него не будут записаны.");

void makeNonFile(const QString& kind, const QString& path) {
    if (kind == "/dev/zero" || kind == "/dev/urandom") QVERIFY(QFile::link(kind, path));
    if (kind == "FIFO") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (kind == "folder") QVERIFY(QDir().mkdir(path));
    if (kind == "huge") writeFile(path, QByteArray(2 << 20, '\n'));
}

} // namespace

Q_DECLARE_METATYPE(Reader)

class TestHostileInputs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nonFilesAreRefused_data() {
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        const struct {
            Reader reader;
            const char* name;
            QString message;
        } readers[] = {
            {Reader::Clients, "clients.ini",
             QStringLiteral("Ошибка доступа к файлу  к файлу списка клиентов!")},
            {Reader::Settings, "settings.ini", kSettingsLeftAlone},
            {Reader::ConnectionList, "list.lst", QStringLiteral("Ошибка доступа к файлу  к файлу !")},
            {Reader::Template, "report1.htm",
             QStringLiteral(
                 "Ошибка доступа к файлу  к файлу-шаблону отчета!\nФормирование отчета не возможно.")},
        };
        for (const auto& r : readers)
            for (const char* kind : {"/dev/zero", "/dev/urandom", "FIFO", "folder"})
                QTest::addRow("%s, %s", r.name, kind) << r.reader << QString::fromLatin1(kind) << r.message;
        // A form is a page of a few kilobytes; every line of a huge one would be kept, at many times its
        // size.
        QTest::addRow("report1.htm, 2 MB of blank lines") << Reader::Template << "huge" << readers[3].message;
    }
    void nonFilesAreRefused() {
        QFETCH(Reader, reader);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath("input");
        makeNonFile(kind, path);
        struct stat before {};
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &before), 0);
        ScriptedDialogs dialogs;
        QVERIFY(!readWith(reader, path, dialogs));
        QCOMPARE(dialogs.texts(), QStringList{message});
        struct stat after {};
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode); // nothing was written in its place
        QCOMPARE(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"input"});
    }

    // Settings that exist but cannot be read keep what the operator set up in them: the desktop program
    // does not write defaults over them, not even at its end. Only a missing file is written anew, and
    // only when the caller asks for it (the command line never does).
    void settingsAreWrittenOnlyWhenMissing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("missing");
        QTest::addColumn<bool>("written");
        QTest::newRow("missing, desktop") << "missing" << int(MissingSettings::Write) << true;
        QTest::newRow("missing, command line") << "missing" << int(MissingSettings::Leave) << false;
        QTest::newRow("FIFO, desktop") << "FIFO" << int(MissingSettings::Write) << false;
        QTest::newRow("folder, desktop") << "folder" << int(MissingSettings::Write) << false;
        QTest::newRow("link to /dev/zero, desktop") << "/dev/zero" << int(MissingSettings::Write) << false;
    }
    void settingsAreWrittenOnlyWhenMissing() {
        QFETCH(QString, kind);
        QFETCH(int, missing);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.ini");
        makeNonFile(kind, path);
        ScriptedDialogs dialogs;
        AppSettings s;
        QVERIFY(!ReadSettings(path, s, dialogs, MissingSettings(missing)));
        QCOMPARE(dialogs.texts().size(), 1);
        QCOMPARE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink(), written);
        // The end of the run writes the settings back, unless the file could not be read.
        QCOMPARE(WriteSettings(path, s, dialogs), kind == "missing");
        if (kind != "missing") QCOMPARE(dialogs.texts().size(), 1); // no second warning at the end
    }
};

QTEST_GUILESS_MAIN(TestHostileInputs)
#include "tst_hostileinputs.moc"
