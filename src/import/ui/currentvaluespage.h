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

    QPushButton* StartGetCurParamsButton = nullptr;
    QPushButton* StopGetCurParamsButton = nullptr;
    QWidget* Panel12 = nullptr;
    QCheckBox* MultiAskCurParamsCheckBox = nullptr;
    QSpinBox* AskTimeSpinEdit = nullptr;
    QTableView* PriborParameterStringGrid = nullptr;
    QTableView* CurParameterStringGrid = nullptr;
};
