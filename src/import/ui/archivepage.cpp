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
    setObjectName(QStringLiteral("TabSheet2"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(hbox(this, {buildRunControls(), buildPeriod(clock.now().date())}));
    // The progress text has the page's width to itself: the column of the buttons is too narrow for it.
    l->addWidget(ArchProgressLabel);

    const auto editable = QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed;
    ClientAndPriborStringGrid = gridView(QStringLiteral("ClientAndPriborStringGrid"), tables.clients, this);
    ClientAndPriborStringGrid->setEditTriggers(editable);
    ImportMeasuringStringGrid = gridView(QStringLiteral("ImportMeasuringStringGrid"), tables.archive, this);
    ImportMeasuringStringGrid->setEditTriggers(editable);
    auto* tablesSplit = new QSplitter(Qt::Vertical, this);
    tablesSplit->addWidget(group(QStringLiteral("GroupBox8"),
                                 QStringLiteral("Информация о клиенте и параметры прибора"),
                                 ClientAndPriborStringGrid, tablesSplit));
    tablesSplit->addWidget(group(QStringLiteral("GroupBox9"), QStringLiteral("Показания"),
                                 ImportMeasuringStringGrid, tablesSplit));
    tablesSplit->setStretchFactor(1, 3);
    l->addWidget(tablesSplit, 1);

    SaveDBButton = button(QStringLiteral("SaveDBButton"), QStringLiteral("Сохранить в БД"), this);
    Button6 = button(QStringLiteral("Button6"), QStringLiteral("Закрыть"), this);
    Panel5 = hbox(this, {nullptr, SaveDBButton, Button6}, QStringLiteral("Panel5"));
    l->addWidget(Panel5);
}

QWidget* ArchivePage::buildRunControls() {
    StartGetArchButton = button(QStringLiteral("StartGetArchButton"), QStringLiteral("Старт"), this);
    StartGetArchButton->setToolTip(QStringLiteral("Запросить показания у прибора учета"));
    StopGetArchButton = button(QStringLiteral("StopGetArchButton"), QStringLiteral("Стоп"), this);
    StopGetArchButton->setEnabled(false);
    ArchProgressBar = new QProgressBar(this);
    ArchProgressBar->setObjectName(QStringLiteral("ArchProgressBar"));
    ArchProgressBar->setFormat(QStringLiteral("%v из %m"));
    ArchProgressLabel = new QLabel(this);
    ArchProgressLabel->setObjectName(QStringLiteral("ArchProgressLabel"));
    // A long progress text is cut, never widens the window. It does not wrap either: a label that wraps
    // lays the whole window out anew at every step of the run.
    ArchProgressLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    clearProgress();

    auto* buttons = new QWidget(this);
    auto* bl = new QGridLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(StartGetArchButton, 0, 0);
    bl->addWidget(StopGetArchButton, 0, 1);
    bl->addWidget(ArchProgressBar, 1, 0, 1, 2);
    return buttons;
}

QWidget* ArchivePage::buildPeriod(const QDate& today) {
    Panel13 = new QWidget(this);
    Panel13->setObjectName(QStringLiteral("Panel13"));
    auto* pl = new QGridLayout(Panel13);
    pl->setContentsMargins(0, 0, 0, 0);
    auto dateEdit = [&](const QString& name) {
        auto* d = new QDateEdit(today, Panel13);
        d->setObjectName(name);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
        return d;
    };
    StartDateEdit = dateEdit(QStringLiteral("StartDateEdit"));
    StopDateEdit = dateEdit(QStringLiteral("StopDateEdit"));
    StartTimeHSpinEdit = spin(QStringLiteral("StartTimeHSpinEdit"), 0, 23, 0, Panel13);
    StopTimeHSpinEdit = spin(QStringLiteral("StopTimeHSpinEdit"), 0, 23, 23, Panel13);
    AskDayRadioButton = new QRadioButton(QStringLiteral("Суточный архив"), Panel13);
    AskDayRadioButton->setObjectName(QStringLiteral("AskDayRadioButton"));
    AskDayRadioButton->setChecked(true);
    AskHourRadioButton = new QRadioButton(QStringLiteral("Часовой архив"), Panel13);
    AskHourRadioButton->setObjectName(QStringLiteral("AskHourRadioButton"));
    NewAskCheckBox = check(QStringLiteral("NewAskCheckBox"), QStringLiteral("Новый запрос"), false, Panel13);
    ExcRepeatReqCheckBox = check(QStringLiteral("ExcRepeatReqCheckBox"),
                                 QStringLiteral("Исключить дублирование запросов"), true, Panel13);
    pl->addWidget(new QLabel(QStringLiteral("Начало периода"), Panel13), 0, 0);
    pl->addWidget(StartDateEdit, 0, 1);
    pl->addWidget(StartTimeHSpinEdit, 0, 2);
    pl->addWidget(new QLabel(QStringLiteral("ч."), Panel13), 0, 3);
    pl->addWidget(AskDayRadioButton, 0, 4);
    pl->addWidget(NewAskCheckBox, 0, 5);
    pl->addWidget(new QLabel(QStringLiteral("Конец периода"), Panel13), 1, 0);
    pl->addWidget(StopDateEdit, 1, 1);
    pl->addWidget(StopTimeHSpinEdit, 1, 2);
    pl->addWidget(new QLabel(QStringLiteral("ч."), Panel13), 1, 3);
    pl->addWidget(AskHourRadioButton, 1, 4);
    pl->addWidget(ExcRepeatReqCheckBox, 1, 5);
    pl->setColumnStretch(6, 1);
    return Panel13;
}

ArchivePeriod ArchivePage::period() const {
    ArchivePeriod p;
    p.startDate = StartDateEdit->date();
    p.startHour = StartTimeHSpinEdit->value();
    p.stopDate = StopDateEdit->date();
    p.stopHour = StopTimeHSpinEdit->value();
    p.hourly = AskHourRadioButton->isChecked();
    p.newAsk = NewAskCheckBox->isChecked();
    p.excludeRepeats = ExcRepeatReqCheckBox->isChecked();
    return p;
}

void ArchivePage::showProgress(const RunProgress& p) {
    const int planned = p.momentsPerLink * p.links;
    // The bar fills with the moments that have their reading, so a run that missed some or was stopped
    // never looks complete; the label says how many were asked and how many got no reading.
    ArchProgressBar->setRange(0, qMax(1, planned));
    ArchProgressBar->setValue(qBound(0, p.momentsRead, planned));
    // The link being read; once the run has ended, the last one it read.
    const int link =
        qBound(1, p.state == RunProgress::Finished ? p.linksDone : p.linksDone + 1, qMax(1, p.links));
    QString text = QStringLiteral("Прибор %1 из %2: опрошено %3 из %4. Прочитано %5, не получено %6")
                       .arg(link)
                       .arg(p.links)
                       .arg(p.momentsDone)
                       .arg(p.momentsPerLink)
                       .arg(p.momentsRead)
                       .arg(p.momentsFailed);
    if (p.state == RunProgress::Finished) text += QStringLiteral(" (завершено)");
    if (p.state == RunProgress::Stopped) text += QStringLiteral(" (остановлено)");
    ArchProgressLabel->setText(text);
}

void ArchivePage::clearProgress() {
    ArchProgressBar->setRange(0, 1);
    ArchProgressBar->setValue(0);
    ArchProgressLabel->clear();
}
