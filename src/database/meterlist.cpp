#include "meterlist.h"

#include <algorithm>
#include <string>
#include <unordered_map>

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

void BuildMeterList(const TDataBD& db, TClientList& list, const MeterFilter& filter) {
    ClearMeterList(list);
    const QByteArray key = cutUtf8(upperUtf8(filter.text.toUtf8()), 255);
    const bool filtering = filter.on && !key.isEmpty() && filter.mode >= 1 && filter.mode <= 4;
    const SeriesIndex& s = db.series();
    std::vector<char> listed(size_t(s.count()), 0);
    // Whether a subject contains the key, remembered per subject text: names repeat across records.
    std::unordered_map<std::string, bool> verdicts;
    std::string subject;
    auto qualifies = [&](const TDataRecord& r) {
        subject.clear();
        if (filter.mode == 1 || filter.mode == 4)
            subject.append(r.Client.constData(), size_t(r.Client.size()));
        if (filter.mode == 2 || filter.mode == 4)
            subject.append(r.Address.constData(), size_t(r.Address.size()));
        if (filter.mode == 3 || filter.mode == 4) subject.append(r.MeterNumber.bytes, r.MeterNumber.length);
        if (filter.mode == 4)
            subject.resize(
                size_t(utf8CutLength(QByteArrayView(subject.data(), qsizetype(subject.size())), 255)));
        auto it = verdicts.find(subject);
        if (it == verdicts.end()) {
            const QByteArray up = upperUtf8(QByteArrayView(subject.data(), qsizetype(subject.size())));
            it = verdicts.emplace(subject, up.contains(key)).first;
        }
        return it->second;
    };
    for (int i = 0; i < db.Count(); ++i) {
        const qint32 sid = s.seriesOf[size_t(i)];
        if (listed[size_t(sid)]) continue;
        const TDataRecord& r = db.Records[size_t(i)];
        if (filtering && !qualifies(r)) continue;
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
    std::stable_sort(items.begin(), items.end(), [ascending](const auto& a, const auto& b) {
        const int c = std::string_view(a.first.constData(), size_t(a.first.size()))
                          .compare(std::string_view(b.first.constData(), size_t(b.first.size())));
        return ascending ? c < 0 : c > 0;
    });
    for (qsizetype i = 0; i < list.Items.size(); ++i)
        list.Items[i] = items[size_t(i)].second;
}
