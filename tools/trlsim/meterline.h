#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>

// One meter on the simulated line.
struct SimMeter {
    int device = 1;
    QString serial;
    int diameter = 50;
    int address = 1;
    bool reverse = true;
    int selectedIndex = 0;
};

struct SimFaults {
    int splitPieces = 1;  // reply sent in this many pieces
    int splitGapMs = 20;  // pause between pieces
    int delayMs = 0;      // pause before a reply
    int garbage = 0;      // bytes sent before the start byte
    bool echo = false;    // the request goes back first
    bool noStart = false; // replies lack the start byte
    int dropAfter = 0;    // drop the connection after this many requests (0: never)
    int baud = 0;         // pace every byte as on a line of this speed (0: as fast as possible)
    // Extra pause before the reply to one command ("N", "7", "F5", "T", "q", ...); replies still go out
    // in the order of the requests.
    QHash<QString, int> lateMs;
    int silentAfter = 0; // answer nothing after this many replies (0: never); the line stays open
};

struct SimModem {
    bool enabled = false;
    bool silent = false; // never answers a dial
    int connectDelayMs = 300;
    int guardMs = 1000;
};

// The meter line behind one connection: parses request frames, answers as the meters would, and
// optionally plays a Hayes modem in front of them. Bytes out go through `write`, paced and delayed as
// the fault options say.
class MeterLine : public QObject {
    Q_OBJECT
public:
    MeterLine(QList<SimMeter>& meters, const QSet<QString>& missing, const SimFaults& faults,
              const SimModem& modem, std::function<void(const QByteArray&)> write, std::function<void()> drop,
              QObject* parent = nullptr);

    void received(const QByteArray& bytes);
    void reset();

    static int archiveIndex(int month, int day, int hour);
    static QString archiveText(const SimMeter& m, char command, int index, bool missing);

private:
    void meterBytes(const QByteArray& bytes);
    void answer(SimMeter& m, const QByteArray& request, char command);
    void select(SimMeter& m, const QByteArray& request, int index);
    void sendReply(const QByteArray& request, const QString& value, const QString& command);
    void schedule(const QByteArray& bytes, qint64 notBeforeNs, qint64 gapNs);
    void flushDue();
    void modemCommand(const QByteArray& line);
    void modemSend(const QByteArray& text) { schedule(text, 0, 0); }
    void countRequest();
    void dropNow();
    bool isMissing(int index) const;

    QList<SimMeter>& m_meters;
    QSet<QString> m_missing;
    SimFaults m_faults;
    SimModem m_modem;
    std::function<void(const QByteArray&)> m_write;
    std::function<void()> m_drop;
    QByteArray m_frame;
    int m_requests = 0;
    bool m_dropPending = false;

    // Outgoing bytes with the time each may go out.
    QList<QPair<qint64, char>> m_out;
    QTimer m_outTimer;
    QElapsedTimer m_clock;

    // Modem state.
    bool m_dataMode = false;
    QByteArray m_commandLine;
    int m_plus = 0;
    qint64 m_lastRxNs = 0;
    QTimer m_escapeTimer;
};
