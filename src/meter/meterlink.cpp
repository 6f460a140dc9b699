#include "meterlink.h"

#include "clock.h"
#include "metersink.h"
#include "textutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QThread>

namespace {

// While waiting, look at the line (and the stop flag) at least this often.
constexpr int kSlice = 20;
constexpr int kReplyBufferLimit = 255;
constexpr char kStart = '\x01';
// A reply is nine bytes: no exchange looks at more than this window of what the line holds, and the port
// and the socket buffer no more than kLineBuffer, so a flooding line costs no memory.
constexpr qint64 kWindow = 512;
constexpr qint64 kLineBuffer = 4096;
// Discarding pending bytes stops after this much, so a line that never falls silent cannot hold it.
constexpr qint64 kDiscardLimit = 16 * kLineBuffer;
// Waiting for a line out of step to fall quiet ends after this many reply waits in any case.
constexpr int kResyncRounds = 4;
// A line out of step that has brought nothing for this many reply waits owes no reply any more.
constexpr int kOwedRounds = 4;

QByteArray singleByteText(const QString& text) {
    QStringEncoder enc("windows-1251");
    if (enc.isValid()) {
        QByteArray b = enc.encode(text);
        if (!enc.hasError()) return b;
    }
    return text.toLatin1();
}

// A serial reply is complete once a start byte and eight characters after it are in.
bool serialReplyComplete(const QByteArray& text) {
    const qsizetype start = text.indexOf(kStart);
    return start >= 0 && text.size() - (start + 1) >= 8;
}

// A TCP reply is complete once a start byte among the first ten bytes has eight bytes after it.
bool tcpReplyComplete(const QByteArray& buffered) {
    const qsizetype start = buffered.indexOf(kStart);
    return start >= 0 && start < 10 && buffered.size() - (start + 1) >= 8;
}

bool containsConnectLine(const QByteArray& text) {
    const qsizetype at = text.indexOf("CONNECT");
    if (at < 0) return false;
    // The rest of the line ("CONNECT 9600") is taken too, so it does not linger as a reply to the meter.
    const qsizetype end = text.indexOf('\r', at);
    const qsizetype lf = text.indexOf('\n', at);
    return end >= 0 || lf >= 0;
}

} // namespace

QString TextToHexPairs(const QString& text) {
    const QByteArray bytes = singleByteText(text);
    QStringList pairs;
    pairs.reserve(bytes.size());
    for (char b : bytes)
        pairs.append(QStringLiteral("%1").arg(quint8(b), 2, 16, QLatin1Char('0')).toUpper());
    return pairs.join(u' ');
}

QString CleanReply(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar ch : text)
        if (ch != QChar(0x01) && ch != u' ') out.append(ch);
    return out;
}

QByteArray RequestBytes(const QString& requestText) {
    const QByteArray text = singleByteText(requestText);
    QByteArray out;
    const bool single = !text.contains(' ');
    for (int n = 1;; ++n) {
        const QByteArrayView field = extractField(text, n, ' ');
        if (field.isEmpty()) break;
        QByteArray digits = field.toByteArray();
        if (digits.contains('$')) {
            if (!digits.startsWith('$'))
                digits.clear();
            else
                digits.remove(0, 1);
        }
        bool ok = !digits.isEmpty() && digits.size() <= 8;
        for (char c : digits)
            ok = ok && std::isxdigit(quint8(c));
        if (ok) out.append(char(digits.toUInt(&ok, 16) & 0xFF));
        if (single) break;
    }
    return out;
}

QString ProtocolLineText(const Clock& clock, const QString& message) {
    return clock.now().time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(": ") + message;
}

std::optional<QString> DialString(const QString& phone) {
    QString out;
    bool digit = false;
    for (QChar ch : phone) {
        if (ch == u'-') continue;
        const char c = ch.unicode() < 128 ? char(ch.unicode()) : '\0';
        if (c >= '0' && c <= '9')
            digit = true;
        else if (!c || !QByteArrayView("+*#,WPTwpt").contains(c))
            return std::nullopt;
        out.append(ch);
    }
    if (!digit) return std::nullopt;
    return out;
}

namespace {

// The real lines: a serial port or a TCP socket on the wall clock.
template <typename Device> class DeviceLine : public MeterLine {
public:
    explicit DeviceLine(Device& device) : m_device(device) { m_clock.start(); }
    bool isUp() override {
        if constexpr (std::is_base_of_v<QAbstractSocket, Device>)
            return m_device.state() == QAbstractSocket::ConnectedState;
        else
            return m_device.isOpen();
    }
    qint64 bytesAvailable() override { return m_device.bytesAvailable(); }
    QByteArray peek(qint64 n) override { return m_device.peek(n); }
    QByteArray read(qint64 n) override { return m_device.read(n); }
    void write(const QByteArray& bytes) override {
        m_device.write(bytes);
        m_device.flush();
    }
    bool waitForBytes(int ms) override {
        QElapsedTimer t;
        t.start();
        if (isUp() && m_device.waitForReadyRead(ms)) return true;
        // A closed or failed device returns at once; sleep out the rest so the bound still holds.
        if (t.elapsed() < ms) QThread::msleep(ulong(ms - t.elapsed()));
        return false;
    }
    qint64 elapsed() override { return m_clock.elapsed(); }

private:
    Device& m_device;
    QElapsedTimer m_clock;
};

} // namespace

MeterLink::MeterLink(const Clock& clock, MeterSink& sink, const std::atomic_bool* stop)
    : m_clock(clock), m_sink(sink), m_stop(stop),
      m_realSerialLine(std::make_unique<DeviceLine<QSerialPort>>(m_serial)),
      m_realTcpLine(std::make_unique<DeviceLine<QTcpSocket>>(m_tcp)), m_serialLine(m_realSerialLine.get()),
      m_tcpLine(m_realTcpLine.get()) {
    m_serial.setReadBufferSize(kLineBuffer);
    m_tcp.setReadBufferSize(kLineBuffer);
}

MeterLink::~MeterLink() = default;

void MeterLink::setLines(MeterLine* serial, MeterLine* tcp) {
    m_serialLine = serial ? serial : m_realSerialLine.get();
    m_tcpLine = tcp ? tcp : m_realTcpLine.get();
}

void MeterLink::log(const QString& message) {
    m_sink.protocolLine(ProtocolLineText(m_clock, message));
}

bool MeterLink::openSerial(const QString& portName) {
    const auto device = portDevice(portName);
    if (!device) return false;
    if (m_serial.isOpen()) {
        if (m_serial.portName() == *device) return true;
        m_serial.close();
    }
    m_serial.setPortName(*device);
    if (!m_serial.open(QIODevice::ReadWrite)) return false;
    m_serial.setBaudRate(QSerialPort::Baud9600);
    m_serial.setDataBits(QSerialPort::Data8);
    m_serial.setParity(QSerialPort::NoParity);
    m_serial.setStopBits(QSerialPort::OneStop);
    m_serial.setFlowControl(QSerialPort::NoFlowControl);
    return m_serial.isOpen();
}

void MeterLink::closeSerial() {
    if (m_serial.isOpen()) m_serial.close();
}

void MeterLink::waitLine(MeterLine& line, int ms, const std::function<bool()>& done) {
    const qint64 start = line.elapsed();
    for (;;) {
        if ((done && done()) || stopping()) return;
        const qint64 rest = ms - (line.elapsed() - start);
        if (rest <= 0) return;
        line.waitForBytes(int(qMin<qint64>(rest, kSlice)));
    }
}

QByteArray MeterLink::take(MeterLine& line, qint64 n) {
    QByteArray bytes = line.read(n);
    m_bytesReceived += bytes.size();
    return bytes;
}

void MeterLink::discardPending(MeterLine& line) {
    if (!line.isUp()) return;
    line.waitForBytes(0); // takes in what the system already holds for us
    qint64 discarded = 0;
    while (line.bytesAvailable() > 0 && discarded < kDiscardLimit)
        discarded += take(line, qMin(line.bytesAvailable(), kWindow)).size();
}

void MeterLink::markOutOfStep() {
    m_outOfStep = true;
    ++m_outOfStepCount;
}

void MeterLink::dropOwed(MeterLine& line, bool fresh) {
    const QByteArray bytes = take(line, qMin(line.bytesAvailable(), kWindow));
    m_dropped += bytes.size();
    if (fresh) m_lastActivity = line.elapsed();
    // The meter answers in order: each start byte is one reply it owed.
    m_owed = qMax(0, m_owed - int(bytes.count(kStart)));
}

void MeterLink::syncBeforeRequest(MeterLine& line, int quietMs) {
    if (!line.isUp()) return;
    line.waitForBytes(0);
    m_dropped = 0;
    // Bytes that came while no request was outstanding: a late reply, or the reply to a request whose place
    // a late reply took.
    if (line.bytesAvailable() > 0) {
        markOutOfStep();
        while (line.bytesAvailable() > 0 && m_dropped < kDiscardLimit)
            dropOwed(line, false);
    }
    if (!m_outOfStep) return;
    const qint64 start = line.elapsed();
    qint64 quietSince = start;
    for (;;) {
        if (stopping() || !line.isUp()) return;
        if (line.bytesAvailable() > 0) {
            dropOwed(line, true);
            quietSince = line.elapsed();
        }
        const qint64 now = line.elapsed();
        const qint64 rest = quietMs - (now - quietSince);
        if (rest <= 0) {
            m_outOfStep = false;
            // A reply owed for this long has not been late: the meter never sent it.
            if (m_owed > 0 && now - m_lastActivity >= kOwedRounds * qint64(quietMs)) m_owed = 0;
            return;
        }
        // A line that never falls quiet stays out of step; the request goes out all the same.
        if (now - start >= kResyncRounds * qint64(quietMs) || m_dropped >= kDiscardLimit) return;
        line.waitForBytes(int(qMin<qint64>(rest, kSlice)));
    }
}

void MeterLink::replyTakenByAnother() {
    markOutOfStep();
    m_owed = qMax(0, m_owed - 1) + 1;
}

void MeterLink::noReply(MeterLine& line) {
    markOutOfStep();
    ++m_owed;
    m_lastActivity = line.elapsed();
}

bool MeterLink::serialDataWaiting() {
    MeterLine& line = *m_serialLine;
    if (!line.isUp()) return false;
    if (line.bytesAvailable() > 0) return true;
    line.waitForBytes(0);
    return line.bytesAvailable() > 0;
}

QByteArray MeterLink::serialPending() {
    MeterLine& line = *m_serialLine;
    return line.isUp() ? line.peek(qMin(line.bytesAvailable(), kWindow)) : QByteArray();
}

void MeterLink::SendHexSerial(const QString& requestText) {
    if (!m_serialLine->isUp()) return;
    discardPending(*m_serialLine);
    m_serialLine->write(RequestBytes(requestText));
}

void MeterLink::SendHexTcp(const QString& requestText) {
    if (!m_tcpLine->isUp()) return;
    discardPending(*m_tcpLine);
    m_tcpLine->write(RequestBytes(requestText));
}

QString MeterLink::SerialExchange(const QString& requestText, int firstWait, int repeatWait,
                                  bool meterReply) {
    if (stopping()) return {};
    if (meterReply) {
        syncBeforeRequest(*m_serialLine, serialReplyWait(firstWait, repeatWait));
        if (stopping()) return {};
        m_countAtRequest = m_outOfStepCount;
    }
    QByteArray reply;
    SendHexSerial(requestText);
    const auto complete = [&] { return serialReplyComplete(reply + serialPending()); };
    waitSerial(firstWait, m_clocks.fixedWaits ? std::function<bool()>() : complete);
    for (int pass = 0; pass < 10 && !stopping(); ++pass) {
        if (serialDataWaiting()) {
            reply += take(*m_serialLine, qMin(m_serialLine->bytesAvailable(), kWindow));
            if (reply.size() > kReplyBufferLimit) reply.truncate(kReplyBufferLimit);
            const qsizetype start = reply.indexOf(kStart);
            const qsizetype after = start < 0 ? 0 : start + 1;
            if ((start >= 0 || !meterReply) && reply.size() - after >= 8) {
                // Bytes after the reply came unasked: the reply taken may be a late one.
                if (meterReply && reply.size() - after > 8) markOutOfStep();
                reply = reply.mid(after, 8);
                return CleanReply(QString::fromLatin1(reply));
            }
        } else {
            waitSerial(repeatWait, complete);
        }
    }
    if (meterReply) {
        // The rest of this reply, or the whole of it, may still come: the line is out of step.
        noReply(*m_serialLine);
        // A reply cut short keeps what came after its start byte; bytes with no start byte are no reply.
        const qsizetype start = reply.indexOf(kStart);
        reply = start < 0 ? QByteArray() : reply.mid(start + 1);
    }
    return CleanReply(QString::fromLatin1(reply));
}

bool MeterLink::readTcpExact(qsizetype n, QByteArray& out) {
    MeterLine& line = *m_tcpLine;
    const qint64 start = line.elapsed();
    while (line.bytesAvailable() < n) {
        if (!line.isUp()) return false;
        const qint64 rest = m_clocks.readTimeout - (line.elapsed() - start);
        if (rest <= 0 || stopping()) return false;
        line.waitForBytes(int(qMin<qint64>(rest, kSlice)));
    }
    out = take(line, n);
    return true;
}

QString MeterLink::TcpExchange(const QString& requestText, int firstWait, int /*repeatWait*/) {
    if (!m_tcpLine->isUp() || stopping()) return {};
    MeterLine& line = *m_tcpLine;
    syncBeforeRequest(line, tcpReplyWait(firstWait));
    if (!line.isUp() || stopping()) return {};
    m_countAtRequest = m_outOfStepCount;
    // Whatever ends this exchange without a complete reply leaves the line out of step.
    auto unanswered = qScopeGuard([this, &line] { noReply(line); });
    SendHexTcp(requestText);
    if (m_clocks.fixedWaits)
        waitTcp(firstWait, {});
    else
        waitTcp(firstWait, [&] { return tcpReplyComplete(line.peek(qMin(line.bytesAvailable(), kWindow))); });
    QByteArray b;
    bool started = false;
    for (int i = 0; i < 10 && !started; ++i) {
        if (!readTcpExact(1, b)) return {};
        started = b[0] == kStart;
    }
    // Ten bytes without a start byte: whatever follows is no reply (it is discarded before the next one).
    if (!started) return {};
    QByteArray text;
    if (!readTcpExact(8, text)) return {};
    unanswered.dismiss();
    return CleanReply(QString::fromLatin1(text));
}

QString MeterLink::exchange(const MeterConnection& c, const QString& requestText) {
    const WaitPair w = ChannelWaits(c, m_waits);
    QString reply;
    if (c.IsSerial) reply = SerialExchange(requestText, w.first, w.repeat);
    if (c.IsTcp) reply = TcpExchange(requestText, w.first, w.repeat);
    return reply;
}

bool MeterLink::dial(const MeterConnection& c) {
    log(QStringLiteral("Установка модемного соединения (тел.") + c.Phone + u')');
    const auto number = DialString(c.Phone);
    if (!number) {
        // A number with anything but dial characters never reaches the modem: it could carry commands.
        log(QStringLiteral("Номер телефона содержит недопустимые символы, набор не выполнен"));
        return false;
    }
    SendHexSerial(TextToHexPairs(QStringLiteral("ATDT") + *number) + QStringLiteral(" 0D"));
    QByteArray collected;
    for (int slot = 0; slot < m_clocks.dialSlots; ++slot) {
        waitSerial(m_clocks.dialSlot, [&] { return containsConnectLine(collected + serialPending()); });
        if (m_serialLine->isUp())
            collected += take(*m_serialLine, qMin(m_serialLine->bytesAvailable(), kWindow));
        if (collected.contains("CONNECT")) return true;
        collected = collected.right(16); // enough to find "CONNECT" cut in two
        if (stopping()) {
            // Any character ends a dial in progress; the port is closed after this.
            m_serialLine->write(QByteArray("\r"));
            return false;
        }
    }
    return false;
}

bool MeterLink::Connect(const MeterConnection& c) {
    log(QStringLiteral("Установка соединения"));
    log(QStringLiteral("Параметры соединения: ") + DescribeConnection(c));
    bool result = false;
    if (c.IsSerial) {
        // An open failure is the component's error: the step ends without its own lines.
        if (openSerial(c.ComPort)) {
            result = m_serial.isOpen();
            log(QStringLiteral("Связь с портом ") + c.ComPort +
                (result ? QStringLiteral(" установлена") : QStringLiteral(" не установлена")));
            if (result && c.ViaModem) {
                if (dial(c)) {
                    log(QStringLiteral("Модемное соединение установлено"));
                } else {
                    log(QStringLiteral("Модемное соединение не установлено"));
                    result = false;
                    closeSerial();
                }
            }
        }
    }
    if (c.IsTcp) {
        m_tcp.abort();
        m_tcp.connectToHost(c.IpAddress, quint16(c.TcpPort), QIODevice::ReadWrite,
                            QAbstractSocket::IPv4Protocol);
        // Waits in slices, so Stop abandons a connect that hangs.
        QElapsedTimer t;
        t.start();
        while (m_tcp.state() != QAbstractSocket::ConnectedState &&
               m_tcp.state() != QAbstractSocket::UnconnectedState && !stopping() &&
               t.elapsed() < m_clocks.connectTimeout)
            m_tcp.waitForConnected(int(qMin<qint64>(kSlice * 5, m_clocks.connectTimeout - t.elapsed())));
        result = m_tcp.state() == QAbstractSocket::ConnectedState;
        // A new connection owes no reply.
        m_outOfStep = false;
        m_owed = 0;
        if (result)
            m_tcp.setSocketOption(QAbstractSocket::LowDelayOption, 1); // requests are a few bytes
        else
            m_tcp.abort();
    }
    if (c.IsSerial) {
        if (c.ViaModem)
            log(result ? QStringLiteral("Связь через COM порт с использованием модема установлена")
                       : QStringLiteral("Связь через COM порт с использованием модема не установлена"));
        else
            log(result ? QStringLiteral("Связь через COM порт установлена")
                       : QStringLiteral("Связь через COM порт не установлена"));
    }
    if (c.IsTcp)
        log(QStringLiteral("Связь с сервером ") + c.IpAddress +
            (result ? QStringLiteral(" установлена") : QStringLiteral(" не установлена")));
    return result;
}

bool MeterLink::WaitModemOk(const QString& requestText) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The pause is the modem's guard time: "+++" counts as an escape only after silence.
        waitSerial(m_clocks.modemGuard, {});
        if (SerialExchange(requestText, m_waits.modem1, m_waits.modem2, false).contains(QStringLiteral("OK")))
            return true;
    }
    return false;
}

void MeterLink::Disconnect(const MeterConnection& c) {
    // A hang-up runs to its end even after Stop: a modem left off-hook keeps the line (and the bill) open.
    m_hangingUp = true;
    const auto done = qScopeGuard([this] { m_hangingUp = false; });
    log(QStringLiteral("Разрыв связи"));
    if (c.IsTcp) {
        m_tcp.disconnectFromHost();
        if (m_tcp.state() != QAbstractSocket::UnconnectedState)
            m_tcp.waitForDisconnected(m_clocks.readTimeout);
        m_tcp.abort();
        m_tcp.close();
        log(QStringLiteral("Связь с сервером разорвана"));
        return;
    }
    if (c.ViaModem) {
        if (!m_serial.isOpen() && !c.ComPort.isEmpty()) {
            openSerial(c.ComPort);
            waitSerial(m_clocks.modemReopenPause, {});
        }
        if (m_serial.isOpen()) {
            if (WaitModemOk(QStringLiteral("2B 2B 2B"))) {
                if (WaitModemOk(QStringLiteral("41 54 48 0D")))
                    log(QStringLiteral("Связь с модемом разорвана"));
                else
                    log(QStringLiteral("Модем не отвечает на команду перехода в режим ожидания"));
            } else {
                log(QStringLiteral("Модем не отвечает на команду выхода из режима передачи"));
            }
        }
    }
    closeSerial();
    log(QStringLiteral("Связь с COM-портом разорвана"));
}

bool MeterLink::prepareRequest(const MeterConnection& c) {
    const WaitPair w = ChannelWaits(c, m_waits);
    MeterLine* line = c.IsTcp ? m_tcpLine : c.IsSerial ? m_serialLine : nullptr;
    if (!line) return false;
    const int quietMs = c.IsTcp ? tcpReplyWait(w.first) : serialReplyWait(w.first, w.repeat);
    syncBeforeRequest(*line, quietMs);
    return m_owed > 0;
}

bool MeterLink::lineUp(const MeterConnection& c) {
    if (c.IsTcp) return m_tcpLine->isUp();
    return c.IsSerial && m_serialLine->isUp();
}

bool MeterLink::ProbePort(const QString& portName) {
    if (m_serial.isOpen()) return false; // never probe the port of a running command
    return ProbeComPort(m_programFolder, portName);
}
