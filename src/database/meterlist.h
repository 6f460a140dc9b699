#pragma once

#include "database.h"

#include <QList>
#include <QString>
#include <string>
#include <unordered_map>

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

// The filter's test of one entry: the key (the filter text in upper case) is looked for in the upper case
// of the client, the address or the meter number, or of the three written together (cut to 255 bytes).
// Verdicts are remembered per text: names repeat across records.
class MeterFilterTest {
public:
    explicit MeterFilterTest(const MeterFilter& filter);
    // Whether the filter leaves anything out at all.
    bool filtering() const { return m_filtering; }
    bool passes(QByteArrayView client, QByteArrayView address, QByteArrayView meter);

private:
    QByteArray m_key;
    int m_mode = 1;
    bool m_filtering = false;
    std::unordered_map<std::string, bool> m_verdicts;
    std::string m_subject;
};

void ClearMeterList(TClientList& list);
// One entry per series with at least one qualifying record, in the order of each series' first
// qualifying record, with that record's address and diameter.
void BuildMeterList(const TDataBD& db, TClientList& list, const MeterFilter& filter = {});
// Stable sort by the entries' first..fourth text (key 0..3), compared byte by byte as UTF-8. Any other
// key leaves the list as it is. Lists of every length are sorted.
void SortMeterList(TClientList& list, int key, bool ascending);
