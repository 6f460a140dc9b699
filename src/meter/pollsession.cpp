/*
 * Runs the operator's meter commands: current values, meter identity, a whole archive period, and
 * one archive row again. A command takes connections that pass the check, or rebuilds one from a
 * table row, opens the line through m_link, runs the queries, hands results and protocol lines to
 * the sink, and hangs up. For an archive, ReadArchive goes through the links, PollArchive through
 * the moments of one link from newest to oldest, and askArchiveMoment settles a single moment. The
 * stop flag is shared with the link and looked at between steps; m_alreadyRead carries over from
 * link to link within a run.
 */
#include "pollsession.h"

#include "clock.h"
#include "meterqueries.h"
#include "readingtime.h"

#include <QElapsedTimer>
#include <QThread>

namespace {
const QString kIdle = QStringLiteral("Бездействие");
const QString kNoLinks = QStringLiteral("Не определены параметры соединения, либо они ошибочны");
// Milliseconds: the longest slice a sleep takes before it looks at the stop flag again.
constexpr int kStopSlice = 20;
// An archive run gives up a link after this many moments in a row without a byte from the line.
constexpr int kDeadMoments = 3;

QString timeOfDay(const Clock& clock) {
    return clock.now().time().toString(QStringLiteral("HH:mm:ss"));
}

// The moments of a period as the archive run walks them: from the end back to the start, both cut back to
// the current hour.
struct PeriodWalk {
    // All in minutes. An empty period (last before first) still counts as one moment, because the
    // walk asks before it compares. A daily period from the 1st 00:00 to the 3rd 05:00 spans 3180
    // minutes; 3180 / 1440 gives 2, plus 1 makes 3 moments. indexOf counts from the end, so the
    // newest moment is 0.
    qint64 first = 0, last = 0, step = 60;
    int moments() const { return last < first ? 1 : int((last - first) / step) + 1; }
    int indexOf(qint64 moment) const { return int(qMax<qint64>(0, last - moment) / step); }
};

PeriodWalk walkOf(const ArchivePeriod& period, const QDateTime& now) {
    // The meter cannot hold hours still to come. A period wholly in the future shrinks to the
    // current hour, one moment.
    const qint64 currentHour = ReadingTime::minutesOf(now.date(), now.time().hour());
    PeriodWalk w;
    w.step = period.hourly ? 60 : 1440;
    // A daily walk keeps the hour of stopDate on every day, so its lower bound is midnight. Taking
    // startHour here would lose the first day whenever startHour is later than stopHour.
    w.first =
        qMin(ReadingTime::minutesOf(period.startDate, period.hourly ? period.startHour : 0), currentHour);
    w.last = qMin(ReadingTime::minutesOf(period.stopDate, period.stopHour), currentHour);
    return w;
}
} // namespace

// Parts that are zero are left out and whole days are dropped: 3605000 ms gives hours 1 and
// seconds 5 without minutes, 90000000 ms (25 hours) gives just 1 hour. Under one second the text
// is empty. Each part ends in a space.
QString ElapsedText(qint64 milliseconds) {
    const qint64 secondsOfDay = (milliseconds / 1000) % 86400;
    const qint64 h = secondsOfDay / 3600, m = secondsOfDay / 60 % 60, s = secondsOfDay % 60;
    QString out;
    if (h) out += QString::number(h) + QStringLiteral("ч. ");
    if (m) out += QString::number(m) + QStringLiteral("мин. ");
    if (s) out += QString::number(s) + QStringLiteral("c. ");
    return out;
}

// The set handed to ReadArchive must hold keys built by this function, or repeats go unrecognised.
// The line break keeps the end of one text from running into the start of the other.
QString ArchiveKey(const QString& connectionText, const QString& momentText) {
    return connectionText + u'\n' + momentText;
}

// m_stop refers to the caller's flag when there is one, else to the session's own, and the link
// gets the address of that same flag: one store stops both the loops here and the waits of the
// link. A flag passed in must outlive the session.
MeterSession::MeterSession(const Clock& clock, MeterSink& sink, std::atomic_bool* stop)
    : m_clock(clock), m_sink(sink), m_stop(stop ? *stop : m_ownStop), m_link(clock, sink, &m_stop) {}

void MeterSession::AddProtocolLine(const QString& message) {
    m_sink.protocolLine(ProtocolLineText(m_clock, message));
}

// Several nested loops call this on their way out; m_stopLogged keeps the protocol line to one
// while the answer stays true for each of them. Where no line is wanted, stopRequested() is used
// instead.
bool MeterSession::noticeStop() {
    if (!stopRequested()) return false;
    if (!m_stopLogged) AddProtocolLine(QStringLiteral("Остановка процесса"));
    m_stopLogged = true;
    return true;
}

// Sleeps in short slices, since the pause between two polls can last minutes and Stop should not
// have to wait for its end.
void MeterSession::sleepUnlessStopped(int ms) {
    QElapsedTimer t;
    t.start();
    while (!stopRequested() && t.elapsed() < ms)
        QThread::msleep(ulong(qMin<qint64>(kStopSlice, ms - t.elapsed())));
}

// Decides from the record and, for a serial link, from ProbePort; the meter itself is not asked.
// Setting both link kinds is refused, as is setting neither.
bool MeterSession::ValidateConnection(const MeterConnection& c) {
    if (c.IsSerial && c.IsTcp) return false; // a record must say which link it is
    if (c.IsSerial) return m_link.ProbePort(c.ComPort) && c.DeviceNumber <= 31;
    if (c.IsTcp) {
        QString digits = c.IpAddress;
        digits.remove(u'.');
        bool allZero = true, allDigits = !digits.isEmpty();
        for (QChar ch : digits) {
            if (ch < u'0' || ch > u'9') allDigits = false;
            if (ch != u'0') allZero = false;
        }
        return allDigits && !allZero && c.TcpPort >= 1 && c.TcpPort <= 65535;
    }
    return false;
}

// Keeps the order of the list: the commands for a single meter take the first connection that
// passes.
QList<MeterConnection> MeterSession::usable(const QList<MeterConnection>& links) {
    QList<MeterConnection> out;
    for (const MeterConnection& c : links)
        if (ValidateConnection(c)) out.append(c);
    return out;
}

// Expects an open line. Without the parameters the values are not asked in this round; when
// repeating, the next round goes straight to the values, since only the first one asks for
// parameters.
void MeterSession::PollCurrentValues(const MeterConnection& c, bool askParamsFirst) {
    if (askParamsFirst) {
        AddProtocolLine(QStringLiteral("Запрос параметров прибора №") + QString::number(c.DeviceNumber));
        DeviceInfo info;
        if (!QueryDeviceInfo(m_link, c, info)) {
            AddProtocolLine(QStringLiteral("Параметры не получены"));
            return;
        }
        AddProtocolLine(QStringLiteral("Параметры получены (N=") + info.factoryNumber +
                        QStringLiteral(";d=") + info.diameter + QStringLiteral(";A=") + info.address + u')');
        m_sink.deviceParameters(info, timeOfDay(m_clock));
    }
    AddProtocolLine(QStringLiteral("Запрос текущих показаний"));
    CurrentValues v;
    if (QueryCurrentValues(m_link, c, c.Reverse, v)) {
        AddProtocolLine(QStringLiteral("Показания получены (V=") + v.V + QStringLiteral(";Vрев=") + v.Vrev +
                        QStringLiteral(";T=") + v.operatingTime + QStringLiteral(";Q=") + v.Q + u')');
        m_sink.currentValues(v, timeOfDay(m_clock));
    } else {
        AddProtocolLine(QStringLiteral("Показания не получены"));
    }
}

// True means the line was opened, not that values came: a failed query shows only in the protocol
// and in the sink call that is left out.
bool MeterSession::ReadCurrentValues(const QList<MeterConnection>& links, bool repeating,
                                     int intervalSeconds) {
    if (clearProtocolFirst) m_sink.protocolCleared();
    const QList<MeterConnection> list = usable(links);
    if (list.isEmpty()) {
        AddProtocolLine(kNoLinks);
        AddProtocolLine(kIdle);
        return false;
    }
    const MeterConnection& c = list.first();
    if (stopRequested() || !m_link.Connect(c)) return false;
    if (!repeating) {
        PollCurrentValues(c, true);
    } else {
        // The first request comes one interval after the start, as the timer of the page gives it.
        for (bool first = true;; first = false) {
            // The interval is held between 10 and 500 seconds: 3 becomes 10000 ms, 600 becomes
            // 500000 ms.
            sleepUnlessStopped(qBound(10, intervalSeconds, 500) * 1000);
            // Leaves the loop, not the method, so that the line is still hung up and the idle line
            // written.
            if (stopRequested()) break;
            PollCurrentValues(c, first);
        }
    }
    m_link.Disconnect(c);
    AddProtocolLine(kIdle);
    return true;
}

// clientRow is not used here; it goes back to the sink with the answer, so that the caller knows
// which row to fill.
void MeterSession::ReadMeterIdentity(const QList<MeterConnection>& links, int clientRow) {
    AddProtocolLine(QStringLiteral("Запрос параметров прибора для текущего соединения"));
    const QList<MeterConnection> list = usable(links);
    if (list.isEmpty()) {
        AddProtocolLine(QStringLiteral("Параметры соединения не получены"));
    } else {
        AddProtocolLine(QStringLiteral("Параметры соединения получены"));
        const MeterConnection& c = list.first();
        if (stopRequested() || !m_link.Connect(c)) {
            AddProtocolLine(QStringLiteral("Ошибка при попытке запроса параметров прибора"));
        } else {
            MeterIdentity id;
            if (!QueryMeterIdentity(m_link, c, id)) {
                AddProtocolLine(QStringLiteral("Параметры не получены"));
            } else if (!id.factoryNumber.isEmpty() && !id.diameter.isEmpty()) {
                AddProtocolLine(QStringLiteral("Параметры прибора получены"));
                m_sink.meterIdentity(clientRow, id);
            } else {
                AddProtocolLine(QStringLiteral("Получены не корректные данные"));
            }
            m_link.Disconnect(c);
        }
    }
    AddProtocolLine(kIdle);
}

bool MeterSession::ReadArchive(const QList<MeterConnection>& links, const ArchivePeriod& period,
                               QSet<QString> alreadyRead) {
    if (clearProtocolFirst) m_sink.protocolCleared();
    // Runs parallel to links, while list holds just the accepted ones. The protocol numbers its
    // lines by list, but linkEnded needs the place in links, so the main loop goes over links and
    // looks up the verdict here.
    QList<bool> passed;
    QList<MeterConnection> list;
    for (const MeterConnection& c : links) {
        passed.append(ValidateConnection(c));
        if (passed.last()) list.append(c);
    }
    if (list.isEmpty()) {
        AddProtocolLine(kNoLinks);
        AddProtocolLine(kIdle);
        for (int i = 0; i < links.size(); ++i)
            m_sink.linkEnded(i, LinkResult::Refused);
        return false;
    }
    AddProtocolLine(QStringLiteral("Получен список соединений (всего ") + QString::number(list.size()) +
                    QStringLiteral("):"));
    for (int k = 0; k < list.size(); ++k)
        AddProtocolLine(QString::number(k + 1) + QStringLiteral(": ") + DescribeConnection(list[k]));
    // A new request forgets earlier readings. The set still fills during the run, so with
    // excludeRepeats a connection listed twice is not asked twice for the same moment.
    m_alreadyRead = period.newAsk ? QSet<QString>() : std::move(alreadyRead);
    if (period.newAsk) m_sink.archiveCleared();

    RunProgress progress;
    progress.links = int(list.size());
    progress.momentsPerLink = walkOf(period, m_clock.now()).moments();
    m_sink.progress(progress);
    for (int i = 0; i < links.size(); ++i) {
        const MeterConnection& c = links[i];
        if (!passed[i]) {
            m_sink.linkEnded(i, LinkResult::Refused);
            continue;
        }
        // Goes on with the loop instead of leaving it, because the remaining links must still be
        // reported through linkEnded.
        if (noticeStop()) { // no link is contacted after Stop
            m_sink.linkEnded(i, LinkResult::Stopped);
            continue;
        }
        progress.momentsDone = 0;
        // The read and failed counts cover the whole run; this snapshot lets the share of the
        // current link be worked out afterwards.
        const int settledBefore = progress.momentsRead + progress.momentsFailed;
        LinkResult result = LinkResult::NotConnected;
        if (m_link.Connect(c)) {
            QElapsedTimer t;
            t.start();
            result = PollArchive(c, period, progress);
            AddProtocolLine(QStringLiteral("Чтение данных завершенно (t=") + ElapsedText(t.elapsed()) + u')');
            m_link.Disconnect(c);
        } else if (stopRequested()) {
            result = LinkResult::Stopped; // the dial or the connect was abandoned
        }
        m_sink.linkEnded(i, result);
        // After Stop the link is not counted as done and its unread moments are not counted as
        // failed.
        if (noticeStop()) continue;
        // What a link that did not open, or did not answer to the end, left unread is missing.
        const int settled = progress.momentsRead + progress.momentsFailed - settledBefore;
        // Example: 24 hourly moments planned and a dead line. PollArchive counts two as failed and
        // returns at the third before counting it, so settled is 2 and 22 are added. The lower
        // bound of 0 covers a walk that grew longer than planned because a new hour began.
        progress.momentsFailed += qMax(0, progress.momentsPerLink - settled);
        ++progress.linksDone;
        m_sink.progress(progress);
    }
    progress.state = stopRequested() ? RunProgress::Stopped : RunProgress::Finished;
    m_sink.progress(progress);
    AddProtocolLine(kIdle);
    return true;
}

// Needs an open line and leaves hanging up to the caller. The identity comes first: it goes into
// each row, and a meter that does not give it costs no archive requests. When a query fails, Stop
// is looked at before silence is reported, and lineUp tells a mute meter from a lost connection.
LinkResult MeterSession::PollArchive(const MeterConnection& c, const ArchivePeriod& period,
                                     RunProgress& progress) {
    const QString silent = QStringLiteral("Отсутствует связь с прибором учета");
    MeterIdentity id;
    if (!QueryMeterIdentity(m_link, c, id)) {
        if (stopRequested()) return LinkResult::Stopped;
        AddProtocolLine(silent);
        return m_link.lineUp(c) ? LinkResult::Silent : LinkResult::Dropped;
    }
    m_sink.archiveMeter(id);
    AddProtocolLine(period.hourly ? QStringLiteral("Запрос часового архива")
                                  : QStringLiteral("Запрос суточного архива"));
    // Worked out anew for each link, as reading the links before it may have taken hours.
    const PeriodWalk walk = walkOf(period, m_clock.now());
    // Moments in a row that were asked and brought not a single byte: the line has gone dead, and the rest
    // of the period would only wait out every request of every moment.
    int deadMoments = 0;
    qint64 t = walk.last;
    do {
        // The daily archive takes the latest hour of the day that has a record, searching back from the
        // period's hour; the hourly archive asks each hour once.
        bool done = false;
        // For a day ending at 05:00, k runs from 05:00 back to 06:00 of the day before, 24 hours
        // in all, and the next step starts at 05:00 of that day: no gap and no overlap. The day
        // counts once in the progress, though each hour tried without a reading is reported as
        // missed.
        for (int k = 0; !done && k <= (period.hourly ? 0 : 23); ++k) {
            const qint64 heard = m_link.bytesReceived();
            bool asked = false;
            done = askArchiveMoment(c, id, t - qint64(k) * 60, period, asked);
            // Comes before the silence count, so a wait that Stop cut short is not taken for a
            // dead line.
            if (noticeStop()) break;
            // A moment skipped as a repeat sent nothing and leaves the count as it is; a single
            // byte received, even in a useless reply, sets it back to 0. In a daily walk the hours
            // tried are counted, not the days.
            if (asked) deadMoments = m_link.bytesReceived() == heard ? deadMoments + 1 : 0;
            if (deadMoments >= kDeadMoments) {
                AddProtocolLine(silent);
                return m_link.lineUp(c) ? LinkResult::Silent : LinkResult::Dropped;
            }
        }
        if (done)
            ++progress.momentsRead;
        else if (!stopRequested())
            ++progress.momentsFailed;
        // The plan may be one hour old: with 5 moments planned at 10:59 and a walk begun at 11:00
        // the sixth would show as 6 of 5.
        progress.momentsDone = qMin(walk.indexOf(t) + 1, progress.momentsPerLink);
        m_sink.progress(progress);
        if (noticeStop()) return LinkResult::Stopped;
        t -= walk.step;
    } while (t >= walk.first);
    // The last moments went unanswered because the connection was gone.
    return deadMoments > 0 && !m_link.lineUp(c) ? LinkResult::Dropped : LinkResult::Read;
}

// True when the moment has its reading, from the meter now or from before. `asked` tells the two
// apart, so that the caller judges the line only by moments that were really requested.
bool MeterSession::askArchiveMoment(const MeterConnection& c, const MeterIdentity& id, qint64 moment,
                                    const ArchivePeriod& period, bool& asked) {
    const QString momentText = ReadingTime::format(moment);
    const QString connectionText = DescribeConnection(c);
    AddProtocolLine(QStringLiteral("Запрос показаний на момент ") + momentText);
    const QString key = ArchiveKey(connectionText, momentText);
    asked = false;
    // The sink's own check applies even without excludeRepeats; it is not called when the key is
    // already in the set.
    if ((period.excludeRepeats && m_alreadyRead.contains(key)) || m_sink.archiveMomentHeld(momentText)) {
        AddProtocolLine(QStringLiteral("Дублирующий запрос пропущен"));
        return true;
    }
    asked = true;
    ArchiveRow row;
    const ArchiveReply reply = QueryArchiveRecord(m_link, c, ReadingTime::dateTimeOf(moment), row.values);
    if (reply != ArchiveReply::Read) {
        // Stop cut the wait short: the meter was not left unanswered, the moment was just not finished.
        if (reply == ArchiveReply::NoAnswer && stopRequested()) return false;
        AddProtocolLine(QStringLiteral("Ответ не получен"));
        // The protocol line is the same for an hour without a record and for an unanswered
        // request; the flag is what tells the sink which it was.
        m_sink.archiveMomentMissed(momentText, reply == ArchiveReply::NoAnswer);
        return false;
    }
    row.factoryNumber = id.factoryNumber;
    row.diameter = id.diameter;
    row.momentText = momentText;
    row.connectionText = connectionText;
    // Entered only after a full reading, so a moment that failed can be asked again later in the
    // run.
    m_alreadyRead.insert(key);
    m_sink.archiveRow(row);
    return true;
}

// The row's texts are all there is to go by: both must parse back into a moment and a connection
// before the line is opened. On failure the sink gets no values, and the row number is passed back
// as it came.
void MeterSession::RereadArchiveRow(int row, const QString& momentText, const QString& connectionText) {
    AddProtocolLine(QStringLiteral("Запрос показаний текущего прибора для текущей даты"));
    const auto minutes = ReadingTime::parseMinutes(momentText);
    const auto c = ParseConnection(connectionText);
    if (!minutes || !c || connectionText.isEmpty()) {
        AddProtocolLine(QStringLiteral("Запрос показаний не возможен"));
    } else if (stopRequested() || !m_link.Connect(*c)) {
        AddProtocolLine(QStringLiteral("Ошибка при попытке запроса показаний"));
    } else {
        AddProtocolLine(QStringLiteral("Запрос показаний на момент ") + momentText);
        ArchiveRecord rec;
        if (QueryArchiveRecord(m_link, *c, ReadingTime::dateTimeOf(*minutes), rec) == ArchiveReply::Read) {
            m_sink.archiveRowReread(row, rec);
            AddProtocolLine(QStringLiteral("Показания получены"));
        } else {
            AddProtocolLine(QStringLiteral("Показания не получены"));
        }
        m_link.Disconnect(*c);
    }
    AddProtocolLine(kIdle);
}
