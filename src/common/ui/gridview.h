#pragma once

#include <QString>

class QTableView;
class QWidget;

// A table view that looks and behaves like the program's string grids: no row header (the "N" column
// numbers the rows), rows of one text line, cells cut at the column edge rather than shortened with an
// ellipsis, no editing until the caller allows it, and a pop-up menu that the caller opens.
QTableView* NewGridView(const QString& objectName, QWidget* parent);
