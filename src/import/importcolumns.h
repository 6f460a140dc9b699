#pragma once

#include "tablesource.h"
#include "texttable.h"

#include <QList>
#include <QString>
#include <initializer_list>
#include <type_traits>

// The columns of the import window's tables, each table with its own enum, so that a cell is read by
// what it holds. Row 0 of every table holds the titles, the data rows follow.

// The archive table: one reading per row.
enum class ArchiveColumn {
    Row,           // "N", the row number
    Meter,         // the meter's factory number
    Diameter,      // "d, мм"
    Time,          // the reading time "dd.mm.yy hh:mm"
    Volume,        // "V, м3"
    ReverseVolume, // "Vрев, м3"
    RunHours,      // operating time "h:mm"
    Note,          // the operator's note, the only column the operator edits
    Connection,    // the connection the reading was read over
};
constexpr int kArchiveColumns = int(ArchiveColumn::Connection) + 1;

// The client-and-meter table: one meter per row with the client it belongs to ("Н.Д." until known).
enum class ClientMeterColumn { Client, Address, Meter, Diameter };
constexpr int kClientMeterColumns = int(ClientMeterColumn::Diameter) + 1;
// The longest text a cell of the client-and-meter table keeps, in UTF-8 bytes.
constexpr int kClientMeterCellBytes = 255;
// What the client-and-meter table shows for a client or address not yet known ("not defined").
inline QString NotDefinedText() {
    return QStringLiteral("Н.Д.");
}

// The device-parameters and current-values tables list one parameter per row: its name, its value.
enum class ParameterColumn { Name, Value };

// The rows of the device-parameters table.
enum class DeviceParameterRow { FactoryNumber = 1, Diameter, NetworkAddress, QueryTime };
// The rows of the current-values table.
enum class CurrentValueRow { Flow = 1, Volume, ReverseVolume, RunHours, QueryTime };

// The connection list: one link per row.
enum class ConnectionColumn {
    Mark,       // "->" on the row last clicked
    Number,     // the row number
    Connection, // the connection in its display form
    Device,     // the device number "0".."31"
    Reverse,    // reverse flow "Да"/"Нет"
};

template <typename Column>
concept ImportColumn = std::is_same_v<Column, ArchiveColumn> || std::is_same_v<Column, ClientMeterColumn> ||
    std::is_same_v<Column, ParameterColumn> || std::is_same_v<Column, ConnectionColumn>;

template <ImportColumn Column> constexpr int columnIndex(Column column) {
    return int(column);
}

template <ImportColumn Column> QString cellAt(const TableSource& table, Column column, int row) {
    return table.cellText(columnIndex(column), row);
}

template <ImportColumn Column> void setCellAt(TextTable& table, Column column, int row, const QString& text) {
    table.setCell(columnIndex(column), row, text);
}

// The column numbers a view takes (editable columns, say).
template <ImportColumn Column> QList<int> columnIndexes(std::initializer_list<Column> columns) {
    QList<int> out;
    for (Column c : columns)
        out.append(columnIndex(c));
    return out;
}

template <typename Row>
concept ParameterRow = std::is_same_v<Row, DeviceParameterRow> || std::is_same_v<Row, CurrentValueRow>;

template <ParameterRow Row> QString parameterValue(const TableSource& table, Row row) {
    return cellAt(table, ParameterColumn::Value, int(row));
}

template <ParameterRow Row> void setParameterValue(TextTable& table, Row row, const QString& text) {
    setCellAt(table, ParameterColumn::Value, int(row), text);
}
