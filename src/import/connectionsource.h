#pragma once

#include "meterconnection.h"

#include <QList>
#include <QString>
#include <optional>

class TextTable;

// What the source page of the import window says about the links to poll.
struct ConnectionSource {
    enum Page { ComPortPage = 0, TcpIpPage = 1, ListPage = 2, SettingsPage = 3 };
    Page page = ComPortPage;
    // "COM порт"
    QString comPort;
    int deviceNumber = 1;
    bool viaModem = false;
    QString phone = QStringLiteral("+7-922-555-0147");
    bool comReverse = false;
    // "TCP/IP"
    QString serverIp = QStringLiteral("127.0.0.1");
    QString serverPort = QStringLiteral("5555");
    int tcpDeviceNumber = 1;
    bool tcpReverse = false;
    // "Список": column 0 marker "->", column 2 connection text, column 3 device number, column 4 reverse.
    const TextTable* list = nullptr;
};

// The links the source page names, in its order (`onlyMarked`: only the list rows marked "->"); the engine
// checks each before use. A device number or port that is not a whole number: nothing, with `error` set to
// the message the operator sees.
std::optional<QList<MeterConnection>> ConnectionsOfSource(const ConnectionSource& source, bool onlyMarked,
                                                          QString* error = nullptr);
