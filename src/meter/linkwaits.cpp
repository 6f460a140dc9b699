#include "linkwaits.h"

#include "priborconnection.h"

#include <QFile>
#include <QList>
#include <algorithm>
#include <optional>

LinkWaits LinkWaits::clamped() const {
    LinkWaits w;
    w.com1 = std::clamp(com1, 20, 5000);
    w.com2 = std::clamp(com2, 5, 2000);
    w.modem1 = std::clamp(modem1, 100, 5000);
    w.modem2 = std::clamp(modem2, 50, 2000);
    w.tcp1 = std::clamp(tcp1, 100, 5000);
    w.tcp2 = std::clamp(tcp2, 50, 2000);
    return w;
}

WaitPair ChannelWaits(const TPriborConnection& c, const LinkWaits& waits) {
    if (c.IsTcp) return {waits.tcp1, waits.tcp2};
    if (c.IsSerial && c.ViaModem) return {waits.modem1, waits.modem2};
    if (c.IsSerial) return {waits.com1, waits.com2};
    return {};
}

namespace {

std::optional<int> decimalInteger(const QByteArray& line) {
    bool ok = false;
    const int v = line.trimmed().toInt(&ok, 10);
    if (!ok || line.trimmed() != line) return std::nullopt;
    return v;
}

} // namespace

LinkWaits readLinkWaits(const QString& settingsPath) {
    LinkWaits w;
    QFile f(settingsPath);
    if (!f.open(QIODevice::ReadOnly)) return w;
    QList<QByteArray> lines = f.readAll().split('\n');
    for (QByteArray& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    qsizetype next = 5; // line 6, counted from 0
    auto readLine = [&]() { return next < lines.size() ? lines[next++] : QByteArray(); };

    struct Section {
        QByteArray header;
        int* first;
        int* repeat;
        int fallbackFirst, fallbackRepeat;
    };
    const Section sections[] = {
        {QByteArray("COM порт:"), &w.com1, &w.com2, 50, 5},
        {QByteArray("Модем:"), &w.modem1, &w.modem2, 1000, 500},
        {QByteArray("TCP/IP:"), &w.tcp1, &w.tcp2, 800, 200},
    };
    for (const Section& s : sections) {
        if (readLine() != s.header) continue;
        const auto a = decimalInteger(readLine());
        const auto b = a ? decimalInteger(readLine()) : std::nullopt;
        if (a && b) {
            *s.first = *a;
            *s.repeat = *b;
        } else {
            *s.first = s.fallbackFirst;
            *s.repeat = s.fallbackRepeat;
        }
    }
    return w.clamped();
}
