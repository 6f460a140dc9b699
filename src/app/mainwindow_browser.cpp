// The meter list and the readings table of the main window: filter and sort, period and mode, column
// choice, search, deletion, fitting widths and saving the tables.
#include "mainwindow.h"

#include "readingdeletion.h"

#include "backgroundwork.h"

#include "dialogs.h"
#include "readingsearch.h"
#include "readingtime.h"
#include "tableexport.h"
#include "textutil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <array>
#include <memory>
#include <optional>

namespace {
constexpr int kInitialWidths[MainWindow::kReadingColumns] = {20, 30, 90, 60, 60, 60, 60, 60, 60,
                                                             60, 60, 60, 90, 90, 70, 50, 200};
}

void MainWindow::connectHandlers() {
    connect(m_filterOn, &QCheckBox::toggled, this, &MainWindow::applyListSettings);
    connect(m_filterOn, &QCheckBox::clicked, this, &MainWindow::shadeFilterFields);
    connect(m_filterText, &QLineEdit::textChanged, this, &MainWindow::applyListSettings);
    connect(m_filterField, &QComboBox::currentIndexChanged, this, &MainWindow::applyListSettings);
    connect(m_sortField, &QComboBox::currentIndexChanged, this, &MainWindow::applyListSettings);
    // Of two radio buttons that change together only the one being checked reacts, so one switch fills
    // the list once.
    for (QRadioButton* b : {m_unsorted, m_sortAscending, m_sortDescending})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) applyListSettings();
        });

    connect(m_meterView, &QTableView::clicked, this, &MainWindow::chooseMeterRow);
    connect(m_meterView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // Moving the chosen row with the keyboard picks it like a click.
        if (m_meterView->hasFocus()) chooseMeterRow();
    });
    connect(m_readingsView, &QTableView::clicked, this, &MainWindow::chooseReadingRow);
    connect(m_readingsView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (m_readingsView->hasFocus()) chooseReadingRow();
    });

    for (QDateEdit* control : {m_periodStartDate, m_periodEndDate})
        connect(control, &QDateEdit::dateChanged, this, [this, control] { periodControlChanged(control); });
    for (QSpinBox* control : {m_periodStartHour, m_periodEndHour})
        connect(control, &QSpinBox::valueChanged, this, [this, control] { periodControlChanged(control); });
    connect(m_periodOn, &QCheckBox::toggled, this, &MainWindow::periodOnToggled);
    connect(m_byHour, &QRadioButton::toggled, this, &MainWindow::byHourToggled);
    connect(m_byDay, &QRadioButton::toggled, this, &MainWindow::byDayToggled);

    connect(m_findPreviousButton, &QToolButton::clicked, this, &MainWindow::findPrevious);
    connect(m_findNextButton, &QToolButton::clicked, this, &MainWindow::findNext);
    // On a store the all-meters table takes its next rows when scrolled to its end; queued, so the
    // scroll ends before they are read.
    connect(m_readingsView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &MainWindow::storeTableScrolled, Qt::QueuedConnection);
}

// ---- Table set-up ----

void MainWindow::setReadingColumnWidth(int col, int width) {
    m_readingWidths[size_t(col)] = width;
    m_readingsView->setColumnHidden(col, width == 0);
    if (width > 0) m_readingsView->setColumnWidth(col, width);
}

void MainWindow::setupReadingsTable() {
    m_readings->clear();
    const QFontMetrics fm = m_readingsView->fontMetrics();
    const QStringList& titles = ReadingsTableModel::titles();
    for (int c = 0; c < kReadingColumns; ++c) {
        int w = kInitialWidths[c];
        // Every shown column is at least as wide as its title.
        if (w > 0 && !titles[c].isEmpty()) w = qMax(w, fm.horizontalAdvance(titles[c]) + kTextMargin);
        setReadingColumnWidth(c, w);
        m_savedWidths[size_t(c)] = w;
    }
}

void MainWindow::setupMeterTable() {
    SetupMeterTable(*m_meterTable);
    const QFontMetrics fm = m_meterView->fontMetrics();
    for (int c = 0; c < m_meterTable->columns(); ++c) {
        const QString title = m_meterTable->cell(c, 0);
        const int w = m_meterTable->colWidth(c);
        if (w > 0 && !title.isEmpty())
            m_meterTable->setColWidth(c, qMax(w, fm.horizontalAdvance(title) + kTextMargin));
    }
    applyMeterWidths();
}

void MainWindow::applyMeterWidths() {
    for (int c = 0; c < m_meterTable->columns(); ++c) {
        const int w = m_meterTable->colWidth(c);
        m_meterView->setColumnHidden(c, w == 0);
        if (w > 0) m_meterView->setColumnWidth(c, w);
    }
}

int MainWindow::meterGridRow() const {
    const QModelIndex i = m_meterView->currentIndex();
    return i.isValid() ? i.row() + 1 : 1;
}

int MainWindow::readingGridRow() const {
    const QModelIndex i = m_readingsView->currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

void MainWindow::chooseRowAt(QTableView* grid, const QPoint& pos) {
    const QModelIndex index = grid->indexAt(pos);
    if (!index.isValid()) return;
    {
        // The click below chooses the row once, not the moving of the current row too.
        const QSignalBlocker block(grid->selectionModel());
        grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
    }
    grid->viewport()->update();
    if (grid == m_meterView)
        chooseMeterRow();
    else
        chooseReadingRow();
}

// ---- Meter list ----

void MainWindow::fillMeterTable() {
    const MeterSortSettings sort{!m_unsorted->isChecked(), m_sortField->currentIndex(),
                                 m_sortAscending->isChecked()};
    const int current = meterGridRow();
    ::FillMeterTable(*m_meterTable, m_store->meters, sort, m_selection);
    applyMeterWidths();
    // The chosen row stays chosen by its position.
    if (current >= 1 && current < m_meterTable->rows())
        m_meterView->setCurrentIndex(m_meterTable->index(current - 1, 0));
}

void MainWindow::markSelectedMeter() {
    ::MarkSelectedMeter(*m_meterTable, meterGridRow(), m_selection);
}

void MainWindow::applyListSettings() {
    if (!m_started) return;
    m_store->filter = {m_filterOn->isChecked(), cutText(m_filterText->text(), kFilterTextLimit),
                       m_filterField->currentIndex() + 1};
    if (m_link)
        fetchStoreMeters();
    else
        m_store->RebuildMeterList();
    fillMeterTable();
    markSelectedMeter();
    refreshReadingsTable();
}

void MainWindow::shadeFilterFields() {
    const QColor colour =
        m_filterOn->isChecked() ? palette().color(QPalette::Base) : QColor(kFilterOffColour);
    for (QWidget* w : {static_cast<QWidget*>(m_filterText), static_cast<QWidget*>(m_filterField)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, colour);
        p.setColor(QPalette::Button, colour);
        w->setPalette(p);
    }
}

void MainWindow::chooseMeterRow() {
    markSelectedMeter();
    refreshReadingsTable();
}

void MainWindow::prepareMetersMenu() {
    const bool meterRow = meterGridRow() > 1;
    m_deleteMeterSeparator->setVisible(meterRow);
    m_deleteMeterAction->setVisible(meterRow);
}

void MainWindow::saveMeterTable() {
    saveTableCommand(*m_meterTable, QStringLiteral("Приборы учета абонентов"));
}

void MainWindow::deleteChosenMeter() {
    if (m_link) {
        deleteStoredMeter();
        return;
    }
    const QString meter = m_meterTable->cell(MeterColumn::Meter, meterGridRow());
    // The table's view of the readings lets go of them before they change.
    // The busy cursor from the answer on, not over the question.
    std::optional<BusyCursor> busy;
    const auto before = [this, &busy] {
        busy.emplace();
        m_readings->clear();
    };
    if (!DeleteMeterAsked(*m_store, meter, m_dialogs, before).deleted) ComputeIncrements(m_store->db);
    refreshReadingsTable();
    m_store->RebuildMeterList();
    fillMeterTable();
}

// ---- Readings table ----

void MainWindow::refreshReadingsTable() {
    const BusyCursor busy;
    const qint64 start = ReadingTime::minutesOf(m_periodStartDate->date(), m_periodStartHour->value());
    const qint64 end = ReadingTime::minutesOf(m_periodEndDate->date(), m_periodEndHour->value());
    if (start >= end) {
        // The program's own change of the box refreshes nothing.
        const QSignalBlocker block(m_periodOn);
        m_periodOn->setChecked(false);
        m_periodOn->setEnabled(false);
        m_periodOn->setText(QStringLiteral("За период -"));
    } else {
        m_periodOn->setEnabled(true);
        m_periodOn->setText(QStringLiteral("За период с %1 по %2.")
                                .arg(ReadingTime::format(start), ReadingTime::format(end)));
    }
    const ReadingPeriod period = m_periodOn->isChecked() ? ReadingPeriod{start, end} : ReadingPeriod{};
    fillReadingsTable(m_selection.client, m_selection.meter, period, m_byDay->isChecked());
    markReadingRow(0);
    followCharts();
}

void MainWindow::fillReadingsTable(const QString& client, const QString& meter, const ReadingPeriod& period,
                                   bool byDay) {
    // Drawn once, when the rows are in.
    m_readingsView->setUpdatesEnabled(false);
    applyColumnVisibility();
    if (m_link)
        showStoreReadings(client, meter, period, byDay);
    else
        m_readings->setReadings(&m_store->db,
                                SelectReadingIndexes(m_store->db, client, meter, byDay, period));
    fitRowNumbers();
    m_readingsView->setUpdatesEnabled(true);
}

void MainWindow::fitRowNumbers() {
    // The row numbers' column is as wide as the last row's number, never narrower than it starts.
    const int digits =
        m_readingsView->fontMetrics().horizontalAdvance(QString::number(m_readings->rows() - 1));
    const int width = qMax(kInitialWidths[1], digits + kTextMargin);
    if (width != m_readingWidths[1]) setReadingColumnWidth(1, width);
}

void MainWindow::applyColumnVisibility() {
    for (int c = 1; c < kReadingColumns; ++c)
        if (m_readingWidths[size_t(c)] > 0) m_savedWidths[size_t(c)] = m_readingWidths[size_t(c)];
    for (int c = 2; c < kReadingColumns; ++c) {
        const bool shown = c - 2 < m_columnChecks.size() && m_columnChecks[c - 2]->isChecked();
        setReadingColumnWidth(c, shown ? m_savedWidths[size_t(c)] : 0);
    }
}

void MainWindow::markReadingRow(int row) {
    const int current = m_readings->markReadingRow(row);
    if (current < 1) return;
    const QModelIndex index =
        m_readings->index(current - 1, qMax(0, m_readingsView->currentIndex().column()));
    {
        // Following the mark is not a click.
        const QSignalBlocker block(m_readingsView->selectionModel());
        m_readingsView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                     QItemSelectionModel::Rows);
    }
    m_readingsView->viewport()->update();
    const int top = m_readingsView->rowAt(0) + 1;
    const int rowHeight = qMax(1, m_readingsView->verticalHeader()->defaultSectionSize());
    const int visible = m_readingsView->viewport()->height() / rowHeight;
    if (top < 1 || current < top || current > top + visible - 1)
        m_readingsView->scrollTo(m_readings->index(qMax(0, current - 2), 0),
                                 QAbstractItemView::PositionAtTop);
}

void MainWindow::chooseReadingRow() {
    const int selected = readingGridRow();
    if (selected >= 1 && selected < m_readings->rows() && selected != currentReadingRow())
        m_readings->setCurrentReadingRow(selected);
}

void MainWindow::periodControlChanged(QWidget* control) {
    if (!m_started) return;
    if (control->hasFocus() && m_periodOn->isChecked()) {
        refreshReadingsTable();
        return;
    }
    // A box disabled by an empty period would otherwise stay disabled until some other refresh: as soon as
    // the period is valid again it can be checked again.
    if (!m_periodOn->isEnabled()) {
        const qint64 start = ReadingTime::minutesOf(m_periodStartDate->date(), m_periodStartHour->value());
        const qint64 end = ReadingTime::minutesOf(m_periodEndDate->date(), m_periodEndHour->value());
        if (start < end) {
            m_periodOn->setEnabled(true);
            m_periodOn->setText(QStringLiteral("За период с %1 по %2.")
                                    .arg(ReadingTime::format(start), ReadingTime::format(end)));
        }
    }
}

void MainWindow::periodOnToggled() {
    if (m_started && m_periodOn->hasFocus()) refreshReadingsTable();
}

// The mode applies to the table and every chart at once, whichever window had the focus: a click on
// the button of a window that is not active yet may come before the button gets the focus. Of the two
// buttons only the one being checked reacts, so one switch refreshes once.
void MainWindow::byHourToggled() {
    if (m_started && m_byHour->isChecked()) refreshReadingsTable();
}

void MainWindow::byDayToggled() {
    if (m_started && m_byDay->isChecked()) refreshReadingsTable();
}

void MainWindow::columnChoiceClicked(int item) {
    Q_UNUSED(item);
    refreshReadingsTable();
}

// ---- Search, deletion, widths ----

void MainWindow::findInReadings(bool upwards) {
    std::optional<SearchHit> hit;
    {
        WorkProgress progress;
        const int from = currentReadingRow();
        progress.total = upwards ? from : m_readings->rows() - 1 - from;
        const WatchedTable watched(*m_readings, progress);
        const QString text = m_searchText->text();
        const int code = m_searchColumn->currentIndex() + 1;
        runInBackground(QStringLiteral("Поиск \"%1\"").arg(text), progress, true,
                        [&] { hit = ::FindInReadings(watched, text, code, upwards, from); });
        // A stopped search leaves the current row where it was.
        if (progress.stop) hit.reset();
    }
    if (!hit) return;
    m_readingsView->setFocus();
    markReadingRow(hit->row);
    const QSignalBlocker block(m_readingsView->selectionModel());
    m_readingsView->selectionModel()->setCurrentIndex(m_readings->index(hit->row - 1, hit->column),
                                                      QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
}

void MainWindow::findPrevious() {
    findInReadings(true);
}
void MainWindow::findNext() {
    findInReadings(false);
}

void MainWindow::deleteChosenReading() {
    if (m_link) {
        deleteStoredReading();
        return;
    }
    const int r = readingGridRow();
    const QString client = r >= 1 ? m_readings->cellText(ReadingsTableModel::ClientColumn, r) : QString();
    const QString meter = r >= 1 ? m_readings->cellText(ReadingsTableModel::MeterNumberColumn, r) : QString();
    const QString time = r >= 1 ? m_readings->cellText(ReadingsTableModel::TimeColumn, r) : QString();
    std::optional<BusyCursor> busy;
    const auto before = [this, &busy] {
        busy.emplace();
        m_readings->clear();
    };
    const int scrolled = m_readingsView->verticalScrollBar()->value();
    const DeletionResult deleted = DeleteReadingAsked(*m_store, client, meter, time, m_dialogs, before);
    if (!deleted.deleted) return;
    refreshReadingsTable();
    if (deleted.meterListChanged) {
        m_store->RebuildMeterList();
        fillMeterTable();
    }
    // The table keeps its place: the reading after the deleted one takes its row and becomes current
    // (the one before when the last was deleted), the rows on the screen stay where they were.
    m_readingsView->verticalScrollBar()->setValue(scrolled);
    markReadingRow(r);
}

namespace {
// A text's width as the sum of its characters' advances, each character measured once. Kerning aside,
// this is the width the font gives, so only the texts that come near the widest need the font itself.
// The advances are taken on the window's thread before the pass, which may run on another: ASCII and
// the Russian letters from the font, any other character as the font's widest.
class WidthEstimate {
public:
    explicit WidthEstimate(const QFontMetrics& fm) : m_other(fm.maxWidth()) {
        for (char16_t c = 0; c < 0x80; ++c)
            m_ascii[c] = fm.horizontalAdvance(QChar(c));
        for (char16_t c = kCyrillic; c < kCyrillicEnd; ++c)
            m_cyrillic[c - kCyrillic] = fm.horizontalAdvance(QChar(c));
    }
    int operator()(QByteArrayView text) const {
        int w = 0;
        for (const char c : text) {
            if (quint8(c) >= 0x80) return wide(text);
            w += m_ascii[size_t(quint8(c))];
        }
        return w;
    }
    // One for each font, made when first needed: measuring the letters takes a while.
    static const WidthEstimate& of(const QFontMetrics& fm, const QFont& font) {
        static QHash<QString, std::shared_ptr<const WidthEstimate>> made;
        auto it = made.find(font.key());
        if (it == made.end()) it = made.insert(font.key(), std::make_shared<const WidthEstimate>(fm));
        return **it;
    }

private:
    int wide(QByteArrayView text) const {
        int w = 0;
        for (const QChar ch : QString::fromUtf8(text)) {
            const char16_t u = ch.unicode();
            w += u < 0x80                             ? m_ascii[u]
                 : u >= kCyrillic && u < kCyrillicEnd ? m_cyrillic[u - kCyrillic]
                                                      : m_other;
        }
        return w;
    }
    static constexpr char16_t kCyrillic = 0x400, kCyrillicEnd = 0x460;
    std::array<int, 0x80> m_ascii{};
    std::array<int, kCyrillicEnd - kCyrillic> m_cyrillic{};
    int m_other;
};
} // namespace

void MainWindow::fitReadingColumns(bool currentOnly) {
    int first = 2, last = kReadingColumns - 1;
    if (currentOnly) {
        const int col = m_readingsView->currentIndex().column();
        if (col < 1) return;
        first = last = col;
    }
    const QFontMetrics fm = m_readingsView->fontMetrics();
    const WidthEstimate& estimate = WidthEstimate::of(fm, m_readingsView->font());
    // Kerning moves a width by a pixel or two: texts estimated within this of the widest are measured.
    constexpr int kSlack = 8;
    QList<int> shown;
    for (int c = first; c <= last; ++c)
        if (m_readingWidths[size_t(c)] > 0) shown << c;
    // One pass over the rows for all the columns: a million records are read once, not once a column.
    QList<QStringList> widest;
    WorkProgress progress;
    runInBackground(QStringLiteral("Подгонка ширины столбцов"), progress, false,
                    [&] { widest = m_readings->widestCellTexts(shown, std::cref(estimate), kSlack); });
    for (qsizetype i = 0; i < shown.size(); ++i) {
        int w = fm.horizontalAdvance(m_readings->cellText(shown[i], 0));
        for (const QString& text : widest[i])
            w = qMax(w, fm.horizontalAdvance(text));
        setReadingColumnWidth(shown[i], w + kTextMargin);
    }
}

void MainWindow::fitCurrentColumn() {
    fitReadingColumns(true);
}
void MainWindow::fitAllColumns() {
    fitReadingColumns(false);
}

void MainWindow::saveReadingsTable() {
    // The widths go with it, so a workbook hides the columns the view hides.
    const TableWithWidths shown(*m_readings, QList<int>(m_readingWidths.begin(), m_readingWidths.end()));
    saveTableCommand(shown, QStringLiteral("Архивные показания приборов учета"));
}

void MainWindow::saveTableCommand(const TableSource& table, const QString& title) {
    // The file dialog and its questions as always; the write runs in the background and can be stopped,
    // and then leaves no file (the old one stays as it was).
    SaveTableAs(table, title, m_tableSaveDialog, m_dialogs, [&](const QString& path) {
        WorkProgress progress;
        progress.total = table.rows();
        const WatchedTable watched(table, progress);
        bool written = false;
        runInBackground(QStringLiteral("Сохранение таблицы в файл %1").arg(QDir::toNativeSeparators(path)),
                        progress, true, [&] { written = WriteTableFile(watched, path, title, m_dialogs); });
        return written && !progress.stop;
    });
}
