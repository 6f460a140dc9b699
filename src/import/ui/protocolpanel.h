#pragma once

#include <QGroupBox>

class ProtocolLog;
class QCheckBox;
class QPlainTextEdit;

// "Протокол" of the import window: the protocol log as it grows, and "Очистка перед запросом".
class ProtocolPanel : public QGroupBox {
    Q_OBJECT
public:
    ProtocolPanel(ProtocolLog& log, QWidget* parent);

    QCheckBox* clearBeforeRunCheck = nullptr;
    QWidget* protocolOptions = nullptr;
    QPlainTextEdit* protocolView = nullptr;
};
