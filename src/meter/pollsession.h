#pragma once

#include "importtables.h"
#include "meterlink.h"
#include "priborconnection.h"
#include "protocollog.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QTimer>

class Clock;
class Pump;

// The links of one polling command, in source order.
struct TPriborConnections {
    qint32 Count = 0;
    qint32 Cursor = 0;
    qint32 ParamsCursor = 0;
    QList<TPriborConnection> Items;
};

// What the source page of the import window says about the links to poll.
struct ConnectionSource {
    enum Page { ComPortPage = 0, TcpIpPage = 1, ListPage = 2, SettingsPage = 3 };
    Page page = ComPortPage;
    // "COM порт"
    QString comPort;
    int deviceNumber = 1;
    bool viaModem = false;
    QString phone = QStringLiteral("+7-922-555-0147");
    bool comReverse = false;
    // "TCP/IP"
    QString serverIp = QStringLiteral("127.0.0.1");
    QString serverPort = QStringLiteral("5555");
    int tcpDeviceNumber = 1;
    bool tcpReverse = false;
    // "Список": column 0 marker "->", column 2 connection text, column 3 device number, column 4 reverse.
    const TextTable* list = nullptr;
};

struct ArchivePeriod {
    QDate startDate;
    int startHour = 0;
    QDate stopDate;
    int stopHour = 23;
    bool hourly = false;        // "Часовой архив"; else the daily archive
    bool newAsk = false;        // "Новый запрос": empty the archive table first
    bool excludeRepeats = true; // "Исключить дублирование запросов"
};

// "2мин. 5c. " for 125 s: hours, minutes and seconds that are not zero, whole days dropped.
QString ElapsedText(qint64 milliseconds);

// The meter commands of the import window without the window: building and checking the list of links,
// the current-values and device-parameter requests, the archive run and the re-read of one archive row.
// Every step goes to the protocol log; results go to the four tables. The window (or trlctl) enables and
// disables its controls on runStarted/runFinished and calls requestStop() from its Stop buttons.
class MeterSession : public QObject {
    Q_OBJECT
public:
    // `waitPump` runs while an exchange waits (the window only repaints); `fixedPointPump` runs at the
    // fixed points of a command, where a Stop click is handled.
    MeterSession(const Clock& clock, Pump& waitPump, Pump& fixedPointPump, QObject* parent = nullptr);

    ProtocolLog& log() { return m_log; }
    MeterLink& link() { return m_link; }
    ImportTables& tables() { return m_tables; }
    TPriborConnections& connections() { return m_connections; }

    bool clearProtocolFirst = true; // "Очистка перед запросом"
    bool StopRequested = false;
    bool AskParamsFirst = false;

    void AddProtocolLine(const QString& message) { m_log.AddProtocolLine(message); }
    // Fills the list from the source page. A device number or port that is not a whole number ends the
    // command: false with `conversionError` set (the caller shows it), nothing logged.
    bool BuildConnectionList(const ConnectionSource& source, bool onlyMarked,
                             QString* conversionError = nullptr);
    bool ValidateConnection(const TPriborConnection& c);
    void ClearConnectionList();

    void PollCurrentValues(const TPriborConnection& c);
    // "Старт" of the current values: one request, or every `intervalSeconds` until requestStop().
    // Returns false when the command ended at once (no link, conversion error, Connect failed).
    bool StartGetCurParams(const ConnectionSource& source, bool repeating = false, int intervalSeconds = 30,
                           QString* conversionError = nullptr);
    void TimerGetCurParamsTimer();
    void StopGetCurParams();
    bool repeatingRunActive() const { return m_timer.isActive(); }

    // "Запросить параметры прибора": factory number and diameter into the selected client row.
    void AskPriborParams(const ConnectionSource& source, int selectedRow, QString* conversionError = nullptr);

    // "Старт" of the archive: the whole run over every link of the source page.
    bool StartGetArch(const ConnectionSource& source, const ArchivePeriod& period,
                      QString* conversionError = nullptr);
    void StopGetArch();
    void PollArchive(const TPriborConnection& c, const ArchivePeriod& period);
    bool IsDuplicateRequest(const QString& connectionText, const QString& momentText) const;
    // "Запросить показания": re-reads one row of the archive table from its meter.
    void RereadArchiveRow(int row);

Q_SIGNALS:
    void runStarted();
    void runFinished();
    void archiveMoment(const QString& momentText); // progress of the archive run

private:
    const Clock& m_clock;
    Pump& m_fixedPump;
    ProtocolLog m_log;
    MeterLink m_link;
    ImportTables m_tables;
    TPriborConnections m_connections;
    QTimer m_timer;
    bool m_repeating = false;
};
