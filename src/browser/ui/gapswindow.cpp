/*
 * Shows a gaps table in a grid under a heading and passes two user actions on to the owner through
 * callbacks: a double-click hands over the row's meter, the context menu entry hands over the
 * whole table. setTable() keeps the table and copies its texts into the grid's model, so both
 * actions work on the kept table and not on the grid.
 */
#include "gapswindow.h"

#include "gridview.h"
#include "texttable.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr QSize kWindowSize{900, 500};
// A column is this much wider than its widest text.
constexpr int kTextMargin = 12;
} // namespace

GapsWindow::GapsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("gapsWindow"));
    setWindowTitle(GapsTable::title());
    resize(kWindowSize);
    m_grid = new TextTable(this);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("heading"));
    m_view = NewGridView(QStringLiteral("gapsView"), this);
    m_view->setModel(m_grid);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_view, 1);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("gapsMenu"));
    QAction* save = m_menu->addAction(QStringLiteral("Сохранить таблицу в файл"));
    save->setObjectName(QStringLiteral("saveGapsTable"));
    connect(save, &QAction::triggered, this, &GapsWindow::saveGapsTable);
    // The position comes in the coordinates of the view's viewport, so it is mapped through the
    // viewport; mapping it through the view itself would shift the menu by the headers.
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_menu->popup(m_view->viewport()->mapToGlobal(p)); });
    // View rows count from 0 and row 0 of the table holds the titles, so a double-click on the top
    // row asks for table row 1.
    connect(m_view, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { chooseMeterOfRow(i.row() + 1); });
}

void GapsWindow::setTable(GapsTable table, const QString& heading) {
    // The parameter is moved from here, so everything below reads m_table.
    m_table = std::move(table);
    m_heading->setText(heading);
    // The grid holds the texts the export writes, so what is shown is what is saved.
    const int rows = m_table.rows(), cols = m_table.columns();
    QStringList titles;
    for (int c = 0; c < cols; ++c)
        titles << m_table.cellText(c, 0);
    m_grid->setTitles(titles);
    m_grid->setRowCount(rows);
    for (int r = 1; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            m_grid->setCell(c, r, m_table.cellText(c, r));
    // Every column as wide as its widest text, title included: the periods are read, not guessed at.
    const QFontMetrics fm = m_view->fontMetrics();
    for (int c = 0; c < cols; ++c) {
        int widest = 0;
        for (int r = 0; r < rows; ++r)
            widest = qMax(widest, fm.horizontalAdvance(m_table.cellText(c, r)));
        m_view->setColumnWidth(c, widest + kTextMargin);
    }
}

void GapsWindow::chooseMeterOfRow(int row) {
    // Row 0, the titles, has no meter: with rows() of 4 only 1 to 3 pass. An unset callback is
    // skipped, since calling an empty std::function throws.
    if (row >= 1 && row < m_table.rows() && meterChosen) meterChosen(m_table.meterOf(row));
}

void GapsWindow::saveGapsTable() {
    if (saveTable) saveTable(m_table, GapsTable::title());
}
