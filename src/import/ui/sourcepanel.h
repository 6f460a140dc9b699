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

    QTabWidget* sourceTabs = nullptr;
    QComboBox* comPortBox = nullptr;
    QToolButton* refreshPortsButton = nullptr;
    QSpinBox* comMeterNumber = nullptr;
    QCheckBox* modemCheck = nullptr;
    QLineEdit* phoneEdit = nullptr;
    QCheckBox* comReverseCheck = nullptr;
    QLineEdit* serverIpEdit = nullptr;
    QLineEdit* serverPortEdit = nullptr;
    QSpinBox* tcpMeterNumber = nullptr;
    QCheckBox* tcpReverseCheck = nullptr;
    QTableView* connectionListTable = nullptr;
    QSpinBox* comFirstWait = nullptr;
    QSpinBox* comRepeatWait = nullptr;
    QSpinBox* modemFirstWait = nullptr;
    QSpinBox* modemRepeatWait = nullptr;
    QSpinBox* tcpFirstWait = nullptr;
    QSpinBox* tcpRepeatWait = nullptr;

private:
    QWidget* buildComPage();
    QWidget* buildTcpPage();
    QWidget* buildListPage();
    QWidget* buildSettingsPage();

    TextTable& m_connectList;
};
