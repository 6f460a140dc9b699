#include "protocollog.h"

#include "clock.h"

ProtocolLog::ProtocolLog(const Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

void ProtocolLog::AddProtocolLine(const QString& message) {
    const QString line =
        m_clock.now().time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(": ") + message;
    m_lines.append(line);
    Q_EMIT lineAdded(line);
}

void ProtocolLog::clear() {
    m_lines.clear();
    Q_EMIT cleared();
}

QStringList ProtocolLog::messages() const {
    QStringList out;
    out.reserve(m_lines.size());
    for (const QString& l : m_lines)
        out.append(l.mid(l.indexOf(QStringLiteral(": ")) + 2));
    return out;
}
