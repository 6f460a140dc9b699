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
constexpr int kInitialWidths[TForm1::kReadingColumns] = {20, 30, 90, 60, 60, 60, 60, 60, 60,
                                                         60, 60, 60, 90, 90, 70, 50, 200};
}

void TForm1::connectHandlers() {
    connect(FilterCheckBox, &QCheckBox::toggled, this, &TForm1::FilterCheckBoxChange);
    connect(FilterCheckBox, &QCheckBox::clicked, this, &TForm1::FilterCheckBoxClick);
    connect(FilterEdit, &QLineEdit::textChanged, this, &TForm1::FilterCheckBoxChange);
    connect(FilterComboBox, &QComboBox::currentIndexChanged, this, &TForm1::FilterCheckBoxChange);
    connect(SortComboBox, &QComboBox::currentIndexChanged, this, &TForm1::FilterCheckBoxChange);
    // Of two radio buttons that change together only the one being checked reacts, so one switch fills
    // the list once.
    for (QRadioButton* b : {NotSortRadioButton, DirectSortRadioButton, ReversSortRadioButton})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) FilterCheckBoxChange();
        });

    connect(ClientsStringGrid, &QTableView::clicked, this, &TForm1::ClientsStringGridClick);
    connect(ClientsStringGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // Moving the chosen row with the keyboard picks it like a click.
        if (ClientsStringGrid->hasFocus()) ClientsStringGridClick();
    });
    connect(MeasuringStringGrid, &QTableView::clicked, this, &TForm1::MeasuringStringGridClick);
    connect(MeasuringStringGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (MeasuringStringGrid->hasFocus()) MeasuringStringGridClick();
    });

    connect(StartDateEdit, &QDateEdit::dateChanged, this, &TForm1::StartDateEditChange);
    connect(StopDateEdit, &QDateEdit::dateChanged, this, &TForm1::StopDateEditChange);
    connect(StartTimeSpinEdit, &QSpinBox::valueChanged, this, &TForm1::StartTimeSpinEditChange);
    connect(StopTimeSpinEdit, &QSpinBox::valueChanged, this, &TForm1::StopTimeSpinEditChange);
    connect(FilterByDateCheckBox, &QCheckBox::toggled, this, &TForm1::FilterByDateCheckBoxChange);
    connect(ShowByHourRadioButton, &QRadioButton::toggled, this, &TForm1::ShowByHourRadioButtonChange);
    connect(ShowByDayRadioButton, &QRadioButton::toggled, this, &TForm1::ShowByDayRadioButtonChange);

    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
}

// ---- Table set-up ----

void TForm1::setReadingColumnWidth(int col, int width) {
    m_readingWidths[size_t(col)] = width;
    MeasuringStringGrid->setColumnHidden(col, width == 0);
    if (width > 0) MeasuringStringGrid->setColumnWidth(col, width);
}

void TForm1::setupReadingsTable() {
    m_readings->clear();
    const QFontMetrics fm = MeasuringStringGrid->fontMetrics();
    const QStringList& titles = ReadingsTableModel::titles();
    for (int c = 0; c < kReadingColumns; ++c) {
        int w = kInitialWidths[c];
        // Every shown column is at least as wide as its title.
        if (w > 0 && !titles[c].isEmpty()) w = qMax(w, fm.horizontalAdvance(titles[c]) + 10);
        setReadingColumnWidth(c, w);
        m_savedWidths[size_t(c)] = w;
    }
}

void TForm1::setupMeterTable() {
    SetupMeterTable(*m_meterTable);
    const QFontMetrics fm = ClientsStringGrid->fontMetrics();
    for (int c = 0; c < m_meterTable->columns(); ++c) {
        const QString title = m_meterTable->cell(c, 0);
        const int w = m_meterTable->colWidth(c);
        if (w > 0 && !title.isEmpty())
            m_meterTable->setColWidth(c, qMax(w, fm.horizontalAdvance(title) + 10));
    }
    applyMeterWidths();
}

void TForm1::applyMeterWidths() {
    for (int c = 0; c < m_meterTable->columns(); ++c) {
        const int w = m_meterTable->colWidth(c);
        ClientsStringGrid->setColumnHidden(c, w == 0);
        if (w > 0) ClientsStringGrid->setColumnWidth(c, w);
    }
}

int TForm1::meterGridRow() const {
    const QModelIndex i = ClientsStringGrid->currentIndex();
    return i.isValid() ? i.row() + 1 : 1;
}

int TForm1::readingGridRow() const {
    const QModelIndex i = MeasuringStringGrid->currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

void TForm1::chooseRowAt(QTableView* grid, const QPoint& pos) {
    const QModelIndex index = grid->indexAt(pos);
    if (!index.isValid()) return;
    {
        // The click below chooses the row once, not the moving of the current row too.
        const QSignalBlocker block(grid->selectionModel());
        grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
    }
    grid->viewport()->update();
    if (grid == ClientsStringGrid)
        ClientsStringGridClick();
    else
        MeasuringStringGridClick();
}

// ---- Meter list ----

void TForm1::FillMeterTable() {
    const MeterSortSettings sort{!NotSortRadioButton->isChecked(), SortComboBox->currentIndex(),
                                 DirectSortRadioButton->isChecked()};
    const int current = meterGridRow();
    ::FillMeterTable(*m_meterTable, m_store->meters, sort, m_selection);
    applyMeterWidths();
    // The chosen row stays chosen by its position.
    if (current >= 1 && current < m_meterTable->rows())
        ClientsStringGrid->setCurrentIndex(m_meterTable->index(current - 1, 0));
}

void TForm1::MarkSelectedMeter() {
    ::MarkSelectedMeter(*m_meterTable, meterGridRow(), m_selection);
}

void TForm1::FilterCheckBoxChange() {
    ApplyListSettings();
}

void TForm1::ApplyListSettings() {
    if (!Started) return;
    m_store->filter = {FilterCheckBox->isChecked(), cutText(FilterEdit->text(), 255),
                       FilterComboBox->currentIndex() + 1};
    m_store->RebuildMeterList();
    FillMeterTable();
    MarkSelectedMeter();
    RefreshReadingsTable();
}

void TForm1::FilterCheckBoxClick() {
    const QColor colour =
        FilterCheckBox->isChecked() ? palette().color(QPalette::Base) : QColor(0xD4, 0xD0, 0xC8);
    for (QWidget* w : {static_cast<QWidget*>(FilterEdit), static_cast<QWidget*>(FilterComboBox)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, colour);
        p.setColor(QPalette::Button, colour);
        w->setPalette(p);
    }
}

void TForm1::ClientsStringGridClick() {
    MarkSelectedMeter();
    RefreshReadingsTable();
}

void TForm1::ClientsPopupMenuPopup() {
    const bool meterRow = meterGridRow() > 1;
    SeparatorMenuItem1->setVisible(meterRow);
    DelPriborMenuItem->setVisible(meterRow);
}

void TForm1::MenuItem7Click() {
    SaveTableCommand(*m_meterTable, QStringLiteral("Приборы учета абонентов"));
}

void TForm1::DelPriborMenuItemClick() {
    const QString meter = m_meterTable->cell(4, meterGridRow());
    // The table's view of the readings lets go of them before they change.
    // The busy cursor from the answer on, not over the question.
    std::optional<BusyCursor> busy;
    const auto before = [this, &busy] {
        busy.emplace();
        m_readings->clear();
    };
    if (!DeleteMeterAsked(*m_store, meter, m_dialogs, before).deleted) ComputeIncrements(m_store->db);
    RefreshReadingsTable();
    m_store->RebuildMeterList();
    FillMeterTable();
}

// ---- Readings table ----

void TForm1::RefreshReadingsTable() {
    const BusyCursor busy;
    const qint64 start = ReadingTime::minutesOf(StartDateEdit->date(), StartTimeSpinEdit->value());
    const qint64 end = ReadingTime::minutesOf(StopDateEdit->date(), StopTimeSpinEdit->value());
    if (start >= end) {
        // The program's own change of the box refreshes nothing.
        const QSignalBlocker block(FilterByDateCheckBox);
        FilterByDateCheckBox->setChecked(false);
        FilterByDateCheckBox->setEnabled(false);
        FilterByDateCheckBox->setText(QStringLiteral("За период -"));
    } else {
        FilterByDateCheckBox->setEnabled(true);
        FilterByDateCheckBox->setText(QStringLiteral("За период с %1 по %2.")
                                          .arg(ReadingTime::format(start), ReadingTime::format(end)));
    }
    const ReadingPeriod period =
        FilterByDateCheckBox->isChecked() ? ReadingPeriod{start, end} : ReadingPeriod{};
    FillReadingsTable(m_selection.client, m_selection.meter, period, ShowByDayRadioButton->isChecked());
    MarkReadingRow(0);
    followCharts();
}

void TForm1::FillReadingsTable(const QString& client, const QString& meter, const ReadingPeriod& period,
                               bool byDay) {
    // Drawn once, when the rows are in.
    MeasuringStringGrid->setUpdatesEnabled(false);
    ApplyColumnVisibility();
    m_readings->setReadings(&m_store->db, SelectReadingIndexes(m_store->db, client, meter, byDay, period));
    fitRowNumbers();
    MeasuringStringGrid->setUpdatesEnabled(true);
}

void TForm1::fitRowNumbers() {
    // The row numbers' column is as wide as the last row's number, never narrower than it starts.
    const int digits =
        MeasuringStringGrid->fontMetrics().horizontalAdvance(QString::number(m_readings->rows() - 1));
    const int width = qMax(kInitialWidths[1], digits + 10);
    if (width != m_readingWidths[1]) setReadingColumnWidth(1, width);
}

void TForm1::ApplyColumnVisibility() {
    for (int c = 1; c < kReadingColumns; ++c)
        if (m_readingWidths[size_t(c)] > 0) m_savedWidths[size_t(c)] = m_readingWidths[size_t(c)];
    for (int c = 2; c < kReadingColumns; ++c) {
        const bool shown = c - 2 < m_columnChecks.size() && m_columnChecks[c - 2]->isChecked();
        setReadingColumnWidth(c, shown ? m_savedWidths[size_t(c)] : 0);
    }
}

void TForm1::MarkReadingRow(int row) {
    const int current = m_readings->markReadingRow(row);
    if (current < 1) return;
    const QModelIndex index =
        m_readings->index(current - 1, qMax(0, MeasuringStringGrid->currentIndex().column()));
    {
        // Following the mark is not a click.
        const QSignalBlocker block(MeasuringStringGrid->selectionModel());
        MeasuringStringGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                          QItemSelectionModel::Rows);
    }
    MeasuringStringGrid->viewport()->update();
    const int top = MeasuringStringGrid->rowAt(0) + 1;
    const int rowHeight = qMax(1, MeasuringStringGrid->verticalHeader()->defaultSectionSize());
    const int visible = MeasuringStringGrid->viewport()->height() / rowHeight;
    if (top < 1 || current < top || current > top + visible - 1)
        MeasuringStringGrid->scrollTo(m_readings->index(qMax(0, current - 2), 0),
                                      QAbstractItemView::PositionAtTop);
}

void TForm1::MeasuringStringGridClick() {
    const int selected = readingGridRow();
    if (selected >= 1 && selected < m_readings->rows() && selected != CurrentReadingRow())
        m_readings->setCurrentReadingRow(selected);
}

void TForm1::periodControlChanged(QWidget* control) {
    if (!Started) return;
    if (control->hasFocus() && FilterByDateCheckBox->isChecked()) {
        RefreshReadingsTable();
        return;
    }
    // A box disabled by an empty period would otherwise stay disabled until some other refresh: as soon as
    // the period is valid again it can be checked again.
    if (!FilterByDateCheckBox->isEnabled()) {
        const qint64 start = ReadingTime::minutesOf(StartDateEdit->date(), StartTimeSpinEdit->value());
        const qint64 end = ReadingTime::minutesOf(StopDateEdit->date(), StopTimeSpinEdit->value());
        if (start < end) {
            FilterByDateCheckBox->setEnabled(true);
            FilterByDateCheckBox->setText(QStringLiteral("За период с %1 по %2.")
                                              .arg(ReadingTime::format(start), ReadingTime::format(end)));
        }
    }
}

void TForm1::StartDateEditChange() {
    periodControlChanged(StartDateEdit);
}
void TForm1::StartTimeSpinEditChange() {
    periodControlChanged(StartTimeSpinEdit);
}
void TForm1::StopDateEditChange() {
    periodControlChanged(StopDateEdit);
}
void TForm1::StopTimeSpinEditChange() {
    periodControlChanged(StopTimeSpinEdit);
}

void TForm1::FilterByDateCheckBoxChange() {
    if (Started && FilterByDateCheckBox->hasFocus()) RefreshReadingsTable();
}

// The mode applies to the table and every chart at once, whichever window had the focus: a click on
// the button of a window that is not active yet may come before the button gets the focus. Of the two
// buttons only the one being checked reacts, so one switch refreshes once.
void TForm1::ShowByHourRadioButtonChange() {
    if (Started && ShowByHourRadioButton->isChecked()) RefreshReadingsTable();
}

void TForm1::ShowByDayRadioButtonChange() {
    if (Started && ShowByDayRadioButton->isChecked()) RefreshReadingsTable();
}

void TForm1::ColNamesCheckGroupItemClick(int item) {
    Q_UNUSED(item);
    RefreshReadingsTable();
}

// ---- Search, deletion, widths ----

void TForm1::FindInReadings(bool upwards) {
    std::optional<SearchHit> hit;
    {
        WorkProgress progress;
        const int from = CurrentReadingRow();
        progress.total = upwards ? from : m_readings->rows() - 1 - from;
        const WatchedTable watched(*m_readings, progress);
        const QString text = FindStrEdit->text();
        const int code = FindStrComboBox->currentIndex() + 1;
        runInBackground(QStringLiteral("Поиск \"%1\"").arg(text), progress, true,
                        [&] { hit = ::FindInReadings(watched, text, code, upwards, from); });
        // A stopped search leaves the current row where it was.
        if (progress.stop) hit.reset();
    }
    if (!hit) return;
    MeasuringStringGrid->setFocus();
    MarkReadingRow(hit->row);
    const QSignalBlocker block(MeasuringStringGrid->selectionModel());
    MeasuringStringGrid->selectionModel()->setCurrentIndex(m_readings->index(hit->row - 1, hit->column),
                                                           QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
}

void TForm1::SpeedButton1Click() {
    FindInReadings(true);
}
void TForm1::SpeedButton2Click() {
    FindInReadings(false);
}

void TForm1::MenuItem9Click() {
    const int r = readingGridRow();
    const QString client = r >= 1 ? m_readings->cellText(12, r) : QString();
    const QString meter = r >= 1 ? m_readings->cellText(14, r) : QString();
    const QString time = r >= 1 ? m_readings->cellText(2, r) : QString();
    std::optional<BusyCursor> busy;
    const auto before = [this, &busy] {
        busy.emplace();
        m_readings->clear();
    };
    const int scrolled = MeasuringStringGrid->verticalScrollBar()->value();
    const DeletionResult deleted = DeleteReadingAsked(*m_store, client, meter, time, m_dialogs, before);
    if (!deleted.deleted) return;
    RefreshReadingsTable();
    if (deleted.meterListChanged) {
        m_store->RebuildMeterList();
        FillMeterTable();
    }
    // The table keeps its place: the reading after the deleted one takes its row and becomes current
    // (the one before when the last was deleted), the rows on the screen stay where they were.
    MeasuringStringGrid->verticalScrollBar()->setValue(scrolled);
    MarkReadingRow(r);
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

void TForm1::FitReadingColumns(bool currentOnly) {
    int first = 2, last = kReadingColumns - 1;
    if (currentOnly) {
        const int col = MeasuringStringGrid->currentIndex().column();
        if (col < 1) return;
        first = last = col;
    }
    const QFontMetrics fm = MeasuringStringGrid->fontMetrics();
    const WidthEstimate& estimate = WidthEstimate::of(fm, MeasuringStringGrid->font());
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
        setReadingColumnWidth(shown[i], w + 10);
    }
}

void TForm1::MenuItem18Click() {
    FitReadingColumns(true);
}
void TForm1::MenuItem13Click() {
    FitReadingColumns(false);
}

void TForm1::MenuItem6Click() {
    // The widths go with it, so a workbook hides the columns the view hides.
    const TableWithWidths shown(*m_readings, QList<int>(m_readingWidths.begin(), m_readingWidths.end()));
    SaveTableCommand(shown, QStringLiteral("Архивные показания приборов учета"));
}

void TForm1::SaveTableCommand(const TableSource& table, const QString& title) {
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
