// Which folder is the program folder (a portable copy, an installed program, --folder), and how an
// installed program's folder is made at first start. The programs themselves are run on it too.
#include "programpaths.h"
#include "testfiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

class ProgramPathsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void choice_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("shippedFiles"); // ../share/trl beside the program's bin/
        QTest::addColumn<bool>("writable");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("folder"); // relative to the temporary root
        QTest::newRow("portable") << "" << false << true << int(FolderChoice::Portable) << "bin";
        QTest::newRow("installed") << "" << true << true << int(FolderChoice::Installed) << "home/trl";
        QTest::newRow("installed, read-only")
            << "" << false << false << int(FolderChoice::Installed) << "home/trl";
        QTest::newRow("--folder beats portable")
            << "mine" << false << true << int(FolderChoice::Given) << "mine";
        QTest::newRow("--folder beats installed")
            << "mine" << true << false << int(FolderChoice::Given) << "mine";
    }
    void choice() {
        QFETCH(QString, given);
        QFETCH(bool, shippedFiles);
        QFETCH(bool, writable);
        QFETCH(int, kind);
        QFETCH(QString, folder);
        if (!writable && geteuid() == 0) QSKIP("root writes every folder");
        QTemporaryDir root;
        const QDir r(root.path());
        r.mkpath("bin");
        if (shippedFiles) r.mkpath("share/trl/template");
        if (!writable) QFile::setPermissions(r.filePath("bin"), QFile::ReadOwner | QFile::ExeOwner);
        const FolderChoice c = chooseProgramFolder(given.isEmpty() ? QString() : r.filePath(given),
                                                   r.filePath("bin"), r.filePath("home/trl"));
        QFile::setPermissions(r.filePath("bin"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(int(c.kind), kind);
        QCOMPARE(c.folder, r.filePath(folder));
        QCOMPARE(c.shareFolder,
                 kind == FolderChoice::Installed && shippedFiles ? r.filePath("share/trl") : QString());
    }

    // The first start copies the shipped templates and help; a later start keeps what the operator changed
    // and adds only what is missing, but takes a changed help.
    void installedFolderIsMadeOnceAndKeptAfterwards() {
        QTemporaryDir root;
        const QDir r(root.path());
        writeFile(r.filePath("share/trl/template/report1.htm"), "shipped 1");
        writeFile(r.filePath("share/trl/template/report2.htm"), "shipped 2");
        writeFile(r.filePath("share/trl/help/help.html"), "help");
        QFile::setPermissions(r.filePath("share/trl/template/report1.htm"),
                              QFile::ReadOwner | QFile::ReadOther);
        const FolderChoice c{FolderChoice::Installed, r.filePath("home/.local/share/trl"),
                             r.filePath("share/trl")};

        QVERIFY(prepareProgramFolder(c));
        const QDir mine(c.folder);
        QCOMPARE(readFile(mine.filePath("template/report1.htm")), QByteArray("shipped 1"));
        QCOMPARE(readFile(mine.filePath("help/help.html")), QByteArray("help"));
        QVERIFY(QFileInfo(mine.filePath("template/report1.htm")).isWritable());

        writeFile(mine.filePath("template/report1.htm"), "the operator's own");
        QFile::remove(mine.filePath("template/report2.htm"));
        QVERIFY(prepareProgramFolder(c));
        QCOMPARE(readFile(mine.filePath("template/report1.htm")), QByteArray("the operator's own"));
        QCOMPARE(readFile(mine.filePath("template/report2.htm")), QByteArray("shipped 2"));

        // An upgrade ships a new help and new templates: the help shown is the new one, the operator's
        // template stays.
        writeFile(r.filePath("share/trl/help/help.html"), "help of the new version");
        QFile::setPermissions(r.filePath("share/trl/template/report1.htm"),
                              QFile::ReadOwner | QFile::WriteOwner);
        writeFile(r.filePath("share/trl/template/report1.htm"), "shipped 1, new");
        QVERIFY(prepareProgramFolder(c));
        QCOMPARE(readFile(mine.filePath("help/help.html")), QByteArray("help of the new version"));
        QCOMPARE(readFile(mine.filePath("template/report1.htm")), QByteArray("the operator's own"));
    }

    void folderThatCannotBeMadeIsRefused() {
        QTemporaryDir root;
        writeFile(root.filePath("home"), "a file where the folder should be");
        QVERIFY(!prepareProgramFolder({FolderChoice::Installed, root.filePath("home/trl"), QString()}));
    }

    // The same rule as the programs apply it: a copy of trlctl in a bin/ folder, with and without the
    // shipped files beside it, and the user's data folder from XDG_DATA_HOME.
    void trlctlUsesTheRule_data() {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QStringList>("folderOption");
        QTest::addColumn<QString>("folder");
        QTest::newRow("portable") << false << QStringList() << "bin";
        QTest::newRow("installed") << true << QStringList() << "xdg/trl";
        QTest::newRow("--folder") << true << QStringList{"--folder", "given"} << "given";
    }
    void trlctlUsesTheRule() {
        QFETCH(bool, installed);
        QFETCH(QStringList, folderOption);
        QFETCH(QString, folder);
        QTemporaryDir root;
        const QDir r(root.path());
        r.mkpath("bin");
        QVERIFY(QFile::copy(qEnvironmentVariable("TRL_BIN_DIR") + "/trlctl", r.filePath("bin/trlctl")));
        if (installed) writeFile(r.filePath("share/trl/template/report1.htm"), "shipped");
        const auto run = [&](QStringList args) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("XDG_DATA_HOME", r.filePath("xdg"));
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(root.path());
            for (const QString& a : folderOption)
                args << (a == "given" ? r.filePath(a) : a);
            p.start(r.filePath("bin/trlctl"), args);
            p.waitForFinished(60000);
            return QString::fromUtf8(p.readAllStandardOutput());
        };
        QVERIFY(run({"--version"}).contains("\nProgram folder: " + r.filePath(folder) + " ("));
        QVERIFY2(!QFileInfo::exists(r.filePath("xdg/trl")), "--version makes nothing");
        run({"meters"}); // no database: fails, after the folder is made
        QCOMPARE(QFileInfo::exists(r.filePath("xdg/trl/template/report1.htm")),
                 installed && folderOption.isEmpty());
    }
};

QTEST_GUILESS_MAIN(ProgramPathsTest)
#include "tst_programpaths.moc"
