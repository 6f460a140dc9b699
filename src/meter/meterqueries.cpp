#include "meterqueries.h"

#include "meterlink.h"
#include "textutil.h"

#include <cmath>

QString AddressText(quint8 deviceNumber) {
    return QStringLiteral("%1").arg(0x7F + deviceNumber, 2, 16, QLatin1Char('0')).toUpper();
}

QString ValueRequest(quint8 deviceNumber, char command) {
    return AddressText(deviceNumber) + QStringLiteral(" FA ") +
           QStringLiteral("%1").arg(quint8(command), 2, 16, QLatin1Char('0')).toUpper();
}

int ArchiveIndex(const QDateTime& moment) {
    const QDate d = moment.date();
    return (d.month() - 1) * 744 + (d.day() - 1) * 24 + moment.time().hour();
}

QString ArchiveIndexText(const QDateTime& moment) {
    const QString digits = QStringLiteral("%1").arg(ArchiveIndex(moment), 4, 10, QLatin1Char('0')).right(4);
    QStringList parts;
    for (QChar d : digits)
        parts.append(QStringLiteral("3") + d);
    return parts.join(u' ');
}

QString HoursToHoursMinutes(const QString& text) {
    const auto value = TextToNumber(text);
    if (!value) return text;
    double hours = std::trunc(*value);
    double minutes = roundHalfEven((*value - hours) * 60.0);
    if (std::fabs(minutes) >= 60) {
        hours += minutes > 0 ? 1 : -1;
        minutes = 0;
    }
    const QString sign = (*value < 0 && hours == 0 && minutes != 0) ? QStringLiteral("-") : QString();
    return sign + NumberToText(hours) + u':' +
           QStringLiteral("%1").arg(qint64(std::fabs(minutes)), 2, 10, QLatin1Char('0'));
}

bool IsMissingArchiveValue(const QString& reply) {
    const auto v = TextToNumber(reply);
    return !v || *v == 0;
}

namespace {

// The reply to a query whose answer is a number; a reply that is not one (the tail of an earlier reply,
// line noise) counts as no answer, so it never lands in a value field.
QString numberReply(MeterLink& link, const TPriborConnection& c, char command) {
    const QString reply = link.exchange(c, ValueRequest(c.DeviceNumber, command));
    return TextToNumber(reply) ? reply : QString();
}

} // namespace

bool QueryDeviceInfo(MeterLink& link, const TPriborConnection& c, DeviceInfo& out) {
    out.factoryNumber = link.exchange(c, ValueRequest(c.DeviceNumber, 'N'));
    if (out.factoryNumber.isEmpty()) return false;
    out.diameter = numberReply(link, c, '7');
    if (out.diameter.isEmpty()) return false;
    out.address = numberReply(link, c, '8');
    if (out.address.isEmpty()) return false;
    QString* fields[] = {&out.factoryNumber, &out.diameter, &out.address};
    for (QString* f : fields)
        *f = ExtractField(*f, 1, u'.');
    return true;
}

bool QueryMeterIdentity(MeterLink& link, const TPriborConnection& c, MeterIdentity& out) {
    out.factoryNumber = ExtractField(link.exchange(c, ValueRequest(c.DeviceNumber, 'N')), 1, u'.');
    out.diameter = ExtractField(numberReply(link, c, '7'), 1, u'.');
    return !out.factoryNumber.isEmpty() && !out.diameter.isEmpty();
}

bool QueryCurrentValues(MeterLink& link, const TPriborConnection& c, bool reverse, CurrentValues& out) {
    out.V = numberReply(link, c, '1');
    if (out.V.isEmpty()) return false;
    if (reverse) {
        out.Vrev = numberReply(link, c, '0');
        if (out.Vrev.isEmpty()) return false;
    } else {
        out.Vrev = QStringLiteral("0");
    }
    const QString hours = numberReply(link, c, '3');
    if (hours.isEmpty()) return false;
    out.operatingTime = HoursToHoursMinutes(hours);
    out.Q = numberReply(link, c, '4');
    return !out.Q.isEmpty();
}

bool QueryArchiveRecord(MeterLink& link, const TPriborConnection& c, const QDateTime& moment,
                        ArchiveRecord& out) {
    link.exchange(c, AddressText(c.DeviceNumber) + QStringLiteral(" F5 ") + ArchiveIndexText(moment));
    out.operatingTime = link.exchange(c, ValueRequest(c.DeviceNumber, 'T'));
    if (IsMissingArchiveValue(out.operatingTime)) return false;
    out.V = link.exchange(c, ValueRequest(c.DeviceNumber, 'Q'));
    if (IsMissingArchiveValue(out.V)) return false;
    if (c.Reverse) {
        out.Vrev = numberReply(link, c, 'q');
        if (out.Vrev.isEmpty()) return false;
    } else {
        out.Vrev = QStringLiteral("0");
    }
    return true;
}
