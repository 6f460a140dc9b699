/*
 * Sorts a poll's links into lines that can run side by side, keeping each link's list position in
 * its PollLink.
 */
#include "polllines.h"

#include <QHash>

QString LineNameOf(const MeterConnection& c) {
    if (c.IsTcp) return c.IpAddress.trimmed().toLower() + u':' + QString::number(c.TcpPort);
    return c.ComPort.trimmed().toUpper();
}

QList<PollLine> GroupIntoLines(const QList<MeterConnection>& links) {
    QList<PollLine> lines;
    QHash<QString, qsizetype> byName;
    for (int k = 0; k < links.size(); ++k) {
        const QString name = LineNameOf(links[k]);
        auto it = byName.find(name);
        if (it == byName.end()) {
            // The hash holds positions in the list, so size() is read before the append: COM3,
            // COM4, COM3 gives COM3 orders 0 and 2, COM4 order 1.
            it = byName.insert(name, lines.size());
            lines.append(PollLine{name, {}});
        }
        lines[*it].links.append(PollLink{k, links[k]});
    }
    return lines;
}

QList<PollLine> LinesOfRun(const QList<MeterConnection>& links, int jobs) {
    if (jobs > 1) return GroupIntoLines(links);
    PollLine all;
    for (int k = 0; k < links.size(); ++k)
        all.links.append(PollLink{k, links[k]});
    return {all};
}
