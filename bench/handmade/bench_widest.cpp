// Fitting every column of the readings table to its widest texts, as the main window does when it shows
// all readings of a database: loads the database file, selects all readings and asks the table for the
// widest texts of each column. With "load" as the second argument it stops after the load (the
// baseline). Prints the number of texts found.
// Usage: bench_widest DATABASE_FILE [load]
#include "database.h"
#include "databasefile.h"
#include "readingselection.h"
#include "readingstablemodel.h"
#include "scripteddialogs.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATABASE_FILE [load]\n", argv[0]);
        return 2;
    }
    ScriptedDialogs dialogs;
    TDataBD db;
    if (ReadDatabaseFile(QString::fromLocal8Bit(argv[1]), db, dialogs) != FileResult::Ok) return 1;
    ComputeIncrements(db);
    if (argc > 2 && std::strcmp(argv[2], "load") == 0) return 0;
    ReadingsTableModel model;
    model.setReadings(&db, SelectReadingIndexes(db, QString(), QString(), false, {}));
    // Seven pixels a character: near enough to what the window's estimate gives for these texts.
    const auto estimate = [](QByteArrayView t) {
        int chars = 0;
        for (char c : t)
            chars += (quint8(c) & 0xC0) != 0x80;
        return chars * 7;
    };
    QList<int> cols;
    for (int c = 0; c < ReadingsTableModel::kColumns; ++c)
        cols << c;
    qsizetype texts = 0;
    for (const QStringList& l : model.widestCellTexts(cols, estimate, 2))
        texts += l.size();
    std::printf("%lld widest texts\n", static_cast<long long>(texts));
    return 0;
}
