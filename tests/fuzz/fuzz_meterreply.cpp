// The reply handling of both exchanges and of the queries built on them, fed by a scripted line that
// delivers arbitrary bytes in arbitrary pieces at arbitrary moments, on a clock of its own (so a fuzz run
// is not slowed down by the waits, and the bounds of the exchanges can be checked exactly).
//
// Input: byte 0 chooses serial or TCP and the sequence of requests, byte 1 the waits; then pieces, each
// a gap byte (0..254: the piece arrives gap * 8 ms after the one before; 255: the line goes down), a
// length byte (low 5 bits) and that many bytes.
#include "clock.h"
#include "fuzzsupport.h"
#include "meterlink.h"
#include "meterqueries.h"
#include "metersink.h"

#include <QQueue>

namespace {

class ScriptedLine : public MeterLine {
public:
    struct Piece {
        qint64 at;
        QByteArray bytes;
    };
    QQueue<Piece> pieces;
    qint64 downAt = -1;
    qint64 now = 0;
    QByteArray buffer;
    qint64 written = 0;

    bool isUp() override { return downAt < 0 || now < downAt; }
    qint64 bytesAvailable() override { return buffer.size(); }
    QByteArray peek(qint64 n) override { return buffer.left(n); }
    QByteArray read(qint64 n) override {
        const QByteArray out = buffer.left(n);
        buffer.remove(0, out.size());
        return out;
    }
    void write(const QByteArray& bytes) override { written += bytes.size(); }
    bool waitForBytes(int ms) override {
        FUZZ_CHECK(ms >= 0);
        if (isUp() && !pieces.isEmpty() && pieces.head().at <= now + ms) {
            now = qMax(now, pieces.head().at);
            buffer += pieces.dequeue().bytes;
            return true;
        }
        now += ms;
        return false;
    }
    qint64 elapsed() override { return now; }
};

struct Bounds {
    qint64 serial, tcp, modemOk;
};

void checkReply(const QString& reply, bool serial) {
    FUZZ_CHECK(!reply.contains(QChar(0x01)) && !reply.contains(u' '));
    // TCP takes exactly eight characters; a serial reply is cut to eight once complete, and the reply
    // buffer never holds more than 255 characters when the passes run out.
    FUZZ_CHECK(reply.size() <= (serial ? 255 : 8));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::app();
    if (size < 2) return 0;
    const bool serial = data[0] & 1;
    const int sequence = (data[0] >> 1) % 4;

    ScriptedLine line;
    qint64 at = 0;
    for (size_t i = 2; i + 1 < size;) {
        const uint8_t gap = data[i];
        const size_t len = qMin<size_t>(data[i + 1] & 31, size - i - 2);
        if (gap == 255 && line.downAt < 0) line.downAt = at + 1;
        at += (gap == 255 ? 0 : gap) * 8;
        line.pieces.enqueue({at, QByteArray(reinterpret_cast<const char*>(data + i + 2), qsizetype(len))});
        i += 2 + len;
    }

    FixedClock clock(QDateTime(QDate(2024, 3, 10), QTime(12, 0)));
    MeterSink sink;
    MeterLink link(clock, sink);
    LinkWaits waits;
    waits.com1 = 20 + data[1] * 4;
    waits.com2 = 5 + (data[1] & 15);
    waits.tcp1 = 100 + data[1] * 8;
    link.setWaits(waits);
    const LinkWaits& w = link.waits();
    link.setLines(&line, &line);
    // A meter exchange may first wait for a line out of step to fall quiet: at most four reply waits and a
    // slice of the wait loop.
    const qint64 readTimeout = link.clocks().readTimeout;
    const qint64 serialWait = w.com1 + 10 * w.com2, tcpWait = w.tcp1 + readTimeout;
    const Bounds bounds{serialWait + 4 * serialWait + 20, w.tcp1 + 11 * readTimeout + 4 * tcpWait + 20,
                        5 * (link.clocks().modemGuard + w.modem1 + 10 * w.modem2)};

    MeterConnection c;
    c.IsSerial = serial;
    c.IsTcp = !serial;
    c.ComPort = QStringLiteral("com1");
    c.IpAddress = QStringLiteral("127.0.0.1");
    c.TcpPort = 5555;
    c.DeviceNumber = 1;
    c.Reverse = data[0] & 0x80;

    // Every exchange, whichever query makes it, keeps its bound.
    const auto timed = [&](auto&& step, qint64 bound) {
        const qint64 start = line.now;
        step();
        FUZZ_CHECK(line.now - start <= bound);
    };
    const qint64 exchangeBound = serial ? bounds.serial : bounds.tcp;
    switch (sequence) {
    case 0: // plain exchanges, one after the other
        for (char cmd : {'N', '7', 'T', 'Q'})
            timed([&] { checkReply(link.exchange(c, ValueRequest(1, cmd)), serial); }, exchangeBound);
        break;
    case 1: { // an archive hour: select, T, Q, q
        ArchiveRecord rec;
        timed(
            [&] {
                if (QueryArchiveRecord(link, c, QDateTime(QDate(2024, 3, 10), QTime(11, 0)), rec) ==
                    ArchiveReply::Read) {
                    FUZZ_CHECK(!IsMissingArchiveValue(rec.operatingTime) && !IsMissingArchiveValue(rec.V));
                    FUZZ_CHECK(!rec.Vrev.isEmpty());
                }
            },
            4 * exchangeBound);
        break;
    }
    case 2: { // identity and current values
        MeterIdentity id;
        CurrentValues cur;
        DeviceInfo info;
        timed(
            [&] {
                if (QueryMeterIdentity(link, c, id))
                    FUZZ_CHECK(!id.factoryNumber.contains(u'.') && !id.diameter.contains(u'.'));
                QueryCurrentValues(link, c, c.Reverse, cur);
                QueryDeviceInfo(link, c, info);
            },
            // Nine requests, and before each of the three queries a select that confirms the line and a
            // wait for it to fall quiet.
            15 * exchangeBound);
        break;
    }
    case 3: // the modem's answers to the hang-up commands (serial exchanges with the modem waits)
        timed([&] { link.WaitModemOk(QStringLiteral("2B 2B 2B")); }, bounds.modemOk);
        break;
    }
    return 0;
}
