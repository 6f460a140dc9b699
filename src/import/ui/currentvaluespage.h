#pragma once

#include <QWidget>

class ImportTables;
class QCheckBox;
class QPushButton;
class QSpinBox;
class QTableView;

// "Текущие показания" of the import window: Start/Stop of the current-values command, its repetition, and
// the device-parameter and current-values tables.
class CurrentValuesPage : public QWidget {
    Q_OBJECT
public:
    CurrentValuesPage(ImportTables& tables, QWidget* parent);

    QPushButton* startCurrentButton = nullptr;
    QPushButton* stopCurrentButton = nullptr;
    QWidget* repeatControls = nullptr;
    QCheckBox* repeatCheck = nullptr;
    QSpinBox* repeatSeconds = nullptr;
    QTableView* meterParametersTable = nullptr;
    QTableView* currentValuesTable = nullptr;
};
