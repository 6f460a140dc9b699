/*
 * Builds the tabs where the operator describes the meter links and their wait times, and turns the
 * controls into plain values for the caller. The constructor creates all controls, so the other
 * methods use them without null checks. source() takes a snapshot of the link controls, while
 * waits() and setWaits() carry the six times out of and into the spin boxes. The connection list
 * belongs to the caller: the list page edits it in place and source() passes on its address, so it
 * must outlive both the panel and the snapshots.
 */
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
    setObjectName(QStringLiteral("sourcePanel"));
    // The tab widget has to exist before the build methods run, because each of them makes its
    // page a child of it.
    sourceTabs = new QTabWidget(this);
    sourceTabs->setObjectName(QStringLiteral("sourceTabs"));
    // The order of these tabs is a contract: source() casts the current index straight to
    // ConnectionSource::Page. Inserting or moving a tab without changing that enum would make a
    // page be read as another kind of source.
    sourceTabs->addTab(buildComPage(), QStringLiteral("COM порт"));
    sourceTabs->addTab(buildTcpPage(), QStringLiteral("TCP/IP"));
    sourceTabs->addTab(buildListPage(), QStringLiteral("Список"));
    sourceTabs->addTab(buildSettingsPage(), QStringLiteral("Настройки"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
    l->addWidget(sourceTabs);
}

QWidget* SourcePanel::buildComPage() {
    auto* com = new QWidget(sourceTabs);
    com->setObjectName(QStringLiteral("comPage"));
    auto* cl = new QGridLayout(com);
    comPortBox = new QComboBox(com);
    comPortBox->setObjectName(QStringLiteral("comPortBox"));
    // An editable box lets the operator type a port that the list does not offer. That is why
    // source() takes the text of the box and not the index of an item.
    comPortBox->setEditable(true);
    refreshPortsButton = new QToolButton(com);
    refreshPortsButton->setObjectName(QStringLiteral("refreshPortsButton"));
    refreshPortsButton->setText(QStringLiteral("↻"));
    refreshPortsButton->setToolTip(QStringLiteral("Обновить перечень доступных COM-портов"));
    comMeterNumber = spin(QStringLiteral("comMeterNumber"), 0, 31, 1, com);
    modemCheck = check(QStringLiteral("modemCheck"), QStringLiteral("Модем:"), false, com);
    phoneEdit = new QLineEdit(com);
    phoneEdit->setObjectName(QStringLiteral("phoneEdit"));
    // The fixed characters of the mask belong to text(), and a 0 in the mask stands for an
    // optional digit. The phone is therefore never an empty string, even with no digits entered,
    // and only modemCheck tells whether a modem is wanted.
    phoneEdit->setInputMask(QStringLiteral("+7-000-000-0000"));
    phoneEdit->setText(QStringLiteral("+7-922-555-0147"));
    comReverseCheck =
        check(QStringLiteral("comReverseCheck"), QStringLiteral("Прибор с реверсом"), false, com);
    cl->addWidget(new QLabel(QStringLiteral("Порт:"), com), 0, 0);
    cl->addWidget(hbox(com, {comPortBox, refreshPortsButton}), 0, 1);
    cl->addWidget(new QLabel(QStringLiteral("Номер устройства:"), com), 1, 0);
    cl->addWidget(comMeterNumber, 1, 1);
    cl->addWidget(modemCheck, 2, 0);
    cl->addWidget(phoneEdit, 2, 1);
    cl->addWidget(comReverseCheck, 3, 0, 1, 2);
    // The empty row 4 takes the spare height, which keeps rows 0 to 3 together at the top of the
    // page.
    cl->setRowStretch(4, 1);
    return com;
}

QWidget* SourcePanel::buildTcpPage() {
    auto* tcp = new QWidget(sourceTabs);
    tcp->setObjectName(QStringLiteral("tcpPage"));
    auto* tl = new QGridLayout(tcp);
    serverIpEdit = new QLineEdit(QStringLiteral("127.0.0.1"), tcp);
    serverIpEdit->setObjectName(QStringLiteral("serverIpEdit"));
    // The port is a plain text field without a validator, so source() passes it on as text and
    // converting it to a number is left to the reader of the snapshot.
    serverPortEdit = new QLineEdit(QStringLiteral("5555"), tcp);
    serverPortEdit->setObjectName(QStringLiteral("serverPortEdit"));
    tcpMeterNumber = spin(QStringLiteral("tcpMeterNumber"), 0, 31, 1, tcp);
    tcpReverseCheck =
        check(QStringLiteral("tcpReverseCheck"), QStringLiteral("Прибор с реверсом"), false, tcp);
    tl->addWidget(new QLabel(QStringLiteral("IP адрес сервера:"), tcp), 0, 0);
    tl->addWidget(serverIpEdit, 0, 1);
    tl->addWidget(new QLabel(QStringLiteral("Порт:"), tcp), 1, 0);
    tl->addWidget(serverPortEdit, 1, 1);
    tl->addWidget(new QLabel(QStringLiteral("Номер устройства:"), tcp), 2, 0);
    tl->addWidget(tcpMeterNumber, 2, 1);
    tl->addWidget(tcpReverseCheck, 3, 0, 1, 2);
    tl->setRowStretch(4, 1);
    return tcp;
}

QWidget* SourcePanel::buildListPage() {
    auto* list = new QWidget(sourceTabs);
    list->setObjectName(QStringLiteral("listPage"));
    auto* ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 0, 0, 0);
    // The view works on the caller's table itself, so an edit made here is already in the list
    // that source() points to, with no separate step to apply it.
    connectionListTable = gridView(QStringLiteral("connectionListTable"), m_connectList, list);
    connectionListTable->setEditTriggers(QAbstractItemView::DoubleClicked |
                                         QAbstractItemView::EditKeyPressed |
                                         QAbstractItemView::AnyKeyPressed);
    ll->addWidget(connectionListTable);
    return list;
}

QWidget* SourcePanel::buildSettingsPage() {
    auto* settings = new QWidget(sourceTabs);
    settings->setObjectName(QStringLiteral("waitsPage"));
    auto* sl = new QGridLayout(settings);
    sl->addWidget(new QLabel(QStringLiteral("Время ожидания перед запросом ответа, мс"), settings), 0, 0, 1,
                  3);
    sl->addWidget(new QLabel(QStringLiteral("Первичное"), settings), 1, 1);
    sl->addWidget(new QLabel(QStringLiteral("Повторное"), settings), 1, 2);
    // The ranges repeat those in LinkWaits::clamped() and the starting values repeat the defaults
    // of LinkWaits. Change them together: a spin box with a narrower range would silently alter a
    // value that clamped() had let through.
    comFirstWait = spin(QStringLiteral("comFirstWait"), 20, 5000, 50, settings);
    comRepeatWait = spin(QStringLiteral("comRepeatWait"), 5, 2000, 10, settings);
    modemFirstWait = spin(QStringLiteral("modemFirstWait"), 100, 5000, 500, settings);
    modemRepeatWait = spin(QStringLiteral("modemRepeatWait"), 50, 2000, 100, settings);
    tcpFirstWait = spin(QStringLiteral("tcpFirstWait"), 100, 5000, 300, settings);
    tcpRepeatWait = spin(QStringLiteral("tcpRepeatWait"), 50, 2000, 50, settings);
    const QList<std::pair<QString, std::pair<QSpinBox*, QSpinBox*>>> rows{
        {QStringLiteral("COM порт"), {comFirstWait, comRepeatWait}},
        {QStringLiteral("Модем"), {modemFirstWait, modemRepeatWait}},
        {QStringLiteral("TCP\\IP"), {tcpFirstWait, tcpRepeatWait}}};
    // Rows 0 and 1 hold the heading and the column captions, so the three pairs fill rows 2 to 4.
    // The loop leaves r at 5, the first free row, which then takes the stretch.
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

// Collects the fields of the COM and TCP pages whichever tab is shown; the page field tells the
// reader which of them apply. The list is passed as a pointer, so later edits of the table show
// through an earlier snapshot.
ConnectionSource SourcePanel::source() const {
    ConnectionSource s;
    s.page = ConnectionSource::Page(sourceTabs->currentIndex());
    s.comPort = comPortBox->currentText();
    s.deviceNumber = comMeterNumber->value();
    s.viaModem = modemCheck->isChecked();
    s.phone = phoneEdit->text();
    s.comReverse = comReverseCheck->isChecked();
    s.serverIp = serverIpEdit->text();
    s.serverPort = serverPortEdit->text();
    s.tcpDeviceNumber = tcpMeterNumber->value();
    s.tcpReverse = tcpReverseCheck->isChecked();
    s.list = &m_connectList;
    return s;
}

LinkWaits SourcePanel::waits() const {
    // The values are matched to the members of LinkWaits by position: first and repeat wait for
    // COM, then modem, then TCP. All six are int, so a swapped pair would still compile.
    return LinkWaits{comFirstWait->value(),    comRepeatWait->value(), modemFirstWait->value(),
                     modemRepeatWait->value(), tcpFirstWait->value(),  tcpRepeatWait->value()};
}

void SourcePanel::setWaits(const LinkWaits& waits) {
    // Clamping first brings stray values into range before they reach the controls: a com1 of 10
    // is shown as 20, and a tcp2 of 9000 as 2000.
    const LinkWaits w = waits.clamped();
    comFirstWait->setValue(w.com1);
    comRepeatWait->setValue(w.com2);
    modemFirstWait->setValue(w.modem1);
    modemRepeatWait->setValue(w.modem2);
    tcpFirstWait->setValue(w.tcp1);
    tcpRepeatWait->setValue(w.tcp2);
}

void SourcePanel::refreshPorts(const QString& programFolder) {
    // The text must be read before clear(), which also empties the edit field of the box.
    const QString shown = comPortBox->currentText();
    const PortList ports = ListComPorts(programFolder);
    comPortBox->clear();
    // Skipping empty parts keeps blank entries out of the box: "COM1;;COM3;" gives two items.
    for (const QString& p : ports.text.split(u';', Qt::SkipEmptyParts))
        comPortBox->addItem(p);
    // The first port is the fallback, and the loop can start at 1 because item 0 is already
    // chosen. With COM3 shown and the list COM1, COM3, index 0 is set first and then 1. A shown
    // port that is not in the new list gives way to the first one; with no ports the box stays
    // empty.
    if (comPortBox->count() > 0) comPortBox->setCurrentIndex(0);
    for (int i = 1; i < comPortBox->count(); ++i)
        if (comPortBox->itemText(i) == shown) comPortBox->setCurrentIndex(i);
}
