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

QString SelectRequest(quint8 deviceNumber, int index) {
    const QString digits = QStringLiteral("%1").arg(index, 4, 10, QLatin1Char('0')).right(4);
    QStringList parts;
    for (QChar d : digits)
        parts.append(QStringLiteral("3") + d);
    return AddressText(deviceNumber) + QStringLiteral(" F5 ") + parts.join(u' ');
}

int ArchiveIndex(const QDateTime& moment) {
    const QDate d = moment.date();
    return (d.month() - 1) * 744 + (d.day() - 1) * 24 + moment.time().hour();
}

QString ArchiveIndexText(const QDateTime& moment) {
    return SelectRequest(0, ArchiveIndex(moment)).mid(6); // the digits after "7F F5 "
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

// The requests of one query, in order. The line is brought in step before the first request goes out;
// from then on a reply counts only while the line stays in step, since a late reply from before, taken in
// the place of one of ours, shows itself only later, when our own reply comes unasked.
//
// The replies carry nothing that names their request, except the select's echo of its hour. A query of
// values that starts on a line just brought back in step first sends a select of hour 0 and needs its echo:
// the meter answers in order, so once the echo is in, nothing it still owed from before can follow.
class Requests {
public:
    enum Start { ConfirmFirst, SelectsFirst };
    Requests(MeterLink& link, const MeterConnection& c, Start start = ConfirmFirst)
        : m_link(link), m_c(c), m_start(start) {}

    QString ask(const QString& requestText) {
        if (m_failed) return {};
        if (m_mark < 0 && m_start == ConfirmFirst && m_link.prepareRequest(m_c)) {
            const QString echo = m_link.exchange(m_c, SelectRequest(m_c.DeviceNumber, 0));
            if (!selected(echo, 0)) {
                m_failed = true;
                return {};
            }
        }
        QString reply = m_link.exchange(m_c, requestText);
        if (m_mark < 0) m_mark = m_link.outOfStepCountAtLastRequest();
        return reply;
    }
    QString value(char command) { return ask(ValueRequest(m_c.DeviceNumber, command)); }
    // The reply to a command whose answer is a number; a reply that is not one (the tail of an earlier
    // reply, line noise) counts as no answer, so it never lands in a value field.
    QString number(char command) {
        const QString reply = value(command);
        return TextToNumber(reply) ? reply : QString();
    }
    // Whether a select reply is the echo of `index`. Any other reply belongs to another request: the line
    // is out of step. The echo shows that every earlier reply is in.
    bool selected(const QString& echo, int index) {
        if (echo.isEmpty()) return false; // the exchange has marked the line already
        if (TextToNumber(echo) != std::optional<double>(index)) {
            m_link.replyTakenByAnother();
            return false;
        }
        m_link.confirmInStep();
        return true;
    }
    bool inStep() const { return !m_failed && m_mark >= 0 && m_link.outOfStepCount() == m_mark; }

private:
    MeterLink& m_link;
    const MeterConnection& m_c;
    Start m_start;
    bool m_failed = false;
    qint64 m_mark = -1;
};

} // namespace

bool QueryDeviceInfo(MeterLink& link, const MeterConnection& c, DeviceInfo& out) {
    Requests r(link, c);
    out.factoryNumber = r.value('N');
    if (out.factoryNumber.isEmpty()) return false;
    out.diameter = r.number('7');
    if (out.diameter.isEmpty()) return false;
    out.address = r.number('8');
    if (out.address.isEmpty() || !r.inStep()) return false;
    QString* fields[] = {&out.factoryNumber, &out.diameter, &out.address};
    for (QString* f : fields)
        *f = ExtractField(*f, 1, u'.');
    return true;
}

bool QueryMeterIdentity(MeterLink& link, const MeterConnection& c, MeterIdentity& out) {
    Requests r(link, c);
    out.factoryNumber = ExtractField(r.value('N'), 1, u'.');
    out.diameter = ExtractField(r.number('7'), 1, u'.');
    return !out.factoryNumber.isEmpty() && !out.diameter.isEmpty() && r.inStep();
}

bool QueryCurrentValues(MeterLink& link, const MeterConnection& c, bool reverse, CurrentValues& out) {
    Requests r(link, c);
    out.V = r.number('1');
    if (out.V.isEmpty()) return false;
    if (reverse) {
        out.Vrev = r.number('0');
        if (out.Vrev.isEmpty()) return false;
    } else {
        out.Vrev = QStringLiteral("0");
    }
    const QString hours = r.number('3');
    if (hours.isEmpty()) return false;
    out.operatingTime = HoursToHoursMinutes(hours);
    out.Q = r.number('4');
    return !out.Q.isEmpty() && r.inStep();
}

ArchiveReply QueryArchiveRecord(MeterLink& link, const MeterConnection& c, const QDateTime& moment,
                                ArchiveRecord& out) {
    Requests r(link, c, Requests::SelectsFirst);
    // A select answered by anything but its hour (the reply of an earlier request, another hour) ends the
    // query: T, Q and q would read some other hour.
    if (!r.selected(r.ask(SelectRequest(c.DeviceNumber, ArchiveIndex(moment))), ArchiveIndex(moment)))
        return ArchiveReply::NoAnswer;
    out.operatingTime = r.value('T');
    if (out.operatingTime.isEmpty() || !r.inStep()) return ArchiveReply::NoAnswer;
    if (IsMissingArchiveValue(out.operatingTime)) return ArchiveReply::NoRecord;
    out.V = r.value('Q');
    if (out.V.isEmpty() || !r.inStep()) return ArchiveReply::NoAnswer;
    if (IsMissingArchiveValue(out.V)) return ArchiveReply::NoRecord;
    if (c.Reverse) {
        out.Vrev = r.number('q');
        if (out.Vrev.isEmpty()) return ArchiveReply::NoAnswer;
    } else {
        out.Vrev = QStringLiteral("0");
    }
    return r.inStep() ? ArchiveReply::Read : ArchiveReply::NoAnswer;
}
