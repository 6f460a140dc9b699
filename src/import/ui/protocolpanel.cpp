/*
 * Builds a group box that mirrors a protocol log through the log's signals: the option row sits
 * above a read-only, unwrapped text view that grows and empties with the log.
 */
#include "protocolpanel.h"

#include "protocollog.h"
#include "widgetparts.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

ProtocolPanel::ProtocolPanel(ProtocolLog& log, QWidget* parent)
    : QGroupBox(QStringLiteral("Протокол"), parent) {
    setObjectName(QStringLiteral("protocolPanel"));
    clearBeforeRunCheck = WidgetParts::check(QStringLiteral("clearBeforeRunCheck"),
                                             QStringLiteral("Очистка перед запросом"), true, this);
    protocolOptions =
        WidgetParts::hbox(this, {clearBeforeRunCheck, nullptr}, QStringLiteral("protocolOptions"));
    protocolView = new QPlainTextEdit(this);
    protocolView->setObjectName(QStringLiteral("protocolView"));
    protocolView->setReadOnly(true);
    protocolView->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* l = new QVBoxLayout(this);
    const int m = WidgetParts::kFrameMargin;
    l->setContentsMargins(m, m, m, m);
    l->addWidget(protocolOptions);
    l->addWidget(protocolView);
    // Nothing copies lines the log already holds, so the view shows only what is added after this
    // point. The view is the receiver, so its destruction ends both connections.
    connect(&log, &ProtocolLog::lineAdded, protocolView, &QPlainTextEdit::appendPlainText);
    connect(&log, &ProtocolLog::cleared, protocolView, &QPlainTextEdit::clear);
}
