#pragma once

#include "metersink.h"
#include "pollsession.h"

#include <QWidget>

class Clock;
class ImportTables;
class QCheckBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableView;

// "Показания из архива" of the import window: Start/Stop of the archive run with its progress, the period,
// the client-and-meter and archive tables, and "Сохранить в БД" / "Закрыть".
class ArchivePage : public QWidget {
    Q_OBJECT
public:
    ArchivePage(const Clock& clock, ImportTables& tables, QWidget* parent);

    ArchivePeriod period() const;
    // The bar: moments read of the moments planned. The label: the link being read and the moments asked of
    // it, the moments read and missed so far and, once the run has ended, how it ended.
    void showProgress(const RunProgress& progress);
    void clearProgress();

    QPushButton* StartGetArchButton = nullptr;
    QPushButton* StopGetArchButton = nullptr;
    QProgressBar* ArchProgressBar = nullptr;
    QLabel* ArchProgressLabel = nullptr;
    QWidget* Panel13 = nullptr;
    QDateEdit* StartDateEdit = nullptr;
    QSpinBox* StartTimeHSpinEdit = nullptr;
    QDateEdit* StopDateEdit = nullptr;
    QSpinBox* StopTimeHSpinEdit = nullptr;
    QRadioButton* AskDayRadioButton = nullptr;
    QRadioButton* AskHourRadioButton = nullptr;
    QCheckBox* NewAskCheckBox = nullptr;
    QCheckBox* ExcRepeatReqCheckBox = nullptr;
    QTableView* ClientAndPriborStringGrid = nullptr;
    QTableView* ImportMeasuringStringGrid = nullptr;
    QWidget* Panel5 = nullptr;
    QPushButton* SaveDBButton = nullptr;
    QPushButton* Button6 = nullptr;

private:
    QWidget* buildRunControls();
    QWidget* buildPeriod(const QDate& today);
};
