#pragma once

#include "meterconnection.h"

#include <QList>
#include <QString>

// The links of one poll grouped by the line they use. Two links share a line when they use the same
// serial port (with or without a modem) or the same TCP host and port: such links can only be polled one
// after another. Different lines can be polled at the same time.
struct PollLink {
    int order = 0; // position in the poll's list, from 0
    MeterConnection connection;
};

struct PollLine {
    QString name;          // "COM3", "127.0.0.1:5555"
    QList<PollLink> links; // in list order
};

// The name of the line a link uses.
QString LineNameOf(const MeterConnection& c);
// Lines in the order of their first link in the list; the links of each line in list order.
QList<PollLine> GroupIntoLines(const QList<MeterConnection>& links);
// The order in which a run of at most `jobs` engines at a time reads its links: with one, all links in list
// order, one after another, as the import window reads its list; with more, line by line.
QList<PollLine> LinesOfRun(const QList<MeterConnection>& links, int jobs);
