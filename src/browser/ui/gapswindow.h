#pragma once

#include "gaps.h"

#include <QWidget>
#include <functional>

class QLabel;
class QMenu;
class QTableView;
class TextTable;

// The gaps table window: one row per meter of the main window's list with the expected moments that
// lack a reading. Not modal; a double-click on a row chooses that meter in the main window.
class GapsWindow : public QWidget {
    Q_OBJECT
public:
    explicit GapsWindow(QWidget* parent = nullptr);

    // Shows `table`; `heading` tells the period and the mode.
    void setTable(GapsTable table, const QString& heading);
    const GapsTable& table() const { return m_table; }
    TextTable& grid() { return *m_grid; }
    QTableView* view() const { return m_view; }

    // What the owner does with a chosen meter and with the save command.
    std::function<void(const TClient&)> meterChosen;
    std::function<void(const TableSource&, const QString&)> saveTable;

public Q_SLOTS:
    void chooseMeterOfRow(int row);
    void saveGapsTable();

private:
    GapsTable m_table;
    TextTable* m_grid = nullptr;
    QLabel* m_heading = nullptr;
    QTableView* m_view = nullptr;
    QMenu* m_menu = nullptr;
};
