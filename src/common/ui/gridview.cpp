/*
 * Sets up a table view without a model, its row height taken from the font in use at creation.
 */
#include "gridview.h"

#include <QHeaderView>
#include <QTableView>

QTableView* NewGridView(const QString& objectName, QWidget* parent) {
    auto* v = new QTableView(parent);
    v->setObjectName(objectName);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    v->verticalHeader()->hide();
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 6);
    v->horizontalHeader()->setHighlightSections(false);
    // With the style's own minimum, narrow columns could not shrink to their set width.
    v->horizontalHeader()->setMinimumSectionSize(0);
    v->setWordWrap(false);
    v->setTextElideMode(Qt::ElideNone);
    return v;
}
