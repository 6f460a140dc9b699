#pragma once

#include "tablesource.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class Clock;
class Dialogs;
class Shell;

// Reports from HTML templates. A template is an HTML text in windows-1251 written by the operators; plain
// words in it (placeholders, in any letter case) are replaced by the chosen meter's data, the first and
// last readings of the readings table and their differences, and "tablev(list)" by one table row per
// reading with the listed columns of the readings table. The report is written in windows-1251, CR LF.

// The meter a report covers: the texts of the row chosen in the clients-and-meters list (all empty for
// the all-meters row).
struct ReportMeter {
    QString client;
    QString address;
    QString meter;
    QString diameter;
};

// The whole report command of the main window: checks, reads the template, asks where to save (title
// "Сохранить файл отчета как"), writes the report and, when `openAfterWriting`, opens it in its default
// program. Every failure is shown through `dialogs`. Returns whether a report was written.
bool WriteTemplateReport(const TableSource& readings, const ReportMeter& meter, const QString& templatePath,
                         Dialogs& dialogs, Shell& shell, const Clock& clock, bool openAfterWriting);

// The same without a dialog: writes the report to `outPath` (the command line). Nothing is opened.
bool WriteTemplateReportTo(const TableSource& readings, const ReportMeter& meter, const QString& templatePath,
                           const QString& outPath, Dialogs& dialogs, const Clock& clock);

// The steps, for callers and tests.

// The checks before a report, in their order; shows the first failure and returns false.
bool CheckReportPreconditions(const TableSource& readings, const ReportMeter& meter,
                              const QString& templatePath, Dialogs& dialogs);
// The template's lines without their line ends (CR LF, LF or CR); an empty file gives one empty line.
// Nothing when the file cannot be read (the failure is shown).
std::optional<QList<QByteArray>> ReadTemplateLines(const QString& templatePath, Dialogs& dialogs);
// The report's lines: every template line with its placeholders replaced. `now` is printed for "treport".
QList<QByteArray> FillTemplate(const QList<QByteArray>& templateLines, const TableSource& readings,
                               const ReportMeter& meter, const QDateTime& now);
// Writes the lines, each followed by CR LF, atomically. A failure is shown and nothing is replaced.
bool WriteReportFile(const QString& path, const QList<QByteArray>& lines, Dialogs& dialogs);

// Text as it is inserted into a report: "<", ">", "&" and quotes shown as text, then windows-1251; a
// character the code page lacks is written as a numeric character reference.
QByteArray ReportText(const QString& text);
// Rounds a difference to `decimals` places (1 or 2), an exact decimal half going to the even digit.
double RoundDifference(double difference, int decimals);
