/*
 * Builds the archive tab and translates between its controls and the data of an archive run. The
 * constructor creates the widgets and fills the public pointers; no signal is connected here, so
 * reactions to the buttons belong to the code that holds the page. From then on data takes two
 * separate paths: period() reads the controls into a request, and showProgress() turns a progress
 * step into the bar and the label. Neither path remembers anything between calls, and
 * clearProgress() restores the idle look.
 */
#include "archivepage.h"

#include "clock.h"
#include "importtables.h"
#include "widgetparts.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

using namespace WidgetParts;

ArchivePage::ArchivePage(const Clock& clock, ImportTables& tables, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("archivePage"));
    auto* l = new QVBoxLayout(this);
    // The braced list runs its builders from left to right, and buildRunControls() also creates
    // archiveProgressLabel, which it leaves out of its own grid. This line must therefore come
    // before the label is added to the page, or a null pointer would go into the layout.
    l->addWidget(hbox(this, {buildRunControls(), buildPeriod(clock.now().date())}));
    // The progress text has the page's width to itself: the column of the buttons is too narrow for it.
    l->addWidget(archiveProgressLabel);

    // A cell opens for editing on a double click, the edit key or typing. A single click is left
    // out, so it only moves the current cell.
    const auto editable = QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed;
    clientsAndMetersTable = gridView(QStringLiteral("clientsAndMetersTable"), tables.clients, this);
    clientsAndMetersTable->setEditTriggers(editable);
    archiveTable = gridView(QStringLiteral("archiveTable"), tables.archive, this);
    archiveTable->setEditTriggers(editable);
    auto* tablesSplit = new QSplitter(Qt::Vertical, this);
    tablesSplit->addWidget(group(QStringLiteral("clientsAndMetersGroup"),
                                 QStringLiteral("Информация о клиенте и параметры прибора"),
                                 clientsAndMetersTable, tablesSplit));
    tablesSplit->addWidget(group(QStringLiteral("archiveReadingsGroup"), QStringLiteral("Показания"),
                                 archiveTable, tablesSplit));
    // Index 1 is the archive table's group because it was added second; swapping the two addWidget
    // calls would give the extra height to the client table instead.
    tablesSplit->setStretchFactor(1, 3);
    l->addWidget(tablesSplit, 1);

    saveToDatabaseButton =
        button(QStringLiteral("saveToDatabaseButton"), QStringLiteral("Сохранить в БД"), this);
    closeButton = button(QStringLiteral("closeButton"), QStringLiteral("Закрыть"), this);
    saveAndCloseButtons =
        hbox(this, {nullptr, saveToDatabaseButton, closeButton}, QStringLiteral("saveAndCloseButtons"));
    l->addWidget(saveAndCloseButtons);
}

QWidget* ArchivePage::buildRunControls() {
    startArchiveButton = button(QStringLiteral("startArchiveButton"), QStringLiteral("Старт"), this);
    startArchiveButton->setToolTip(QStringLiteral("Запросить показания у прибора учета"));
    stopArchiveButton = button(QStringLiteral("stopArchiveButton"), QStringLiteral("Стоп"), this);
    // Nothing in this page enables the button again, so the code that starts a run has to switch
    // both buttons.
    stopArchiveButton->setEnabled(false);
    archiveProgressBar = new QProgressBar(this);
    archiveProgressBar->setObjectName(QStringLiteral("archiveProgressBar"));
    // The text shows the value and the maximum of the bar: 27 readings of 72 planned appear as "27
    // из 72".
    archiveProgressBar->setFormat(QStringLiteral("%v из %m"));
    archiveProgressLabel = new QLabel(this);
    archiveProgressLabel->setObjectName(QStringLiteral("archiveProgressLabel"));
    // A long progress text is cut, never widens the window. It does not wrap either: a label that wraps
    // lays the whole window out anew at every step of the run.
    archiveProgressLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Sets the first state through the same method as later resets; it touches the bar and the
    // label, so both must exist by now.
    clearProgress();

    auto* buttons = new QWidget(this);
    auto* bl = new QGridLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(startArchiveButton, 0, 0);
    bl->addWidget(stopArchiveButton, 0, 1);
    bl->addWidget(archiveProgressBar, 1, 0, 1, 2);
    return buttons;
}

// Both dates start at the day passed in, with hours 0 and 23, so an untouched period covers that
// whole day. The clock is read once, at construction; the dates do not follow it past midnight.
QWidget* ArchivePage::buildPeriod(const QDate& today) {
    // One parent for all period controls lets a single setEnabled() call on it lock or release the
    // whole period.
    periodControls = new QWidget(this);
    periodControls->setObjectName(QStringLiteral("periodControls"));
    auto* pl = new QGridLayout(periodControls);
    pl->setContentsMargins(0, 0, 0, 0);
    auto dateEdit = [&](const QString& name) {
        auto* d = new QDateEdit(today, periodControls);
        d->setObjectName(name);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
        return d;
    };
    periodStartDate = dateEdit(QStringLiteral("periodStartDate"));
    periodStopDate = dateEdit(QStringLiteral("periodStopDate"));
    periodStartHour = spin(QStringLiteral("periodStartHour"), 0, 23, 0, periodControls);
    periodStopHour = spin(QStringLiteral("periodStopHour"), 0, 23, 23, periodControls);
    dailyArchiveButton = new QRadioButton(QStringLiteral("Суточный архив"), periodControls);
    dailyArchiveButton->setObjectName(QStringLiteral("dailyArchiveButton"));
    // The two radio buttons exclude each other because they share a parent. That is why period()
    // can read the hourly one alone: unchecked means daily.
    dailyArchiveButton->setChecked(true);
    hourlyArchiveButton = new QRadioButton(QStringLiteral("Часовой архив"), periodControls);
    hourlyArchiveButton->setObjectName(QStringLiteral("hourlyArchiveButton"));
    newRequestCheck =
        check(QStringLiteral("newRequestCheck"), QStringLiteral("Новый запрос"), false, periodControls);
    excludeRepeatsCheck = check(QStringLiteral("excludeRepeatsCheck"),
                                QStringLiteral("Исключить дублирование запросов"), true, periodControls);
    pl->addWidget(new QLabel(QStringLiteral("Начало периода"), periodControls), 0, 0);
    pl->addWidget(periodStartDate, 0, 1);
    pl->addWidget(periodStartHour, 0, 2);
    pl->addWidget(new QLabel(QStringLiteral("ч."), periodControls), 0, 3);
    pl->addWidget(dailyArchiveButton, 0, 4);
    pl->addWidget(newRequestCheck, 0, 5);
    pl->addWidget(new QLabel(QStringLiteral("Конец периода"), periodControls), 1, 0);
    pl->addWidget(periodStopDate, 1, 1);
    pl->addWidget(periodStopHour, 1, 2);
    pl->addWidget(new QLabel(QStringLiteral("ч."), periodControls), 1, 3);
    pl->addWidget(hourlyArchiveButton, 1, 4);
    pl->addWidget(excludeRepeatsCheck, 1, 5);
    // Column 6 holds no widget; it takes the spare width and keeps the controls packed to the
    // left.
    pl->setColumnStretch(6, 1);
    return periodControls;
}

// Takes a snapshot of the controls, so later edits do not change a period already returned. The
// two ends are passed on as entered, without comparing them; a caller must expect a start later
// than the stop.
ArchivePeriod ArchivePage::period() const {
    ArchivePeriod p;
    p.startDate = periodStartDate->date();
    p.startHour = periodStartHour->value();
    p.stopDate = periodStopDate->date();
    p.stopHour = periodStopHour->value();
    p.hourly = hourlyArchiveButton->isChecked();
    p.newAsk = newRequestCheck->isChecked();
    p.excludeRepeats = excludeRepeatsCheck->isChecked();
    return p;
}

void ArchivePage::showProgress(const RunProgress& p) {
    // The bar counts over all links: 24 moments on each of 3 links give 72.
    const int planned = p.momentsPerLink * p.links;
    // The bar fills with the moments that have their reading, so a run that missed some or was stopped
    // never looks complete; the label says how many were asked and how many got no reading.
    archiveProgressBar->setRange(0, qMax(1, planned));
    // QProgressBar ignores a value outside its range, which would leave the old position on show,
    // so the count is clamped first.
    archiveProgressBar->setValue(qBound(0, p.momentsRead, planned));
    // The link being read; once the run has ended, the last one it read.
    const int link =
        qBound(1, p.state == RunProgress::Finished ? p.linksDone : p.linksDone + 1, qMax(1, p.links));
    // The asked counts belong to the current link, the read and missed counts to the whole run.
    // With 3 links of 24 moments, one link done and 5 moments asked of the next, 27 read and 2
    // missed, it says "Прибор 2 из 3: опрошено 5 из 24. Прочитано 27, не получено 2".
    QString text = QStringLiteral("Прибор %1 из %2: опрошено %3 из %4. Прочитано %5, не получено %6")
                       .arg(link)
                       .arg(p.links)
                       .arg(p.momentsDone)
                       .arg(p.momentsPerLink)
                       .arg(p.momentsRead)
                       .arg(p.momentsFailed);
    // A state other than Finished or Stopped adds no ending.
    if (p.state == RunProgress::Finished) text += QStringLiteral(" (завершено)");
    if (p.state == RunProgress::Stopped) text += QStringLiteral(" (остановлено)");
    archiveProgressLabel->setText(text);
}

void ArchivePage::clearProgress() {
    // The maximum is 1 because a range of 0 to 0 would turn the bar into a moving busy indicator.
    archiveProgressBar->setRange(0, 1);
    archiveProgressBar->setValue(0);
    archiveProgressLabel->clear();
}
