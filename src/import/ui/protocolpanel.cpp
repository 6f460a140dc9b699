#include "protocolpanel.h"

#include "protocollog.h"
#include "widgetparts.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

ProtocolPanel::ProtocolPanel(ProtocolLog& log, QWidget* parent)
    : QGroupBox(QStringLiteral("Протокол"), parent) {
    setObjectName(QStringLiteral("GroupBox2"));
    ClearProtokolCheckBox = WidgetParts::check(QStringLiteral("ClearProtokolCheckBox"),
                                               QStringLiteral("Очистка перед запросом"), true, this);
    Panel3 = WidgetParts::hbox(this, {ClearProtokolCheckBox, nullptr}, QStringLiteral("Panel3"));
    ProtokolMemo = new QPlainTextEdit(this);
    ProtokolMemo->setObjectName(QStringLiteral("ProtokolMemo"));
    ProtokolMemo->setReadOnly(true);
    ProtokolMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(Panel3);
    l->addWidget(ProtokolMemo);
    connect(&log, &ProtocolLog::lineAdded, ProtokolMemo, &QPlainTextEdit::appendPlainText);
    connect(&log, &ProtocolLog::cleared, ProtokolMemo, &QPlainTextEdit::clear);
}
