#include "appinfo.h"
#include "clientswindow.h"
#include "clock.h"
#include "commandline.h"
#include "desktopshell.h"
#include "mainwindow.h"
#include "programpaths.h"
#include "qtdialogs.h"
#include "shippedfolder.h"
#include "storechoice.h"
#include "trlbuildinfo.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QSet>
#include <QTranslator>
#include <cstdio>

namespace {

void addOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "The desktop program of the readings of TRL flowmeters.\n\n"
        "The program folder holds the database data/data.dat, the backups in BackupBD/, settings.ini,\n"
        "clients.ini, the report templates in template/ and the help in help/. It is the folder of trl\n"
        "when trl may write there (a build tree or an unpacked copy); an installed trl uses\n"
        "$XDG_DATA_HOME/trl (normally ~/.local/share/trl), which it makes at first start with the\n"
        "templates and help of /usr/share/trl.\n\n"
        "The readings are kept in data/data.dat unless a PostgreSQL store is chosen: by --store, by the\n"
        "environment variable TRL_STORE, or in the window \"Хранилище показаний\" of the database menu,\n"
        "which remembers the choice in store.ini of the program folder. A password never goes there:\n"
        "libpq takes it from ~/.pgpass or PGPASSWORD."));
    addHelpOption(parser);
    parser.addOption({{QStringLiteral("v"), QStringLiteral("version")},
                      QStringLiteral("Show the version, the build and the program folder in use.")});
    parser.addOption({QStringLiteral("folder"),
                      QStringLiteral("Use DIR as the program folder, wherever trl is installed."),
                      QStringLiteral("DIR")});
    parser.addOption(
        {QStringLiteral("store"),
         QStringLiteral("Work on the PostgreSQL readings store CONNINFO (a libpq URI or key=value "
                        "string, e.g. host=/run/postgresql dbname=trl) instead of data/data.dat."),
         QStringLiteral("CONNINFO")});
}

void print(std::FILE* to, const QString& text) {
    std::fputs(text.toUtf8().constData(), to);
}

// The dialogs of Qt itself (file dialogs, the buttons of message boxes) and the calendar of the date
// fields speak Russian like the rest of the program, whatever the desktop's language.
void speakRussian(QApplication& app) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    auto* qt = new QTranslator(&app);
    if (qt->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qt);
}

int usageError(const QCommandLineParser& parser) {
    print(stderr,
          QStringLiteral("trl: %1\n\n").arg(parser.errorText()) + helpText(parser, QStringLiteral("trl")));
    return 2;
}

// Qt's own options of a window program ("-platform offscreen", "-style fusion"): QApplication takes them
// away before the program sees its arguments, so the check made before there is one skips them.
QStringList withoutQtOptions(int argc, char** argv) {
    static const QSet<QByteArray> withValue = {
        "-platform",    "-platformpluginpath", "-platformtheme", "-plugin",     "-qwindowgeometry",
        "-qwindowicon", "-qwindowtitle",       "-style",         "-stylesheet", "-session",
        "-display",     "-geometry",           "-qmljsdebugger"};
    static const QSet<QByteArray> flags = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
    QStringList args;
    for (int i = 0; i < argc; ++i) {
        QByteArray a(argv[i]);
        if (i > 0 && a.startsWith("--") && a.size() > 2 && !a.contains('=')) a.remove(0, 1);
        if (i > 0 && withValue.contains(a.split('=').first())) {
            if (!a.contains('=')) ++i;
            continue;
        }
        if (i > 0 && flags.contains(a)) continue;
        args << QString::fromLocal8Bit(argv[i]);
    }
    return args;
}

} // namespace

int main(int argc, char** argv) {
    // The arguments are checked before the window system is reached: --help, --version and a usage error
    // answer on a terminal without a display as well (man pages are made from the help).
    int status = -1;
    {
        QCoreApplication console(argc, argv);
        QCommandLineParser parser;
        addOptions(parser);
        if (!parser.parse(withoutQtOptions(argc, argv))) {
            status = usageError(parser);
        } else if (parser.isSet(QStringLiteral("help"))) {
            print(stdout, helpText(parser, QStringLiteral("trl")));
            status = 0;
        } else if (parser.isSet(QStringLiteral("version"))) {
            QCoreApplication::setApplicationVersion(QStringLiteral(TRL_VERSION));
            const FolderChoice choice = chooseProgramFolder(parser.value(QStringLiteral("folder")));
            print(stdout, versionText(QStringLiteral("trl"), TRL_VERSION, TRL_BUILD, &choice));
            status = 0;
        }
    }
    if (status >= 0) return status;

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(AppInfo::kTitle));
    QCoreApplication::setApplicationVersion(QStringLiteral(TRL_VERSION));
    QCommandLineParser parser;
    addOptions(parser);
    if (!parser.parse(QCoreApplication::arguments())) { // an option of Qt's that this platform leaves
        return usageError(parser);
    }
    const FolderChoice choice = chooseProgramFolder(parser.value(QStringLiteral("folder")));

    speakRussian(app);
    // The menu entry trl.desktop: the desktop ties the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("trl"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("trl")));
    QtDialogs dialogs;
    if (!prepareFolderForUse(choice, dialogs)) {
        // Nothing can be kept without the folder: say where, and stop before any file is touched.
        dialogs.error(QStringLiteral("Не удалось создать папку программы %1")
                          .arg(QDir::toNativeSeparators(choice.folder)));
        return 1;
    }
    // A server that does not answer is given up after a while, not waited for without end.
    if (qEnvironmentVariableIsEmpty("PGCONNECT_TIMEOUT")) qputenv("PGCONNECT_TIMEOUT", "15");
    const StoreChoice store = ChooseStore(parser.value(QStringLiteral("store")), choice.folder);
    DesktopShell shell;
    SystemClock clock;
    MainWindow window(choice.folder, dialogs, shell, clock);
    dialogs.setParent(&window);
    // The clients window edits the main window's clients table, which the start-up fills from
    // clients.ini; it lives as long as the main window and is only shown and hidden.
    ClientsWindow clientsWindow(window.clientsTable(), window.paths().clientsPath, dialogs, &window);
    window.setClientsWindow(&clientsWindow);
    window.useStore(store.conninfo);
    window.show();
    return QApplication::exec();
}
