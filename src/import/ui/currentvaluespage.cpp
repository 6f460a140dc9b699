#include "currentvaluespage.h"

#include "importtables.h"
#include "widgetparts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

using namespace WidgetParts;

CurrentValuesPage::CurrentValuesPage(ImportTables& tables, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabSheet1"));
    auto* l = new QVBoxLayout(this);
    StartGetCurParamsButton =
        button(QStringLiteral("StartGetCurParamsButton"), QStringLiteral("Старт"), this);
    StopGetCurParamsButton = button(QStringLiteral("StopGetCurParamsButton"), QStringLiteral("Стоп"), this);
    StopGetCurParamsButton->setEnabled(false);
    MultiAskCurParamsCheckBox = check(QStringLiteral("MultiAskCurParamsCheckBox"),
                                      QStringLiteral("Запрос через каждые"), false, this);
    AskTimeSpinEdit = spin(QStringLiteral("AskTimeSpinEdit"), 10, 500, 30, this);
    Panel12 =
        hbox(this, {MultiAskCurParamsCheckBox, AskTimeSpinEdit, new QLabel(QStringLiteral("с")), nullptr},
             QStringLiteral("Panel12"));
    l->addWidget(hbox(this, {StartGetCurParamsButton, StopGetCurParamsButton, Panel12}));

    PriborParameterStringGrid = gridView(QStringLiteral("PriborParameterStringGrid"), tables.device, this);
    CurParameterStringGrid = gridView(QStringLiteral("CurParameterStringGrid"), tables.current, this);
    l->addWidget(group(QStringLiteral("GroupBox6"), QStringLiteral("Параметры прибора"),
                       PriborParameterStringGrid, this));
    l->addWidget(
        group(QStringLiteral("GroupBox7"), QStringLiteral("Показания"), CurParameterStringGrid, this));
}
