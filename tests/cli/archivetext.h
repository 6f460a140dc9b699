#pragma once

// An archive table as the import window saves it to a text file, with these data rows.

#include <QByteArray>
#include <QList>

inline QByteArray archiveFile(const QList<QByteArray>& rows) {
    QByteArray out = "Архивные показания приборов учета\r\n"
                     "N\t№ прибора\td, мм\tДата показаний\tV, м3\tVрев, м3\tt наработки, ч:мин\tПримечание\t"
                     "Параметры соединения\r\n";
    for (const QByteArray& r : rows)
        out += r + "\r\n";
    return out;
}
