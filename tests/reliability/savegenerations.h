#pragma once

// One "generation" of every user-data file the program writes: the database with a backup, settings.ini,
// clients.ini and a connection list. Each generation has its own contents and its own sizes, so a file
// that mixes two generations (or stops half-way) never equals the bytes of any single one.

#include "clientsfile.h"
#include "clock.h"
#include "connectionlist.h"
#include "databasefile.h"
#include "savefile.h"
#include "settings.h"
#include "texttable.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace savegen {

inline const QDateTime kNow(QDate(2024, 3, 13), QTime(10, 0)); // a Wednesday: backups bd_4_<n>.dat

struct Paths {
    QString folder;
    QString database() const { return folder + QStringLiteral("/data/data.dat"); }
    QString backupFolder() const { return folder + QStringLiteral("/BackupBD"); }
    QString backup(int counter) const { return BackupFileName(backupFolder(), kNow.date(), counter); }
    QString settings() const { return folder + QStringLiteral("/settings.ini"); }
    QString clients() const { return folder + QStringLiteral("/clients.ini"); }
    QString list() const { return folder + QStringLiteral("/list.lst"); }
    // The files a generation leaves behind; the backup alternates between two names.
    QStringList files() const { return {database(), backup(1), backup(2), settings(), clients(), list()}; }
};

inline int recordCount(int g) {
    return 400 + (g % 7) * 150;
}

inline TDataBD database(int g) {
    TDataBD db;
    const int n = recordCount(g);
    db.Records.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        TDataRecord r;
        r.setText(Field::Client, QStringLiteral("КЛИЕНТ %1").arg(i % 13));
        r.setText(Field::Address, QStringLiteral("УЛ. ЛЕСНАЯ, %1").arg(i % 13));
        r.setText(Field::MeterNumber, QStringLiteral("%1").arg(10000 + i % 13));
        r.setText(Field::Diameter, "50");
        r.setText(Field::RunHours, QStringLiteral("%1.00").arg(1000 + i));
        r.setText(Field::ReadingTime, QStringLiteral("%1.03.24 %2:00")
                                          .arg(1 + i / 24 % 28, 2, 10, QLatin1Char('0'))
                                          .arg(i % 24, 2, 10, QLatin1Char('0')));
        r.setText(Field::Volume, QStringLiteral("%1.%2").arg(g).arg(i));
        r.setText(Field::ReverseVolume, "0");
        r.setText(Field::Note, QStringLiteral("G%1").arg(g));
        db.Records.push_back(std::move(r));
    }
    db.changed();
    return db;
}

inline AppSettings settings(int g) {
    AppSettings s;
    s.DefaultConnection = BuiltInConnection();
    s.Waits.set(Wait::COM1, 20 + g % 4000);
    s.TemplateName1 = QStringLiteral("Форма G%1").arg(g);
    s.TemplateName2 = QStringLiteral("Акт G%1 ").arg(g) + QString(g % 50, u'x');
    return s;
}

inline void clientsTable(TextTable& t, int g) {
    InitClientsTable(t);
    const int rows = 3 + g % 9;
    t.setRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r)
        t.setRowTexts(r, {QString::number(r), QStringLiteral("Клиент %1 G%2").arg(r).arg(g),
                          QStringLiteral("Адрес %1").arg(r), QStringLiteral("%1;%2").arg(r).arg(g)});
}

inline void listTable(TextTable& t, int g) {
    t.setTitles(ConnectionList::titles());
    const int rows = 2 + g % 11;
    t.setRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r)
        t.setRowTexts(r, {"", QString::number(r),
                          QStringLiteral("TCP/IP; 127.0.0.1:%1 G%2").arg(5000 + r).arg(g),
                          QString::number(r % 32), r % 2 ? "Да" : "Нет"});
}

// Writes generation `g` of every file the way the program's commands do: the save command's backup then
// the database, the settings at the end of a run, the clients window's save and the list's save.
// Returns false when any writer reported a failure.
inline bool writeGeneration(const Paths& p, int g, Dialogs& dialogs) {
    FixedClock clock(kNow);
    DatabaseStore store(p.database(), p.backupFolder(), dialogs, clock);
    store.db = database(g);
    store.DatabaseChanged = true;
    store.BackupCounter = 1 + g % 2;
    store.BackupDatabase();
    bool ok = store.SaveDatabase();
    ok = WriteSettings(p.settings(), settings(g), dialogs) && ok;
    TextTable clients;
    clientsTable(clients, g);
    ok = SaveClientsFile(clients, p.clients(), dialogs) && ok;
    TextTable list;
    listTable(list, g);
    ok = SaveConnectionListFile(list, p.list(), dialogs) && ok;
    return ok;
}

} // namespace savegen
