/*
 * Keeps the protocol lines in memory in order of arrival and signals each change after it is made,
 * so a slot that reads lines() already sees the new state.
 */
#include "protocollog.h"

#include "meterlink.h"
#include "savefile.h"

ProtocolLog::ProtocolLog(const Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

void ProtocolLog::AddProtocolLine(const QString& message) {
    append(ProtocolLineText(m_clock, message));
}

void ProtocolLog::append(const QString& line) {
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
    // Cut at the first ": ", so a message that holds another one stays whole.
    for (const QString& l : m_lines)
        out.append(l.mid(l.indexOf(QStringLiteral(": ")) + 2));
    return out;
}

bool ProtocolLog::save(const QString& path) const {
    SafeWriter out(path);
    if (!out.open()) return false;
    for (const QString& line : m_lines)
        out.writeLine(line.toUtf8());
    return out.commit();
}
