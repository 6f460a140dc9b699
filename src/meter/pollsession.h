#pragma once

#include "meterconnection.h"
#include "meterlink.h"
#include "metersink.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <atomic>

class Clock;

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

// The key of a reading in the duplicate check: the link's connection text and the moment's text.
QString ArchiveKey(const QString& connectionText, const QString& momentText);

// The engine of the meter commands: checks the links it is given, opens them one after the other, runs the
// current-values and device-parameter requests, the archive run and the re-read of one archive row, and
// hands every protocol line, result and progress step to its sink. It knows no window and no table.
//
// Each command blocks until it has ended; run it on the thread that made the session (one session per
// running command, one line per session). requestStop() may come from any thread: the session reads the
// flag at every fixed point and inside every wait, abandons a dial or connect in progress, hangs up what is
// open and contacts no further link. Several sessions may run at once on their own threads: a session
// shares nothing with another.
class MeterSession {
public:
    // `stop`: a flag owned by the caller (set from any thread); null: the session's own.
    MeterSession(const Clock& clock, MeterSink& sink, std::atomic_bool* stop = nullptr);

    MeterLink& link() { return m_link; }
    bool clearProtocolFirst = true; // "Очистка перед запросом"

    void requestStop() { m_stop.store(true); }
    bool stopRequested() const { return m_stop.load(); }

    // A link is usable when it says which kind it is, its serial port opens and its device number is at
    // most 31, or its TCP address is digits and dots (not all zeros) and its port is 1..65535.
    bool ValidateConnection(const MeterConnection& c);

    // Current values of the first usable link: the device information first, then the values; once, or
    // every `intervalSeconds` (10..500) until Stop. False when the command ended at once (no usable link,
    // the link did not open).
    bool ReadCurrentValues(const QList<MeterConnection>& links, bool repeating = false,
                           int intervalSeconds = 30);
    // "Запросить параметры прибора": factory number and diameter of the first usable link for the client
    // row `clientRow`.
    void ReadMeterIdentity(const QList<MeterConnection>& links, int clientRow);
    // The archive run over every usable link, in list order. `alreadyRead` holds the ArchiveKey of every row
    // the archive table has (the run skips them when the period says so). How each link ended goes to the
    // sink (linkEnded); a link whose line brings not a byte for three moments in a row is given up
    // ("Отсутствует связь с прибором учета") and the run goes on with the next. False when no link was
    // usable.
    bool ReadArchive(const QList<MeterConnection>& links, const ArchivePeriod& period,
                     QSet<QString> alreadyRead = {});
    // "Запросить показания": reads again the moment of archive row `row` over its connection text.
    void RereadArchiveRow(int row, const QString& momentText, const QString& connectionText);

private:
    void AddProtocolLine(const QString& message);
    QList<MeterConnection> usable(const QList<MeterConnection>& links);
    void PollCurrentValues(const MeterConnection& c, bool askParamsFirst);
    LinkResult PollArchive(const MeterConnection& c, const ArchivePeriod& period, RunProgress& progress);
    // True when the moment is done (read, or skipped as held already); `asked` when a request went out.
    bool askArchiveMoment(const MeterConnection& c, const MeterIdentity& id, qint64 moment,
                          const ArchivePeriod& period, bool& asked);
    // Logs "Остановка процесса" the first time a Stop is seen; true when stopping.
    bool noticeStop();
    // Sleeps up to `ms`, ending early on Stop.
    void sleepUnlessStopped(int ms);

    const Clock& m_clock;
    MeterSink& m_sink;
    std::atomic_bool m_ownStop{false};
    std::atomic_bool& m_stop;
    bool m_stopLogged = false;
    MeterLink m_link;
    QSet<QString> m_alreadyRead;
};
