#pragma once

#include "linkwaits.h"
#include "meterconnection.h"

#include <QString>
#include <array>

class Dialogs;

// settings.ini: the column choice of the readings table, the default connection, the six wait times of
// the meter links and the names of the two report forms. Lines are taken by position; only the section
// headers are compared when reading.

// The 15 value columns of the readings table, in the order the file keeps them. This order differs from
// the order of the check items: flag k stands for readings-table column ColumnOfFlag(k).
struct ColumnFlags {
    static constexpr int kCount = 15;
    std::array<bool, kCount> Flags{};
    bool& operator[](int k) { return Flags[size_t(k)]; }
    bool operator[](int k) const { return Flags[size_t(k)]; }
    bool operator==(const ColumnFlags&) const = default;
};
// Check item i shows readings-table column i + 2.
using ColumnChecks = std::array<bool, ColumnFlags::kCount>;

int ColumnOfFlag(int flag);
QString ColumnFlagsToText(const ColumnFlags& flags);
ColumnFlags TextToColumnFlags(const QString& text);
ColumnFlags ReadColumnChecks(const ColumnChecks& checks);
ColumnChecks ApplyColumnChecks(const ColumnFlags& flags);

// The wait times of the three kinds of link (first wait and repeat wait before asking for a reply), ms.
enum class Wait { COM1, COM2, Modem1, Modem2, TCP1, TCP2 };
struct WaitRange {
    int minimum, maximum;
    int initial;  // before the file is read
    int fallback; // when its section holds a bad number
};
const WaitRange& waitRange(Wait w);

struct WaitTimes {
    std::array<int, 6> ms{50, 10, 500, 100, 300, 50};
    int operator[](Wait w) const { return ms[size_t(w)]; }
    // Held within the wait's range.
    void set(Wait w, int value);
    bool operator==(const WaitTimes&) const = default;
    // The same values as the meter links take them.
    LinkWaits linkWaits() const { return LinkWaits{ms[0], ms[1], ms[2], ms[3], ms[4], ms[5]}; }
};

// Written back as com1;+7-922-555-0147;1;0.
inline const char* const kBuiltInConnection = "COM1;+7-922-555-0147;1";
MeterConnection BuiltInConnection();

struct AppSettings {
    ColumnFlags Columns;
    // Neither serial nor TCP until the file is read: written as an empty line.
    MeterConnection DefaultConnection;
    WaitTimes Waits;
    QString TemplateName1 = QStringLiteral("по Форме 1");
    QString TemplateName2 = QStringLiteral("по Форме 2");
    // The file exists but could not be read: it is left as it is and not written in this run.
    bool FileUnreadable = false;
};

// What ReadSettings does when there is no file: the desktop program writes one with the current values;
// the command line never writes settings.
enum class MissingSettings { Write, Leave };

// Reads the file into `settings`; false when it could not be read (the report menu keeps its captions
// then). A missing file: warns and, with MissingSettings::Write, writes it anew from `settings` as they
// are. A file that exists but cannot be read (no permission, not a regular file): warns and marks
// `settings.FileUnreadable`, so the file is left alone.
bool ReadSettings(const QString& path, AppSettings& settings, Dialogs& dialogs,
                  MissingSettings missing = MissingSettings::Write);
// Writes the whole file atomically; warns and returns false when it cannot be written (the old file
// stays). Writes nothing and returns false while `settings.FileUnreadable` is set.
bool WriteSettings(const QString& path, const AppSettings& settings, Dialogs& dialogs);

// Caption of a report menu item for a template name.
QString ReportMenuCaption(const QString& templateName);
