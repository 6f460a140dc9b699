#pragma once

#include "database.h"

#include <QList>
#include <QString>

// One entry of the meter list: a client and one of its meters. Texts are at most 255 bytes.
struct TClient {
    QString Client;
    QString Address;
    QString MeterNumber;
    QString Diameter;
    const QString& key(int k) const;
    bool operator==(const TClient&) const = default;
};

struct TClientList {
    QList<TClient> Items;
    int Count() const { return int(Items.size()); }
};

struct MeterFilter {
    bool on = false;
    QString text;
    int mode = 1; // 1 client, 2 address, 3 meter number, 4 all three written together
};

void ClearMeterList(TClientList& list);
// One entry per series with at least one qualifying record, in the order of each series' first
// qualifying record, with that record's address and diameter.
void BuildMeterList(const TDataBD& db, TClientList& list, const MeterFilter& filter = {});
// Stable sort by the entries' first..fourth text (key 0..3), compared byte by byte as UTF-8. Any other
// key leaves the list as it is. Lists of every length are sorted.
void SortMeterList(TClientList& list, int key, bool ascending);
