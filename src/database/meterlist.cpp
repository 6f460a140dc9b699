/*
 * Condenses the database's readings to one entry per series and puts the entries in order.
 * Building is a single pass over the records that asks one filter test about each candidate and
 * appends copies of the texts, so the finished list does not follow later changes to the database.
 * Sorting needs only the finished list.
 */
#include "meterlist.h"

#include <algorithm>

// The reference points into this entry and lives no longer than it. Every k other than 0, 1 and 2
// gives the diameter; SortMeterList checks the range itself.
const QString& TClient::key(int k) const {
    switch (k) {
    case 0:
        return Client;
    case 1:
        return Address;
    case 2:
        return MeterNumber;
    default:
        return Diameter;
    }
}

void ClearMeterList(TClientList& list) {
    list.Items.clear();
}

// m_filtering is worked out from m_key, so m_key must stay declared before it in the class. An
// empty key or a mode outside 1..4 lets everything pass.
MeterFilterTest::MeterFilterTest(const MeterFilter& filter)
    : m_key(cutUtf8(upperUtf8(filter.text.toUtf8()), 255)), m_mode(filter.mode),
      m_filtering(filter.on && !m_key.isEmpty() && filter.mode >= 1 && filter.mode <= 4) {}

bool MeterFilterTest::passes(QByteArrayView client, QByteArrayView address, QByteArrayView meter) {
    if (!m_filtering) return true;
    m_subject.clear();
    if (m_mode == 1 || m_mode == 4) m_subject.append(client.data(), size_t(client.size()));
    if (m_mode == 2 || m_mode == 4) m_subject.append(address.data(), size_t(address.size()));
    if (m_mode == 3 || m_mode == 4) m_subject.append(meter.data(), size_t(meter.size()));
    // Nothing separates the joined texts: "AB", "CD" and "7" give "ABCD7", so the key "BC" matches
    // across two fields.
    if (m_mode == 4)
        m_subject.resize(
            size_t(utf8CutLength(QByteArrayView(m_subject.data(), qsizetype(m_subject.size())), 255)));
    // Verdicts are kept under the text before upper-casing, so a repeated text costs one lookup.
    // They stay valid because key and mode do not change after construction.
    auto it = m_verdicts.find(m_subject);
    if (it == m_verdicts.end()) {
        const QByteArray up = upperUtf8(QByteArrayView(m_subject.data(), qsizetype(m_subject.size())));
        it = m_verdicts.emplace(m_subject, up.contains(m_key)).first;
    }
    return it->second;
}

void BuildMeterList(const TDataBD& db, TClientList& list, const MeterFilter& filter) {
    ClearMeterList(list);
    MeterFilterTest test(filter);
    const SeriesIndex& s = db.series();
    std::vector<char> listed(size_t(s.count()), 0);
    for (int i = 0; i < db.Count(); ++i) {
        const qint32 sid = s.seriesOf[size_t(i)];
        if (listed[size_t(sid)]) continue;
        const TDataRecord& r = db.Records[size_t(i)];
        if (!test.passes(r.Client, r.Address, r.MeterNumber.view())) continue;
        // Marked only once a record has passed: a series whose first record fails can still enter
        // through a later one.
        listed[size_t(sid)] = 1;
        list.Items.append(TClient{QString::fromUtf8(r.Client), QString::fromUtf8(r.Address),
                                  r.MeterNumber.toString(), r.Diameter.toString()});
    }
}

void SortMeterList(TClientList& list, int key, bool ascending) {
    if (key < 0 || key > 3 || list.Items.size() < 2) return;
    std::vector<std::pair<QByteArray, TClient>> items;
    items.reserve(size_t(list.Items.size()));
    for (const TClient& c : list.Items)
        items.emplace_back(c.key(key).toUtf8(), c);
    // Descending order turns the comparison round instead of reversing the result, so entries with
    // equal texts keep their earlier order in both directions.
    std::stable_sort(items.begin(), items.end(), [ascending](const auto& a, const auto& b) {
        const int c = std::string_view(a.first.constData(), size_t(a.first.size()))
                          .compare(std::string_view(b.first.constData(), size_t(b.first.size())));
        return ascending ? c < 0 : c > 0;
    });
    for (qsizetype i = 0; i < list.Items.size(); ++i)
        list.Items[i] = items[size_t(i)].second;
}
