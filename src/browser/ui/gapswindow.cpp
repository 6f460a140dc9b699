#include "gapswindow.h"

#include "gridview.h"
#include "texttable.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

GapsWindow::GapsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("GapsForm"));
    setWindowTitle(GapsTable::title());
    resize(900, 500);
    m_grid = new TextTable(this);
    HeadingLabel = new QLabel(this);
    HeadingLabel->setObjectName(QStringLiteral("HeadingLabel"));
    GapsStringGrid = NewGridView(QStringLiteral("GapsStringGrid"), this);
    GapsStringGrid->setModel(m_grid);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(HeadingLabel);
    layout->addWidget(GapsStringGrid, 1);

    GapsPopupMenu = new QMenu(this);
    GapsPopupMenu->setObjectName(QStringLiteral("GapsPopupMenu"));
    QAction* save = GapsPopupMenu->addAction(QStringLiteral("Сохранить таблицу в файл"));
    save->setObjectName(QStringLiteral("SaveGapsTableMenuItem"));
    connect(save, &QAction::triggered, this, &GapsWindow::SaveTableMenuItemClick);
    connect(GapsStringGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { GapsPopupMenu->popup(GapsStringGrid->viewport()->mapToGlobal(p)); });
    connect(GapsStringGrid, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { GapsStringGridDblClick(i.row() + 1); });
}

void GapsWindow::setTable(GapsTable table, const QString& heading) {
    m_table = std::move(table);
    HeadingLabel->setText(heading);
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
    const QFontMetrics fm = GapsStringGrid->fontMetrics();
    for (int c = 0; c < cols; ++c) {
        int widest = 0;
        for (int r = 0; r < rows; ++r)
            widest = qMax(widest, fm.horizontalAdvance(m_table.cellText(c, r)));
        GapsStringGrid->setColumnWidth(c, widest + 12);
    }
}

void GapsWindow::GapsStringGridDblClick(int row) {
    if (row >= 1 && row < m_table.rows() && meterChosen) meterChosen(m_table.meterOf(row));
}

void GapsWindow::SaveTableMenuItemClick() {
    if (saveTable) saveTable(m_table, GapsTable::title());
}
