/*
 * Turns request bytes into simulated meter replies and releases them through a queue of
 * timestamped bytes. In modem mode the input goes to a command parser until a dial or resume
 * command switches it to data mode, where it reaches the frame parser as it does without a modem.
 * Each answered request builds a reply, applies the configured faults and adds to a request count
 * that later silences or drops the line. Timestamps come from one monotonic clock, and a drop
 * waits until the queue is empty. The owner's reset clears connection state, while selected
 * archive indexes stay in the shared meter list.
 */
#include "meterline.h"

#include <QDateTime>
#include <cstdio>

namespace {
void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
} // namespace

// The meter list is held by reference, so it must outlive this object, and selections are written
// back into it; the other settings are copied.
MeterLine::MeterLine(QList<SimMeter>& meters, const QSet<QString>& missing, const SimFaults& faults,
                     const SimModem& modem, std::function<void(const QByteArray&)> write,
                     std::function<void()> drop, QObject* parent)
    : QObject(parent), m_meters(meters), m_missing(missing), m_faults(faults), m_modem(modem),
      m_write(std::move(write)), m_drop(std::move(drop)) {
    m_clock.start();
    m_outTimer.setTimerType(Qt::PreciseTimer);
    m_outTimer.setInterval(1);
    connect(&m_outTimer, &QTimer::timeout, this, &MeterLine::flushDue);
    m_escapeTimer.setSingleShot(true);
    connect(&m_escapeTimer, &QTimer::timeout, this, [this] {
        // The state is checked again because a reset may have cleared the count while the timer
        // was running.
        if (m_plus == 3 && m_dataMode) {
            m_dataMode = false;
            m_plus = 0;
            say(QStringLiteral("modem escape -> OK"));
            modemSend("\r\nOK\r\n");
        }
    });
}

void MeterLine::reset() {
    m_frame.clear();
    m_requests = 0;
    m_dropPending = false;
    m_out.clear();
    m_outTimer.stop();
    m_dataMode = false;
    m_commandLine.clear();
    m_plus = 0;
}

// Months have a fixed 31 days of 24 hours, 744 slots, so short months leave gaps. March 15, hour 6
// gives 2 * 744 + 14 * 24 + 6 = 1830.
int MeterLine::archiveIndex(int month, int day, int hour) {
    return (month - 1) * 744 + (day - 1) * 24 + hour;
}

QString MeterLine::archiveText(const SimMeter& m, char command, int index, bool missing) {
    if (missing) return QStringLiteral("0.00");
    switch (command) {
    case 'T':
        return QString::number(1000 + index, 'f', 2);
    case 'Q':
        return QString::number(100.0 * m.device + index * 1.25, 'f', 2);
    case 'q':
        return QString::number(index * 0.05, 'f', 2);
    }
    return {};
}

// Inverts archiveIndex: 1830 becomes "03-15-06". An entry holding only an unpadded hour, such as
// "6", marks that hour missing on every day.
bool MeterLine::isMissing(int index) const {
    const int hour = index % 24;
    const int month = index / 744 + 1;
    const int day = (index % 744) / 24 + 1;
    return m_missing.contains(QString::number(hour)) ||
           m_missing.contains(QStringLiteral("%1-%2-%3")
                                  .arg(month, 2, 10, QLatin1Char('0'))
                                  .arg(day, 2, 10, QLatin1Char('0'))
                                  .arg(hour, 2, 10, QLatin1Char('0')));
}

void MeterLine::received(const QByteArray& bytes) {
    const qint64 now = m_clock.nsecsElapsed();
    if (!m_modem.enabled) {
        meterBytes(bytes);
        return;
    }
    if (m_dataMode) {
        // "+++" counts as an escape only with silence before and after it.
        for (char c : bytes) {
            // Only the first plus needs the silence before it. Bytes of one chunk share an arrival
            // time, so "+++" counts whether it comes whole or in parts.
            if (c == '+' && (m_plus > 0 || now - m_lastRxNs >= qint64(m_modem.guardMs) * 1000000)) {
                ++m_plus;
            } else {
                m_plus = 0;
            }
        }
        m_lastRxNs = now;
        // Exactly three pluses start the trailing guard time; a fourth, or any other later byte,
        // cancels it.
        if (m_plus == 3)
            m_escapeTimer.start(m_modem.guardMs);
        else
            m_escapeTimer.stop();
        meterBytes(bytes);
        return;
    }
    m_lastRxNs = now;
    for (char c : bytes) {
        if (c == '\r') {
            modemCommand(m_commandLine.trimmed().toUpper());
            m_commandLine.clear();
        } else if (c != '\n') {
            m_commandLine.append(c);
        }
    }
}

void MeterLine::modemCommand(const QByteArray& line) {
    if (!line.startsWith("AT")) return;
    say(QStringLiteral("modem %1").arg(QString::fromLatin1(line)));
    if (line.startsWith("ATD")) {
        if (m_modem.silent) return;
        // A dial starts a fresh request count, whereas ATO resumes data mode and keeps it.
        QTimer::singleShot(m_modem.connectDelayMs, this, [this] {
            m_dataMode = true;
            m_requests = 0;
            modemSend("\r\nCONNECT 9600\r\n");
        });
        return;
    }
    if (line.startsWith("ATO")) {
        m_dataMode = true;
        modemSend("\r\nCONNECT 9600\r\n");
        return;
    }
    modemSend("\r\nOK\r\n");
}

// Input accumulates across calls, so a frame may arrive in fragments and one call may answer
// several.
void MeterLine::meterBytes(const QByteArray& bytes) {
    if (m_dropPending) return;
    m_frame += bytes;
    for (;;) {
        // Resynchronise on an address byte.
        qsizetype start = 0;
        while (start < m_frame.size() && (quint8(m_frame[start]) < 0x7F || quint8(m_frame[start]) > 0x9E))
            ++start;
        m_frame.remove(0, start);
        if (m_frame.size() < 2) return;
        const quint8 op = quint8(m_frame[1]);
        if (op != 0xFA && op != 0xF5) {
            // Only one byte is discarded, since the next may itself be the address of a valid
            // frame.
            m_frame.remove(0, 1);
            continue;
        }
        // A 0xFA read is address, opcode and command; a 0xF5 select carries four decimal digits
        // instead. Bytes 80 F5 "1830" select index 1830 on device 1.
        const int need = op == 0xFA ? 3 : 6;
        if (m_frame.size() < need) return;
        const QByteArray request = m_frame.left(need);
        m_frame.remove(0, need);
        const int device = quint8(request[0]) - 0x7F;
        SimMeter* meter = nullptr;
        for (SimMeter& m : m_meters)
            if (m.device == device) meter = &m;
        if (!meter) {
            say(QStringLiteral("dev %1 absent, no answer").arg(device));
            continue;
        }
        // Unanswered requests are not counted, so with a limit of 2 the third and later ones stay
        // silent until a reset or new dial zeroes the count.
        if (m_faults.silentAfter > 0 && m_requests >= m_faults.silentAfter) {
            say(QStringLiteral("dev %1 silent, no answer").arg(device));
            continue;
        }
        if (op == 0xFA) {
            answer(*meter, request, request[2]);
        } else {
            bool ok = false;
            const int index = request.mid(2, 4).toInt(&ok);
            if (ok) select(*meter, request, index);
        }
    }
}

void MeterLine::answer(SimMeter& m, const QByteArray& request, char command) {
    QString value;
    const int idx = m.selectedIndex;
    switch (command) {
    case 'N':
        value = m.serial;
        break;
    case '7':
        value = QString::number(m.diameter) + QStringLiteral(".0");
        break;
    case '8':
        value = QString::number(m.address) + QStringLiteral(".0");
        break;
    case '1':
        value = QString::number(100.0 * m.device + 0.5, 'f', 2);
        break;
    case '0':
        value = QStringLiteral("0.25");
        break;
    case '3':
        value = QStringLiteral("1234.75");
        break;
    case '4':
        value = QStringLiteral("3.125");
        break;
    case 'T':
    case 'Q':
    case 'q':
        // Archive reads use the index left by the last select, or the meter's initial one.
        value = archiveText(m, command, idx, isMissing(idx));
        break;
    default:
        say(QStringLiteral("dev %1 cmd %2 unknown, no answer").arg(m.device).arg(QChar::fromLatin1(command)));
        return;
    }
    say(QStringLiteral("dev %1 cmd %2 -> %3").arg(m.device).arg(QChar::fromLatin1(command)).arg(value));
    sendReply(request, value, QString(QChar::fromLatin1(command)));
}

void MeterLine::select(SimMeter& m, const QByteArray& request, int index) {
    m.selectedIndex = index;
    say(QStringLiteral("dev %1 select %2").arg(m.device).arg(index));
    sendReply(request, QString::number(index), QStringLiteral("F5"));
}

void MeterLine::sendReply(const QByteArray& request, const QString& value, const QString& command) {
    // Ten bit times per byte: 9600 baud gives 1041666 ns.
    const qint64 byteNs = m_faults.baud > 0 ? 10'000'000'000LL / m_faults.baud : 0;
    // The request itself takes its time on a paced line before the meter can answer.
    qint64 at = m_clock.nsecsElapsed() + byteNs * request.size() +
                qint64(m_faults.delayMs + m_faults.lateMs.value(command)) * 1000000;
    QByteArray reply;
    if (m_faults.echo) reply += request;
    for (int i = 0; i < m_faults.garbage; ++i)
        reply += char('x' + i % 3);
    if (!m_faults.noStart) reply += '\x01';
    // Values are padded or cut to eight characters, so "0.25" gets four leading spaces.
    reply += value.rightJustified(8, u' ', true).toLatin1();

    const int pieces = qBound(1, m_faults.splitPieces, int(reply.size()));
    // Rounding up may yield fewer pieces than requested: 9 bytes in 4 pieces gives 3 of 3 bytes.
    const qsizetype per = (reply.size() + pieces - 1) / pieces;
    for (qsizetype off = 0; off < reply.size(); off += per) {
        schedule(reply.mid(off, per), at, byteNs);
        // The gap counts from the last queued byte; if scheduling already flushed everything, the
        // planned time stands.
        at = m_out.isEmpty() ? at : m_out.last().first;
        at += qint64(m_faults.splitGapMs) * 1000000;
    }
    countRequest();
}

void MeterLine::countRequest() {
    ++m_requests;
    // The line drops once this answer is out; nothing after it is answered.
    if (m_faults.dropAfter > 0 && m_requests >= m_faults.dropAfter) {
        m_dropPending = true;
        // With an empty queue no later flush is due to trigger the drop, so it happens here.
        if (m_out.isEmpty()) dropNow();
    }
}

void MeterLine::dropNow() {
    m_dropPending = false;
    say(QStringLiteral("dropping the connection"));
    if (m_modem.enabled && m_dataMode) {
        m_dataMode = false;
        // Written directly because the queue is already empty, and before the callback closes the
        // connection.
        m_write("\r\nNO CARRIER\r\n");
    }
    m_drop();
}

void MeterLine::schedule(const QByteArray& bytes, qint64 notBeforeNs, qint64 gapNs) {
    // Starting no earlier than the last queued byte keeps times in order, which lets flushDue stop
    // at the first byte not yet due.
    qint64 at = qMax(notBeforeNs, m_out.isEmpty() ? qint64(0) : m_out.last().first + gapNs);
    for (char c : bytes) {
        m_out.append({at, c});
        at += gapNs;
    }
    if (!m_outTimer.isActive()) m_outTimer.start();
    flushDue();
}

void MeterLine::flushDue() {
    const qint64 now = m_clock.nsecsElapsed();
    QByteArray due;
    qsizetype n = 0;
    while (n < m_out.size() && m_out[n].first <= now)
        due += m_out[n++].second;
    // Bytes leave the queue before the write callback runs, so a nested call cannot send them
    // twice.
    m_out.remove(0, n);
    if (!due.isEmpty()) m_write(due);
    if (m_out.isEmpty()) {
        m_outTimer.stop();
        if (m_dropPending) dropNow();
    }
}
