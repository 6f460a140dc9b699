/*
 * Creates the named controls and simple containers that the pages are put together from, and ties
 * grid views to their text tables. Column widths travel both ways: showWidths() brings them from
 * the table to the view when the table signals a change, and the header handler in gridView()
 * stores a dragged width in the table. Guards on both paths keep one direction from setting off
 * the other.
 */
#include "widgetparts.h"

#include "gridview.h"
#include "texttable.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace WidgetParts {

QWidget* hbox(QWidget* parent, const QList<QWidget*>& widgets, const QString& name) {
    auto* w = new QWidget(parent);
    if (!name.isEmpty()) w->setObjectName(name);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    // Adding a widget to the layout makes it a child of the row, whatever parent it was created
    // with.
    for (QWidget* x : widgets) {
        if (x)
            l->addWidget(x);
        else
            l->addStretch(1);
    }
    return w;
}

QSpinBox* spin(const QString& name, int minimum, int maximum, int value, QWidget* parent) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(minimum, maximum);
    s->setValue(value);
    return s;
}

QCheckBox* check(const QString& name, const QString& caption, bool on, QWidget* parent) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    c->setChecked(on);
    return c;
}

QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // In a QDialog a push button is auto-default unless told otherwise, and Enter could then press
    // it.
    b->setAutoDefault(false);
    return b;
}

QGroupBox* group(const QString& name, const QString& caption, QWidget* content, QWidget* parent) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    auto* l = new QVBoxLayout(g);
    l->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
    l->addWidget(content);
    return g;
}

QTableView* gridView(const QString& name, TextTable& table, QWidget* parent) {
    QTableView* v = NewGridView(name, parent);
    v->setModel(&table);
    v->setSelectionBehavior(QAbstractItemView::SelectItems);
    v->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // The table is captured by reference and must outlive the view; the view as context object
    // ends these connections when it is destroyed.
    auto apply = [v, &table] { showWidths(v, table); };
    QObject::connect(&table, &TextTable::widthsChanged, v, apply);
    QObject::connect(&table, &QAbstractItemModel::modelReset, v, apply);
    QObject::connect(&table, &QAbstractItemModel::columnsInserted, v, apply);
    QObject::connect(v->horizontalHeader(), &QHeaderView::sectionResized, v,
                     [&table](int col, int, int width) {
                         // Hiding a column reports a width of 0, which must not overwrite the
                         // stored one. An unchanged width is not written back either.
                         if (col < table.columns() && table.colWidth(col) != width && width > 0)
                             table.setColWidth(col, width);
                     });
    return v;
}

void showWidths(QTableView* view, const TextTable& table) {
    // With the header's signals blocked, applying widths does not call the handler that would
    // write them back to the table.
    const QSignalBlocker block(view->horizontalHeader());
    for (int c = 0; c < table.columns(); ++c) {
        const int w = table.colWidth(c);
        view->setColumnHidden(c, w == 0);
        if (w > 0) view->setColumnWidth(c, w);
    }
}

} // namespace WidgetParts
