#pragma once

#include "database.h"
#include "meterlist.h"
#include "readingselection.h"
#include "seriesmoments.h"
#include "tablesource.h"

#include <QStringList>
#include <optional>
#include <vector>

// A run of consecutive expected moments without a reading, both ends included.
struct GapRun {
    qint64 first = 0;
    qint64 last = 0;
    qint64 count() const { return last - first + 1; }
    bool operator==(const GapRun&) const = default;
};

// The expected moments of one meter and those that lack a reading. The moments run from the period
// start, or the meter's first reading ever when that is later, to the period end, or the last expected
// moment when that is earlier; without a period from the first reading to the last expected moment.
struct MeterGaps {
    qint64 first = 0; // first and last expected moment; none when last < first
    qint64 last = -1;
    qint64 missing = 0;
    std::vector<GapRun> runs;
    qint64 expected() const { return last >= first ? last - first + 1 : 0; }
};

// The gaps of one series from its first real reading time and the moments of its readings (see
// SeriesMoments); moments outside the expected ones are passed over.
MeterGaps GapsFromMoments(std::optional<qint64> first, const std::vector<qint64>& moments, bool byDay,
                          const ReadingPeriod& period, qint64 until);
// The gaps of the given series (indexes of db.series()), in one pass over the readings of the period.
// `until` (minutes) ends the expected moments (see ExpectedUntil); a reading counts only when the
// readings table would show it (inside the period, bounds included, and with a real time).
std::vector<MeterGaps> FindGaps(const TDataBD& db, const std::vector<qint32>& seriesIds, bool byDay,
                                const ReadingPeriod& period, qint64 until);
// The newest real reading time of the whole database in minutes, or nothing when no reading has one.
std::optional<qint64> NewestReadingTime(const TDataBD& db);
// Where the expected moments end: the moment of the newest reading of the whole database (what the last
// poll brought), never beyond the current time `now`. An hour no poll has reached yet is no gap, while
// a meter the last poll missed still has one.
qint64 ExpectedUntil(const TDataBD& db, qint64 now);
// The same for a database that holds part of the readings: `newest` is the whole one's newest reading.
qint64 ExpectedUntil(std::optional<qint64> newest, qint64 now);
// Index of the series of this client and meter (byte for byte), or -1.
qint32 FindSeries(const TDataBD& db, const QString& client, const QString& meter);

// "dd.mm.yy hh:mm-dd.mm.yy hh:mm" (hourly) or "dd.mm.yy-dd.mm.yy" (daily) for each run, a run of one
// moment as that moment alone, joined by "; ".
QString FormatGapRuns(const std::vector<GapRun>& runs, bool byDay);
// The text of the start of one moment: "dd.mm.yy hh:mm" hourly, "dd.mm.yy" daily.
QString FormatMoment(qint64 moment, bool byDay);

// The gaps table: one row per meter of a list, in the list's order, each with its number of missing
// moments (0 when nothing is missing) and the runs. Row 0 holds the titles.
class GapsTable : public TableSource {
public:
    static QString title() { return QStringLiteral("Пропуски показаний"); }
    static const QStringList& titles();

    // Gaps of every entry of `meters` over the period (or since each meter's first reading), up to
    // ExpectedUntil(db, now).
    void build(const TDataBD& db, const TClientList& meters, bool byDay, const ReadingPeriod& period,
               qint64 now);
    // The same up to `until` (ExpectedUntil of the whole readings, when `db` holds only those of the period).
    void buildUntil(const TDataBD& db, const TClientList& meters, bool byDay, const ReadingPeriod& period,
                    qint64 until);
    // The same from each series' moments of the period (a meter without any has none expected).
    void buildFromMoments(const MomentsBySeries& bySeries, const TClientList& meters, bool byDay,
                          const ReadingPeriod& period, qint64 until);

    int rows() const override { return int(m_rows.size()) + 1; }
    int columns() const override { return 6; }
    QString cellText(int col, int row) const override;

    // The client and meter number of a row (1..), for choosing that meter elsewhere.
    const TClient& meterOf(int row) const { return m_rows[size_t(row - 1)].meter; }
    const MeterGaps& gapsOf(int row) const { return m_rows[size_t(row - 1)].gaps; }
    bool byDay() const { return m_byDay; }

private:
    void setRows(const TClientList& meters, bool byDay, std::vector<MeterGaps> gaps);
    struct Row {
        TClient meter;
        MeterGaps gaps;
    };
    std::vector<Row> m_rows;
    bool m_byDay = false;
};
