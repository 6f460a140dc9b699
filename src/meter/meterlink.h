#pragma once

#include "linkwaits.h"
#include "meterconnection.h"
#include "serialports.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <QTcpSocket>
#include <atomic>
#include <functional>
#include <memory>

class Clock;
class MeterSink;

// Converts plain text character by character into request text ("ATH" gives "41 54 48").
QString TextToHexPairs(const QString& text);
// Removes every 0x01 and every space.
QString CleanReply(const QString& text);
// The bytes a request text stands for: fields split at single spaces, the first empty field ends the
// request, each field read as a hexadecimal number ("$" allowed), fields that do not convert skipped,
// the low 8 bits of each sent.
QByteArray RequestBytes(const QString& requestText);
// The dial characters of a phone number ("-" dropped); nothing when it holds anything else or no digit.
std::optional<QString> DialString(const QString& phone);
// The time-stamped protocol line of a message: time of day, ": " and the message.
QString ProtocolLineText(const Clock& clock, const QString& message);

// One byte stream to the meter line as the exchanges see it: the serial port or the TCP socket. A test
// may put a scripted line in the place of either (MeterLink::setLines) and deliver any bytes in any pieces
// on a clock of its own.
class MeterLine {
public:
    virtual ~MeterLine() = default;
    virtual bool isUp() = 0; // the port is open, the socket connected
    virtual qint64 bytesAvailable() = 0;
    virtual QByteArray peek(qint64 n) = 0;
    virtual QByteArray read(qint64 n) = 0;
    virtual void write(const QByteArray& bytes) = 0;
    // Waits up to `ms` for more bytes and returns true as soon as some came in. When none come it returns
    // only after `ms` have passed: the bounds of the exchanges rely on that.
    virtual bool waitForBytes(int ms) = 0;
    // Milliseconds since a fixed start on the clock the line's waits run by.
    virtual qint64 elapsed() = 0;
};

// The serial port and the TCP client of the meter commands, with the exchanges that run over them and the
// opening and closing of links. Only one link is open at a time. Every wait is bounded as the exchange
// rules say, but ends as soon as a complete reply (start byte and eight characters) is in, so a meter that
// answers promptly is read at the speed of the line. Every wait also ends once the stop flag is set, except
// those of a hang-up, which must still reach the modem. Lives on the thread of its engine: the port and
// the socket are used in their blocking forms there.
//
// What a flooding line sends is never kept: before each request the pending bytes are discarded, and no
// exchange reads or keeps more than a small window of bytes.
//
// The meter's replies carry nothing that names the request they answer, so the link keeps the line in
// step itself. An exchange that ends without a complete reply, bytes that come when no request is
// outstanding, or a reply the caller finds wrong (markOutOfStep) put the line out of step: before the next
// meter request the link waits until the line has been quiet for the whole reply wait of the exchange and
// drops whatever came, so a late reply can never be taken for the reply to a later request. Queries compare
// outOfStepCount() before and after their requests and refuse what they read while the line fell out of
// step.
class MeterLink {
public:
    struct Clocks {
        int readTimeout = 1000; // TCP: per read
        int dialSlot = 2000;    // modem: one look for "CONNECT"
        int dialSlots = 10;
        int modemGuard = 2000; // modem: silence before each hang-up command
        int modemReopenPause = 1000;
        int connectTimeout = 10000; // TCP connect
        // Sleep out every first wait even when the reply is in (only to compare speeds).
        bool fixedWaits = false;
    };

    // `stop` (may be null) is the engine's stop flag, set from any thread.
    MeterLink(const Clock& clock, MeterSink& sink, const std::atomic_bool* stop = nullptr);
    ~MeterLink();

    // Replaces the lines the exchanges use (nullptr: the real one). The opening and closing of links still
    // work on the real port and socket; tests call the exchanges directly.
    void setLines(MeterLine* serial, MeterLine* tcp);

    // The program folder holds dev/comN links that name the device of port COMN on this system.
    void setProgramFolder(const QString& folder) { m_programFolder = folder; }
    void setWaits(const LinkWaits& waits) { m_waits = waits.clamped(); }
    const LinkWaits& waits() const { return m_waits; }
    Clocks& clocks() { return m_clocks; }

    std::optional<QString> portDevice(const QString& portName) const {
        return ComPortDevice(m_programFolder, portName);
    }

    void SendHexSerial(const QString& requestText);
    void SendHexTcp(const QString& requestText);
    // A meter reply is the text after the start byte; without a start byte nothing counts as a reply, since
    // the bytes could come from anywhere. The modem's answers ("OK") have no start byte: `meterReply` false
    // takes every byte.
    QString SerialExchange(const QString& requestText, int firstWait, int repeatWait, bool meterReply = true);
    QString TcpExchange(const QString& requestText, int firstWait, int repeatWait);
    // The exchange the link kind calls for, with the link's wait pair: serial, then (as a separate pass)
    // TCP, so a record that claims both kinds gets the TCP reply.
    QString exchange(const MeterConnection& c, const QString& requestText);

    bool Connect(const MeterConnection& c);
    void Disconnect(const MeterConnection& c);
    bool WaitModemOk(const QString& requestText);
    // Whether a port can be opened; never probes while this link holds a port open.
    bool ProbePort(const QString& portName);

    // Counts every time the line was found out of step (see above); never goes down.
    qint64 outOfStepCount() const { return m_outOfStepCount; }
    // outOfStepCount() as it was when the last meter request went out, after the line was brought in step.
    qint64 outOfStepCountAtLastRequest() const { return m_countAtRequest; }
    // The caller found a reply that cannot belong to its request (a select echo of another hour).
    void markOutOfStep();
    // Brings the line of `c` in step before a meter request. True when a reply that timed out has not come
    // since (and the line has not been silent for several reply waits, after which it is taken to be lost):
    // until a select echo confirms the line (confirmInStep), the next reply may be that old one.
    bool prepareRequest(const MeterConnection& c);
    void confirmInStep() { m_owed = 0; }
    // The reply taken was not the one to the last request (a select echo of another hour): it paid for one
    // owed from before, if any, and the reply to the last request is still to come.
    void replyTakenByAnother();
    // Bytes that came from the line since the link was made, those thrown away included: a line that gave
    // none over several requests has gone dead.
    qint64 bytesReceived() const { return m_bytesReceived; }
    // Whether the line of this link is still there: the socket connected, the port open.
    bool lineUp(const MeterConnection& c);

    bool serialOpen() const { return m_serial.isOpen(); }
    bool tcpConnected() const { return m_tcp.state() == QAbstractSocket::ConnectedState; }

private:
    bool openSerial(const QString& portName);
    void closeSerial();
    bool stopping() const { return m_stop && m_stop->load() && !m_hangingUp; }
    void log(const QString& message);
    // Throws away what the line holds (a late reply, a flood) so it cannot pass for the next reply.
    void discardPending(MeterLine& line);
    // Before a meter request: bytes waiting now came unasked and put the line out of step; a line out of
    // step is waited on until it has been quiet for `quietMs` (bounded, so a line that never falls silent
    // cannot hold the link).
    void syncBeforeRequest(MeterLine& line, int quietMs);
    // Drops what the line holds and counts the replies among it against those owed; `fresh`: the bytes came
    // while the link watched.
    void dropOwed(MeterLine& line, bool fresh);
    // An exchange ended without its reply.
    void noReply(MeterLine& line);
    // Reads up to `n` bytes and counts them.
    QByteArray take(MeterLine& line, qint64 n);
    int serialReplyWait(int firstWait, int repeatWait) const { return firstWait + 10 * repeatWait; }
    int tcpReplyWait(int firstWait) const { return firstWait + m_clocks.readTimeout; }
    // Sleeps up to `ms` and ends early once `done` says so or the stop flag is set.
    void waitLine(MeterLine& line, int ms, const std::function<bool()>& done);
    void waitSerial(int ms, const std::function<bool()>& done) { waitLine(*m_serialLine, ms, done); }
    void waitTcp(int ms, const std::function<bool()>& done) { waitLine(*m_tcpLine, ms, done); }
    bool serialDataWaiting();
    QByteArray serialPending();
    bool readTcpExact(qsizetype n, QByteArray& out);
    bool dial(const MeterConnection& c);

    const Clock& m_clock;
    MeterSink& m_sink;
    const std::atomic_bool* m_stop = nullptr;
    bool m_hangingUp = false;
    bool m_outOfStep = false;
    int m_owed = 0; // replies the meter may still send to requests that timed out
    qint64 m_dropped = 0;
    qint64 m_lastActivity = 0; // on the clock of the line: the last byte that came while waiting for quiet,
                               // or the last exchange that ended without its reply
    qint64 m_outOfStepCount = 0;
    qint64 m_countAtRequest = 0;
    qint64 m_bytesReceived = 0;
    QString m_programFolder;
    LinkWaits m_waits;
    Clocks m_clocks;
    QSerialPort m_serial;
    QTcpSocket m_tcp;
    std::unique_ptr<MeterLine> m_realSerialLine, m_realTcpLine;
    MeterLine* m_serialLine = nullptr;
    MeterLine* m_tcpLine = nullptr;
};
