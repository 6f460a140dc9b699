// The start of the desktop program: an installed program's first start in a new user's folder is quiet
// and shows every column; a folder in use or made by hand is left as it is; a usage error is told on any
// terminal.
#include "clientsfile.h"
#include "clock.h"
#include "mainwindow.h"
#include "programpaths.h"
#include "scripteddialogs.h"
#include "settings.h"
#include "shell.h"
#include "shippedfolder.h"
#include "testfiles.h"

#include <QApplication>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {
class NoShell : public Shell {
public:
    void openDocument(const QString&) override {}
    void openFolder(const QString&) override {}
};
} // namespace

class TestFirstStart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void installedFirstStartIsQuiet() {
        QTemporaryDir root;
        const QDir r(root.path());
        writeFile(r.filePath("share/trl/template/report1.htm"), "<p>shipped</p>");
        const FolderChoice choice{FolderChoice::Installed, r.filePath("home/.local/share/trl"),
                                  r.filePath("share/trl")};
        ScriptedDialogs dialogs;
        QVERIFY(prepareFolderForUse(choice, dialogs));
        QVERIFY(dialogs.shown.isEmpty());
        const QDir mine(choice.folder);
        QCOMPARE(readFile(mine.filePath("clients.ini")), QByteArray("Перечень клиентов\r\n"));
        QCOMPARE(readFile(mine.filePath("template/report1.htm")), QByteArray("<p>shipped</p>"));

        AppSettings settings;
        QVERIFY(ReadSettings(mine.filePath("settings.ini"), settings, dialogs, MissingSettings::Leave));
        for (int k = 0; k < ColumnFlags::kCount; ++k)
            QVERIFY2(settings.Columns[k], qPrintable(QString::number(k)));
        QCOMPARE(settings.Waits, WaitTimes());

        // The window's start-up on that folder: no box at all, every column of the readings table shown.
        NoShell shell;
        SystemClock clock;
        MainWindow window(choice.folder, dialogs, shell, clock);
        window.show();
        window.startUp();
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join(" | ")));
        auto* grid = window.findChild<QTableView*>("readingsView");
        QVERIFY(grid);
        for (int c = 1; c < grid->model()->columnCount(); ++c)
            QVERIFY2(!grid->isColumnHidden(c) && grid->columnWidth(c) > 0, qPrintable(QString::number(c)));
    }

    // Only a new folder of an installed program is filled; elsewhere the start-up's own warnings tell
    // the operator what is missing, and nothing he removed comes back behind his back.
    void otherFoldersAreLeftAsTheyAre_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("present"); // a file the folder holds before
        QTest::newRow("portable") << int(FolderChoice::Portable) << "";
        QTest::newRow("--folder") << int(FolderChoice::Given) << "";
        QTest::newRow("installed, in use") << int(FolderChoice::Installed) << "settings.ini";
        QTest::newRow("installed, database only") << int(FolderChoice::Installed) << "data/data.dat";
    }
    void otherFoldersAreLeftAsTheyAre() {
        QFETCH(int, kind);
        QFETCH(QString, present);
        QTemporaryDir root;
        const QDir folder(root.filePath("trl"));
        QVERIFY(QDir().mkpath(folder.path()));
        if (!present.isEmpty()) writeFile(folder.filePath(present), "the operator's");
        ScriptedDialogs dialogs;
        QVERIFY(prepareFolderForUse({FolderChoice::Kind(kind), folder.path(), {}}, dialogs));
        for (const char* f : {"settings.ini", "clients.ini", "data/data.dat"})
            QCOMPARE(QFileInfo::exists(folder.filePath(f)), present == QLatin1String(f));
        if (!present.isEmpty()) QCOMPARE(readFile(folder.filePath(present)), QByteArray("the operator's"));
    }

    // Checked before the window system is reached: without a display trl still says what was wrong.
    void usageErrorWithOrWithoutDisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("display");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        QTest::newRow("--bogus, display") << QStringList{"--bogus"} << true << 2 << "Unknown option 'bogus'";
        QTest::newRow("--bogus, no display")
            << QStringList{"--bogus"} << false << 2 << "Unknown option 'bogus'";
        QTest::newRow("missing value, no display") << QStringList{"--folder"} << false << 2 << "folder";
        QTest::newRow("Qt's option passes")
            << QStringList{"-platform", "offscreen", "--bogus"} << false << 2 << "Unknown option 'bogus'";
        QTest::newRow("--version, no display") << QStringList{"--version"} << false << 0 << "";
    }
    void usageErrorWithOrWithoutDisplay() {
        QFETCH(QStringList, args);
        QFETCH(bool, display);
        QFETCH(int, code);
        QFETCH(QString, said);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(v);
        if (display) env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("TRL_BIN_DIR") + "/trl", args);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitCode() == code, qPrintable(err));
        QVERIFY2(err.contains(said), qPrintable(err));
        if (code == 2) QVERIFY(err.contains("Usage: trl"));
    }
};

QTEST_MAIN(TestFirstStart)
#include "tst_firststart.moc"
