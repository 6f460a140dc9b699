#include "appinfo.h"
#include "clientswindow.h"
#include "clock.h"
#include "desktopshell.h"
#include "mainwindow.h"
#include "programpaths.h"
#include "qtdialogs.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(AppInfo::kTitle));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("folder"),
         QStringLiteral("Program folder with data, settings and templates (default: the folder of trl)."),
         QStringLiteral("DIR")});
    parser.process(app);
    const QString folder = parser.isSet(QStringLiteral("folder"))
                               ? QDir(parser.value(QStringLiteral("folder"))).absolutePath()
                               : ProgramPaths::executableFolder();

    QtDialogs dialogs;
    DesktopShell shell;
    SystemClock clock;
    TForm1 window(folder, dialogs, shell, clock);
    dialogs.setParent(&window);
    // The clients window edits the main window's clients table, which the start-up fills from
    // clients.ini; it lives as long as the main window and is only shown and hidden.
    TClientsForm ClientsForm(window.clientsTable(), window.paths().clientsPath, dialogs, &window);
    window.setClientsForm(&ClientsForm);
    window.show();
    return app.exec();
}
