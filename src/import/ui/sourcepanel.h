#pragma once

#include "connectionsource.h"
#include "linkwaits.h"

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QTableView;
class QToolButton;

// "Источник данных" of the import window: where the links of a meter command come from (a COM port, a TCP
// server or the connection list) and the wait times of the links ("Настройки").
class SourcePanel : public QGroupBox {
    Q_OBJECT
public:
    SourcePanel(TextTable& connectList, QWidget* parent);

    // What the controls say; the list page reads the connection list.
    ConnectionSource source() const;
    LinkWaits waits() const;
    void setWaits(const LinkWaits& waits);
    // Fills the port list with the ports that open now, keeping the shown one where it still opens.
    void refreshPorts(const QString& programFolder);

    QTabWidget* PageControl2 = nullptr;
    QComboBox* COMportComboBox = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QSpinBox* NumPriborSpinEdit = nullptr;
    QCheckBox* ModemCheckBox = nullptr;
    QLineEdit* MaskEdit1 = nullptr;
    QCheckBox* COM_ReversCheckBox = nullptr;
    QLineEdit* ServerIPEdit = nullptr;
    QLineEdit* ServerPortEdit = nullptr;
    QSpinBox* NumPriborSpinEdit1 = nullptr;
    QCheckBox* TCP_ReversCheckBox = nullptr;
    QTableView* ConnectStringGrid = nullptr;
    QSpinBox* TimeCOM1_SpinEdit = nullptr;
    QSpinBox* TimeCOM2_SpinEdit = nullptr;
    QSpinBox* TimeModem1_SpinEdit = nullptr;
    QSpinBox* TimeModem2_SpinEdit = nullptr;
    QSpinBox* TimeTCP1_SpinEdit = nullptr;
    QSpinBox* TimeTCP2_SpinEdit = nullptr;

private:
    QWidget* buildComPage();
    QWidget* buildTcpPage();
    QWidget* buildListPage();
    QWidget* buildSettingsPage();

    TextTable& m_connectList;
};
