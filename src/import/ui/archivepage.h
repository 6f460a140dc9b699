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

    QPushButton* startArchiveButton = nullptr;
    QPushButton* stopArchiveButton = nullptr;
    QProgressBar* archiveProgressBar = nullptr;
    QLabel* archiveProgressLabel = nullptr;
    QWidget* periodControls = nullptr;
    QDateEdit* periodStartDate = nullptr;
    QSpinBox* periodStartHour = nullptr;
    QDateEdit* periodStopDate = nullptr;
    QSpinBox* periodStopHour = nullptr;
    QRadioButton* dailyArchiveButton = nullptr;
    QRadioButton* hourlyArchiveButton = nullptr;
    QCheckBox* newRequestCheck = nullptr;
    QCheckBox* excludeRepeatsCheck = nullptr;
    QTableView* clientsAndMetersTable = nullptr;
    QTableView* archiveTable = nullptr;
    QWidget* saveAndCloseButtons = nullptr;
    QPushButton* saveToDatabaseButton = nullptr;
    QPushButton* closeButton = nullptr;

private:
    QWidget* buildRunControls();
    QWidget* buildPeriod(const QDate& today);
};
