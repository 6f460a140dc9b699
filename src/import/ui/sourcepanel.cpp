#include "sourcepanel.h"

#include "meterlink.h"
#include "texttable.h"
#include "widgetparts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace WidgetParts;

SourcePanel::SourcePanel(TextTable& connectList, QWidget* parent)
    : QGroupBox(QStringLiteral("Источник данных"), parent), m_connectList(connectList) {
    setObjectName(QStringLiteral("GroupBox1"));
    PageControl2 = new QTabWidget(this);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    PageControl2->addTab(buildComPage(), QStringLiteral("COM порт"));
    PageControl2->addTab(buildTcpPage(), QStringLiteral("TCP/IP"));
    PageControl2->addTab(buildListPage(), QStringLiteral("Список"));
    PageControl2->addTab(buildSettingsPage(), QStringLiteral("Настройки"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(PageControl2);
}

QWidget* SourcePanel::buildComPage() {
    auto* com = new QWidget(PageControl2);
    com->setObjectName(QStringLiteral("TabSheet3"));
    auto* cl = new QGridLayout(com);
    COMportComboBox = new QComboBox(com);
    COMportComboBox->setObjectName(QStringLiteral("COMportComboBox"));
    COMportComboBox->setEditable(true);
    SpeedButton1 = new QToolButton(com);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("↻"));
    SpeedButton1->setToolTip(QStringLiteral("Обновить перечень доступных COM-портов"));
    NumPriborSpinEdit = spin(QStringLiteral("NumPriborSpinEdit"), 0, 31, 1, com);
    ModemCheckBox = check(QStringLiteral("ModemCheckBox"), QStringLiteral("Модем:"), false, com);
    MaskEdit1 = new QLineEdit(com);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setInputMask(QStringLiteral("+7-000-000-0000"));
    MaskEdit1->setText(QStringLiteral("+7-922-555-0147"));
    COM_ReversCheckBox =
        check(QStringLiteral("COM_ReversCheckBox"), QStringLiteral("Прибор с реверсом"), false, com);
    cl->addWidget(new QLabel(QStringLiteral("Порт:"), com), 0, 0);
    cl->addWidget(hbox(com, {COMportComboBox, SpeedButton1}), 0, 1);
    cl->addWidget(new QLabel(QStringLiteral("Номер устройства:"), com), 1, 0);
    cl->addWidget(NumPriborSpinEdit, 1, 1);
    cl->addWidget(ModemCheckBox, 2, 0);
    cl->addWidget(MaskEdit1, 2, 1);
    cl->addWidget(COM_ReversCheckBox, 3, 0, 1, 2);
    cl->setRowStretch(4, 1);
    return com;
}

QWidget* SourcePanel::buildTcpPage() {
    auto* tcp = new QWidget(PageControl2);
    tcp->setObjectName(QStringLiteral("TabSheet4"));
    auto* tl = new QGridLayout(tcp);
    ServerIPEdit = new QLineEdit(QStringLiteral("127.0.0.1"), tcp);
    ServerIPEdit->setObjectName(QStringLiteral("ServerIPEdit"));
    ServerPortEdit = new QLineEdit(QStringLiteral("5555"), tcp);
    ServerPortEdit->setObjectName(QStringLiteral("ServerPortEdit"));
    NumPriborSpinEdit1 = spin(QStringLiteral("NumPriborSpinEdit1"), 0, 31, 1, tcp);
    TCP_ReversCheckBox =
        check(QStringLiteral("TCP_ReversCheckBox"), QStringLiteral("Прибор с реверсом"), false, tcp);
    tl->addWidget(new QLabel(QStringLiteral("IP адрес сервера:"), tcp), 0, 0);
    tl->addWidget(ServerIPEdit, 0, 1);
    tl->addWidget(new QLabel(QStringLiteral("Порт:"), tcp), 1, 0);
    tl->addWidget(ServerPortEdit, 1, 1);
    tl->addWidget(new QLabel(QStringLiteral("Номер устройства:"), tcp), 2, 0);
    tl->addWidget(NumPriborSpinEdit1, 2, 1);
    tl->addWidget(TCP_ReversCheckBox, 3, 0, 1, 2);
    tl->setRowStretch(4, 1);
    return tcp;
}

QWidget* SourcePanel::buildListPage() {
    auto* list = new QWidget(PageControl2);
    list->setObjectName(QStringLiteral("TabSheet5"));
    auto* ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 0, 0, 0);
    ConnectStringGrid = gridView(QStringLiteral("ConnectStringGrid"), m_connectList, list);
    ConnectStringGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                       QAbstractItemView::AnyKeyPressed);
    ll->addWidget(ConnectStringGrid);
    return list;
}

QWidget* SourcePanel::buildSettingsPage() {
    auto* settings = new QWidget(PageControl2);
    settings->setObjectName(QStringLiteral("TabSheet6"));
    auto* sl = new QGridLayout(settings);
    sl->addWidget(new QLabel(QStringLiteral("Время ожидания перед запросом ответа, мс"), settings), 0, 0, 1,
                  3);
    sl->addWidget(new QLabel(QStringLiteral("Первичное"), settings), 1, 1);
    sl->addWidget(new QLabel(QStringLiteral("Повторное"), settings), 1, 2);
    TimeCOM1_SpinEdit = spin(QStringLiteral("TimeCOM1_SpinEdit"), 20, 5000, 50, settings);
    TimeCOM2_SpinEdit = spin(QStringLiteral("TimeCOM2_SpinEdit"), 5, 2000, 10, settings);
    TimeModem1_SpinEdit = spin(QStringLiteral("TimeModem1_SpinEdit"), 100, 5000, 500, settings);
    TimeModem2_SpinEdit = spin(QStringLiteral("TimeModem2_SpinEdit"), 50, 2000, 100, settings);
    TimeTCP1_SpinEdit = spin(QStringLiteral("TimeTCP1_SpinEdit"), 100, 5000, 300, settings);
    TimeTCP2_SpinEdit = spin(QStringLiteral("TimeTCP2_SpinEdit"), 50, 2000, 50, settings);
    const QList<std::pair<QString, std::pair<QSpinBox*, QSpinBox*>>> rows{
        {QStringLiteral("COM порт"), {TimeCOM1_SpinEdit, TimeCOM2_SpinEdit}},
        {QStringLiteral("Модем"), {TimeModem1_SpinEdit, TimeModem2_SpinEdit}},
        {QStringLiteral("TCP\\IP"), {TimeTCP1_SpinEdit, TimeTCP2_SpinEdit}}};
    int r = 2;
    for (const auto& [caption, edits] : rows) {
        sl->addWidget(new QLabel(caption, settings), r, 0);
        sl->addWidget(edits.first, r, 1);
        sl->addWidget(edits.second, r, 2);
        ++r;
    }
    sl->setRowStretch(r, 1);
    return settings;
}

ConnectionSource SourcePanel::source() const {
    ConnectionSource s;
    s.page = ConnectionSource::Page(PageControl2->currentIndex());
    s.comPort = COMportComboBox->currentText();
    s.deviceNumber = NumPriborSpinEdit->value();
    s.viaModem = ModemCheckBox->isChecked();
    s.phone = MaskEdit1->text();
    s.comReverse = COM_ReversCheckBox->isChecked();
    s.serverIp = ServerIPEdit->text();
    s.serverPort = ServerPortEdit->text();
    s.tcpDeviceNumber = NumPriborSpinEdit1->value();
    s.tcpReverse = TCP_ReversCheckBox->isChecked();
    s.list = &m_connectList;
    return s;
}

LinkWaits SourcePanel::waits() const {
    return LinkWaits{TimeCOM1_SpinEdit->value(),   TimeCOM2_SpinEdit->value(), TimeModem1_SpinEdit->value(),
                     TimeModem2_SpinEdit->value(), TimeTCP1_SpinEdit->value(), TimeTCP2_SpinEdit->value()};
}

void SourcePanel::setWaits(const LinkWaits& waits) {
    const LinkWaits w = waits.clamped();
    TimeCOM1_SpinEdit->setValue(w.com1);
    TimeCOM2_SpinEdit->setValue(w.com2);
    TimeModem1_SpinEdit->setValue(w.modem1);
    TimeModem2_SpinEdit->setValue(w.modem2);
    TimeTCP1_SpinEdit->setValue(w.tcp1);
    TimeTCP2_SpinEdit->setValue(w.tcp2);
}

void SourcePanel::refreshPorts(const QString& programFolder) {
    const QString shown = COMportComboBox->currentText();
    const PortList ports = ListComPorts(programFolder);
    COMportComboBox->clear();
    for (const QString& p : ports.text.split(u';', Qt::SkipEmptyParts))
        COMportComboBox->addItem(p);
    if (COMportComboBox->count() > 0) COMportComboBox->setCurrentIndex(0);
    for (int i = 1; i < COMportComboBox->count(); ++i)
        if (COMportComboBox->itemText(i) == shown) COMportComboBox->setCurrentIndex(i);
}
