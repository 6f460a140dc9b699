/*
 * Lays out the current-values tab: a row with the run buttons and the repeat controls, above the
 * device-parameter and current-values tables. The constructor is all the code there is and
 * connects no signals, so starting, stopping and repeating are left to the code that uses the
 * public pointers.
 */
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
    setObjectName(QStringLiteral("currentValuesPage"));
    auto* l = new QVBoxLayout(this);
    startCurrentButton = button(QStringLiteral("startCurrentButton"), QStringLiteral("Старт"), this);
    stopCurrentButton = button(QStringLiteral("stopCurrentButton"), QStringLiteral("Стоп"), this);
    // Disabled until the code that runs the command enables it.
    stopCurrentButton->setEnabled(false);
    repeatCheck = check(QStringLiteral("repeatCheck"), QStringLiteral("Запрос через каждые"), false, this);
    // Accepts 10 to 500 seconds and starts at 30.
    repeatSeconds = spin(QStringLiteral("repeatSeconds"), 10, 500, 30, this);
    // One container for the repeat controls, so they can be disabled together.
    repeatControls = hbox(this, {repeatCheck, repeatSeconds, new QLabel(QStringLiteral("с")), nullptr},
                          QStringLiteral("repeatControls"));
    l->addWidget(hbox(this, {startCurrentButton, stopCurrentButton, repeatControls}));

    meterParametersTable = gridView(QStringLiteral("meterParametersTable"), tables.device, this);
    currentValuesTable = gridView(QStringLiteral("currentValuesTable"), tables.current, this);
    l->addWidget(group(QStringLiteral("meterParametersGroup"), QStringLiteral("Параметры прибора"),
                       meterParametersTable, this));
    l->addWidget(
        group(QStringLiteral("currentValuesGroup"), QStringLiteral("Показания"), currentValuesTable, this));
}
