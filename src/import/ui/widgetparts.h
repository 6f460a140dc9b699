#pragma once

#include <QList>
#include <QString>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QSpinBox;
class QTableView;
class QWidget;
class TextTable;

// Small builders the pages and panels of the import window share: named controls in the window's style.
namespace WidgetParts {
// The margin inside the window and its group boxes, in pixels.
constexpr int kFrameMargin = 4;

// A row of widgets without margins; a null entry is a stretch.
QWidget* hbox(QWidget* parent, const QList<QWidget*>& widgets, const QString& name = QString());
QSpinBox* spin(const QString& name, int minimum, int maximum, int value, QWidget* parent);
QCheckBox* check(const QString& name, const QString& caption, bool on, QWidget* parent);
QPushButton* button(const QString& name, const QString& caption, QWidget* parent);
QGroupBox* group(const QString& name, const QString& caption, QWidget* content, QWidget* parent);
// A grid view on `table`: the table's column widths are shown (0 hides a column) and a column the operator
// drags keeps its width in the table, where the column commands look for it.
QTableView* gridView(const QString& name, TextTable& table, QWidget* parent);
void showWidths(QTableView* view, const TextTable& table);
} // namespace WidgetParts
