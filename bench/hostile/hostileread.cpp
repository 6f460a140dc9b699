// Loads a connection list file (.lst) as the import window's "open list" command does and prints how
// many rows it took. Usage: hostileread FILE
#include "connectionlist.h"
#include "scripteddialogs.h"
#include "texttable.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: hostileread FILE\n");
        return 2;
    }
    ScriptedDialogs dialogs;
    TextTable table;
    const bool ok = LoadConnectionListFile(table, QString::fromLocal8Bit(argv[1]), dialogs);
    std::printf("%s: %d rows%s\n", ok ? "read" : "refused", table.rows() - 1,
                dialogs.texts().isEmpty() ? "" : qPrintable(" (" + dialogs.texts().join(u' ') + ")"));
    return ok ? 0 : 1;
}
