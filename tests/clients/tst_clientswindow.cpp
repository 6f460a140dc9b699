/*
 * Drives ClientsWindow as an operator would, with clicks, typed keys and triggered menu actions,
 * and checks the table, clients.ini, the two choice fields and the messages. The usual path is
 * start(): it writes the file, loads it into the shared table and shows a window on that table; a
 * test then acts through clickCell(), typeIntoCell() and command(). Questions are answered from
 * the queue in ScriptedDialogs, so answers must be queued before the command that asks. init()
 * empties the shared state before each test and cleanup() removes the window after it.
 */
#include "clientsfile.h"
#include "clientswindow.h"
#include "scripteddialogs.h"
#include "testfiles.h"
#include "texttable.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Every text here is already in the form a save writes, so a file can be compared with these bytes
// and a table row searched for in them. The names are not in sorted order, which lets both sort
// directions show a change.
const QByteArray kFile = "Перечень клиентов\r\n"
                         "Ivanov\tул. Ленина 1\t1001;1002\r\n"
                         "Петров А.А.\tпр. Мира 5\t2001\r\n"
                         "Сидоров\tLenina 7\t3001\r\n"
                         "ООО Ромашка\tул. Садовая 3\t4001;4002\r\n";

// Types as the keyboard does; QTest::keyClicks takes Latin-1 only.
void typeText(QWidget* w, const QString& text) {
    // Each character travels as the event's text, which is what a line edit inserts; the key code
    // is not needed for it.
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}
QStringList column(const TextTable& t, int col) {
    QStringList out;
    for (int r = 1; r < t.rows(); ++r)
        out << t.cell(col, r);
    return out;
}

} // namespace

class TestClientsWindow : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    TextTable table;
    std::unique_ptr<ClientsWindow> window;

    QString path() const { return dir.filePath(QStringLiteral("clients.ini")); }
    template <class T> T* child(const char* name) {
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        // A control that was renamed stops the whole run with its name in the message, instead of
        // a null pointer being used further on.
        if (!w) qFatal("no control %s", name);
        return w;
    }
    QTableView* grid() { return child<QTableView>("clientsTable"); }
    QLineEdit* nameEdit() { return child<QLineEdit>("nameEdit"); }
    QLineEdit* addressEdit() { return child<QLineEdit>("addressEdit"); }
    // Triggers the action directly, without opening the menu or moving the focus, so an editor
    // left open is still open when the command starts.
    void command(const char* name) { child<QAction>(name)->trigger(); }
    // A left click on a data cell (row 1.. of the table), as the operator clicks it.
    void clickCell(int row, int col) {
        // The view has the titles as its header, so table row 1 is model row 0.
        const QModelIndex i = table.index(row - 1, col);
        // A row outside the visible part has no place in the viewport to click on; scrolling first
        // gives visualRect() a point that can be hit.
        grid()->scrollTo(i);
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, grid()->visualRect(i).center());
    }
    // Opens the cell's editor and types over it, leaving the editor open.
    void typeIntoCell(int row, int col, const QString& text) {
        clickCell(row, col);
        grid()->edit(table.index(row - 1, col));
        // The open editor is found as the widget that took the focus when editing began; without
        // the focus there would be nothing to type into.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        // Selected text is replaced by the first key. Nothing is closed afterwards: the new text
        // is still in the editor, and the command under test has to bring it into the table.
        editor->selectAll();
        typeText(editor, text);
    }
    // The start of the program: the directory from clients.ini, then the window on it.
    void start(const QByteArray& file = kFile) {
        writeFile(path(), file);
        InitClientsTable(table);
        QVERIFY(LoadClientsFile(table, path(), dialogs));
        window = std::make_unique<ClientsWindow>(table, path(), dialogs);
        window->show();
        // Clicks are aimed at cell positions, which count only once the window is on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

private Q_SLOTS:
    void init();
    void cleanup();
    void captionsAndMenu();
    void rowNumbersAreNotEditable();
    void eachShowingStartsAfresh();
    void popupMenuOnRightClick();
    void pickClient_data();
    void pickClient();
    void newRowGetsNextNumber();
    void deleteAsksAndDropsDeletedChoice();
    void deleteTakesTopRowOfRange();
    void lastRowsDeletedThenNumberedAfresh();
    void checkUniqueReportsRepeats();
    void saveRefusesRepeats();
    void saveWritesTypedCells();
    void okTakesNameTypedIntoTable();
    void saveRefusesStartRows();
    void saveIntoMissingFolderWritesNothing();
    void sortByCurrentColumn_data();
    void sortByCurrentColumn();
};

void TestClientsWindow::init() {
    QVERIFY(dir.isValid());
    QFile::remove(path());
    // Drops both the messages shown and any answers a previous test left queued.
    dialogs = ScriptedDialogs();
    table.setSize(0, 0);
}

void TestClientsWindow::cleanup() {
    // The window goes while the table still has its rows, before the next init() shrinks it to
    // nothing.
    window.reset();
}

void TestClientsWindow::captionsAndMenu() {
    start();
    QCOMPARE(window->windowTitle(), QStringLiteral("Клиенты"));
    QCOMPARE(child<QGroupBox>("directoryGroup")->title(), QStringLiteral("Список клиентов"));
    QCOMPARE(child<QLabel>("choiceLabel")->text(), QStringLiteral("Выбор:"));
    QCOMPARE(child<QPushButton>("okButton")->text(), QStringLiteral("Ок"));
    QCOMPARE(child<QPushButton>("cancelButton")->text(), QStringLiteral("Отмена"));

    QStringList menu;
    for (QAction* a : child<QMenu>("clientsMenu")->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(menu, (QStringList{"Добавить строку", "Удалить строку", "-",
                                "Проверить значения на уникальность", "-", "Сохранить изменения", "-",
                                "Сортировать \"А\"->\"я\"", "Сортировать \"я\"->\"А\""}));
}

void TestClientsWindow::rowNumbersAreNotEditable() {
    // Columns 1..3 are typed into in place; the row numbers are not.
    start();
    QVERIFY(table.flags(table.index(0, 1)) & Qt::ItemIsEditable);
    QVERIFY(table.flags(table.index(0, 3)) & Qt::ItemIsEditable);
    QVERIFY(!(table.flags(table.index(0, 0)) & Qt::ItemIsEditable));
}

void TestClientsWindow::eachShowingStartsAfresh() {
    start();
    // Whatever the operator changed in the window's looks, the next showing sets it again and starts
    // with empty fields; the table's contents stay.
    clickCell(2, 1);
    QCOMPARE(nameEdit()->text(), QStringLiteral("Петров А.А."));
    grid()->setColumnWidth(2, 40);
    grid()->setColumnHidden(3, true);
    // Overwrites the title of column 1, which lives in the table itself and so would outlast the
    // hiding.
    table.setCell(1, 0, QStringLiteral("x"));
    window->hide();
    window->show();
    QVERIFY(nameEdit()->text().isEmpty());
    QVERIFY(addressEdit()->text().isEmpty());
    const int widths[] = {30, 100, 200, 200};
    for (int c = 0; c < 4; ++c) {
        QVERIFY(!grid()->isColumnHidden(c));
        QCOMPARE(grid()->columnWidth(c), widths[c]);
    }
    QCOMPARE(table.rowTexts(0), ClientsTable::titles());
    QCOMPARE(grid()->model()->headerData(3, Qt::Horizontal), QVariant("Список приборов (N1;N2;N3..)"));
    QCOMPARE(column(table, 1).size(), 4);
}

void TestClientsWindow::popupMenuOnRightClick() {
    start();
    auto* menu = child<QMenu>("clientsMenu");
    const QPoint at = grid()->visualRect(table.index(1, 1)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid()->viewport(), &event);
    // Waits instead of checking at once, so a menu that opens from the event loop is seen too.
    QTRY_VERIFY(menu->isVisible());
    menu->close();
}

void TestClientsWindow::pickClient_data() {
    // The sign chooses the column: 2 clicks the name in row 2, -4 the meter list in row 4, and 0
    // clicks nothing.
    QTest::addColumn<int>("clickRow");
    QTest::addColumn<QString>("typedName");    // typed after the click; "-" leaves the field alone
    QTest::addColumn<QString>("typedAddress"); // the same
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");

    const QString keep = QStringLiteral("-");
    QTest::newRow("click a row") << 2 << keep << keep << true << "Петров А.А."
                                 << "пр. Мира 5";
    QTest::newRow("click the meters of a row") << -4 << keep << keep << true << "ООО Ромашка"
                                               << "ул. Садовая 3";
    QTest::newRow("typed without a row") << 0 << "Кузнецов"
                                         << "ул. Новая 9" << true << "Кузнецов"
                                         << "ул. Новая 9";
    QTest::newRow("row, then the name typed over") << 1 << "Иванов И.И." << keep << true << "Иванов И.И."
                                                   << "ул. Ленина 1";
    QTest::newRow("no address") << 0 << "Кузнецов" << keep << false << "Кузнецов"
                                << "";
    // An empty text is not the same as the dash: the field is cleared and nothing typed, so the
    // address taken from row 3 is lost and "Ок" must refuse.
    QTest::newRow("address cleared") << 3 << keep << "" << false << "Сидоров"
                                     << "";
    QTest::newRow("nothing") << 0 << keep << keep << false << ""
                             << "";
}

// The import window's way in: showModal() and the two fields. The operator's steps run inside the
// modal loop; when "Ок" does not end the window the operator gives up with "Отмена".
void TestClientsWindow::pickClient() {
    QFETCH(int, clickRow);
    QFETCH(QString, typedName);
    QFETCH(QString, typedAddress);
    QFETCH(bool, accepted);
    QFETCH(QString, name);
    QFETCH(QString, address);

    start();
    // showModal() has to do the showing itself, and the fields are filled while the window is
    // hidden so that they look like leftovers.
    window->hide();
    // A choice left over from an earlier showing is not handed over again.
    nameEdit()->setText(QStringLiteral("старый"));
    addressEdit()->setText(QStringLiteral("старый адрес"));

    bool openAfterOk = false;
    // showModal() does not return until the window ends, so the steps must be queued before it is
    // called; the timer of 0 ms fires once the modal loop runs.
    QTimer::singleShot(0, this, [&] {
        if (clickRow > 0) clickCell(clickRow, 1);
        if (clickRow < 0) clickCell(-clickRow, 3);
        for (auto [edit, text] : {std::pair{nameEdit(), typedName}, std::pair{addressEdit(), typedAddress}}) {
            if (text == QStringLiteral("-")) continue;
            edit->clear();
            typeText(edit, text);
        }
        QTest::mouseClick(child<QPushButton>("okButton"), Qt::LeftButton);
        // Whether "Ок" left the window open has to be noted here, inside the loop: by the time
        // showModal() returns the window is closed either way.
        openAfterOk = window->isVisible();
        // Without this way out a refused "Ок" would keep the loop running for good.
        if (openAfterOk) QTest::mouseClick(child<QPushButton>("cancelButton"), Qt::LeftButton);
    });
    QCOMPARE(window->showModal(), accepted);
    QCOMPARE(openAfterOk, !accepted);
    QCOMPARE(window->selectedName(), name);
    QCOMPARE(window->selectedAddress(), address);
    QVERIFY(dialogs.shown.isEmpty());
}

void TestClientsWindow::newRowGetsNextNumber() {
    // Before any client is loaded: four empty rows; a new row gets the next number.
    InitClientsTable(table);
    window = std::make_unique<ClientsWindow>(table, path(), dialogs);
    window->show();
    command("addClientAction");
    // The start rows have no numbers, so 5 can only come from the count of rows.
    QCOMPARE(column(table, 0), (QStringList{"", "", "", "", "5"}));
}

void TestClientsWindow::deleteAsksAndDropsDeletedChoice() {
    start();
    clickCell(2, 2);
    const QString picked = nameEdit()->text();
    QVERIFY(!picked.isEmpty());
    // Both answers are queued up front and used in order: No for the first delete, which must
    // change neither the table nor the choice, and Yes for the second.
    dialogs.answers << Dialogs::No << Dialogs::Yes;
    command("deleteClientAction");
    QCOMPARE(column(table, 0), (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(nameEdit()->text(), picked);
    command("deleteClientAction");
    // The deleted client leaves the choice: "Ок" cannot hand over a client that is gone.
    QCOMPARE(nameEdit()->text(), QString());
    QCOMPARE(addressEdit()->text(), QString());
    QCOMPARE(dialogs.shown.size(), 2);
    for (const auto& s : dialogs.shown) {
        QCOMPARE(s.kind, Dialogs::Kind::Confirmation);
        QCOMPARE(s.text, QStringLiteral("Действительно требуется удалить выбранную строку ?"));
        QCOMPARE(s.buttons, Dialogs::Buttons(Dialogs::Yes) | Dialogs::No);
    }
    // The numbers are not given again.
    QCOMPARE(column(table, 0), (QStringList{"1", "3", "4"}));
    QCOMPARE(column(table, 1), (QStringList{"Ivanov", "Сидоров", "ООО Ромашка"}));
}

void TestClientsWindow::deleteTakesTopRowOfRange() {
    // A range of cells: its top row goes.
    start("Перечень клиентов\r\n"
          "Ivanov\tул. Ленина 1\t1001;1002\r\n"
          "Сидоров\tLenina 7\t3001\r\n"
          "ООО Ромашка\tул. Садовая 3\t4001;4002\r\n");
    // Model rows 1 and 2 are table rows 2 and 3. Selecting through the selection model leaves the
    // current cell where it was, so the row to delete has to come from the selection.
    grid()->selectionModel()->select(QItemSelection(table.index(1, 1), table.index(2, 2)),
                                     QItemSelectionModel::ClearAndSelect);
    dialogs.answers << Dialogs::Yes;
    command("deleteClientAction");
    QCOMPARE(column(table, 1), (QStringList{"Ivanov", "ООО Ромашка"}));
}

void TestClientsWindow::lastRowsDeletedThenNumberedAfresh() {
    // With no row left nothing is asked; a new row is numbered after the rows there are.
    start("Перечень клиентов\r\n"
          "Ivanov\tул. Ленина 1\t1001;1002\r\n"
          "ООО Ромашка\tул. Садовая 3\t4001;4002\r\n");
    for (int i = 0; i < 2; ++i) {
        // Row 1 both times: after the first delete the second client has moved up.
        clickCell(1, 1);
        dialogs.answers << Dialogs::Yes;
        command("deleteClientAction");
    }
    QCOMPARE(table.rows(), 1);
    dialogs.clear();
    command("deleteClientAction");
    QVERIFY(dialogs.shown.isEmpty());
    command("addClientAction");
    QCOMPARE(column(table, 0), QStringList{"1"});
}

// The commands below work on a real clients.ini, with cells typed into through the table's editor and the
// editor still open when the command is chosen from the menu.

void TestClientsWindow::checkUniqueReportsRepeats() {
    start();
    command("checkUniqueAction");
    QCOMPARE(dialogs.shown.last().kind, Dialogs::Kind::Information);
    QCOMPARE(dialogs.shown.last().text, QStringLiteral("В столбце <Клиенты> повторов нет."));

    // Differs from Ivanov in row 1 by letter case alone, and Latin case does not count, so the
    // pair is rows 1 and 3 and the upper one is reported. The check must see the text still in the
    // open editor.
    typeIntoCell(3, 1, QStringLiteral("IVANOV"));
    command("checkUniqueAction");
    QCOMPARE(dialogs.shown.last().kind, Dialogs::Kind::Warning);
    QCOMPARE(dialogs.shown.last().text,
             QStringLiteral("В столбце <Клиенты> имеются повторы.\nСм. строку [1]."));
}

void TestClientsWindow::saveRefusesRepeats() {
    start();
    typeIntoCell(3, 1, QStringLiteral("IVANOV"));
    command("saveChangesAction");
    QCOMPARE(dialogs.shown.last().kind, Dialogs::Kind::Warning);
    QCOMPARE(dialogs.shown.last().text,
             QStringLiteral("В столбце <Клиенты> имеются повторы (см. строку [1]).\nЭто не допустимо. "
                            "Все значения должны быть уникальны."));
    QCOMPARE(readFile(path()), kFile);
}

void TestClientsWindow::saveWritesTypedCells() {
    start();
    typeIntoCell(3, 1, QStringLiteral("IVANOV"));
    typeIntoCell(3, 1, QStringLiteral("Сидоров   С.С."));
    typeIntoCell(3, 3, QStringLiteral("3001; 3002"));
    dialogs.clear();
    command("saveChangesAction");
    QVERIFY(dialogs.shown.isEmpty());
    // Three blanks in the name become two and the blank in the meter list goes, in the file alone.
    QCOMPARE(readFile(path()), QByteArray("Перечень клиентов\r\n"
                                          "Ivanov\tул. Ленина 1\t1001;1002\r\n"
                                          "Петров А.А.\tпр. Мира 5\t2001\r\n"
                                          "Сидоров  С.С.\tLenina 7\t3001;3002\r\n"
                                          "ООО Ромашка\tул. Садовая 3\t4001;4002\r\n"));
    // The table keeps what was typed until the next start.
    QCOMPARE(ClientAt(table, 3).Client, QStringLiteral("Сидоров   С.С."));
    QCOMPARE(ClientAt(table, 3).MeterList, QStringLiteral("3001; 3002"));
}

void TestClientsWindow::okTakesNameTypedIntoTable() {
    start();
    typeIntoCell(4, 1, QStringLiteral("ООО Лютик"));
    // Clicking another cell of the row closes the editor and picks the client, and the choice must
    // get the new name, not ООО Ромашка as loaded.
    clickCell(4, 2);
    QCOMPARE(nameEdit()->text(), QStringLiteral("ООО Лютик"));
}

void TestClientsWindow::saveRefusesStartRows() {
    // A clients.ini of only its first line: the four empty start rows are equal names.
    start("Перечень клиентов\r\n");
    QCOMPARE(table.rows(), 5);
    command("saveChangesAction");
    QCOMPARE(dialogs.shown.size(), 1);
    QVERIFY(dialogs.shown[0].text.startsWith(
        QStringLiteral("В столбце <Клиенты> имеются повторы (см. строку [1]).")));
    QCOMPARE(readFile(path()), QByteArray("Перечень клиентов\r\n"));
}

void TestClientsWindow::saveIntoMissingFolderWritesNothing() {
    // The access warning, and nothing is written.
    start();
    const QString missing = dir.filePath(QStringLiteral("нет/clients.ini"));
    // The second window takes the place of the one from start() and works on the same loaded
    // table; just the path differs, so the failure is the folder's.
    window = std::make_unique<ClientsWindow>(table, missing, dialogs);
    dialogs.clear();
    window->show();
    command("saveChangesAction");
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].kind, Dialogs::Kind::Warning);
    QCOMPARE(dialogs.shown[0].text, QStringLiteral("Ошибка доступа к файлу  к файлу списка клиентов!"));
    QVERIFY(!QFile::exists(missing));
    QCOMPARE(column(table, 1).size(), 4);
}

void TestClientsWindow::sortByCurrentColumn_data() {
    QTest::addColumn<int>("clickColumn");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("names");

    // Byte order of UTF-8: Latin before Cyrillic, capitals before small letters.
    QTest::newRow("names ascending") << 1 << "sortAscendingAction"
                                     << QStringList{"Ivanov", "ООО Ромашка", "Петров А.А.", "Сидоров"};
    QTest::newRow("names descending")
        << 1 << "sortDescendingAction" << QStringList{"Сидоров", "Петров А.А.", "ООО Ромашка", "Ivanov"};
    // The addresses begin with Lenina, пр., ул. Л and ул. С in this order, so Сидоров comes first
    // and the two ул. rows are settled by the street's first letter.
    QTest::newRow("addresses ascending")
        << 2 << "sortAscendingAction" << QStringList{"Сидоров", "Петров А.А.", "Ivanov", "ООО Ромашка"};
    // Ascending would be the order of the file already, so only the descending sort can show that
    // the command used this column.
    QTest::newRow("meters descending")
        << 3 << "sortDescendingAction" << QStringList{"ООО Ромашка", "Сидоров", "Петров А.А.", "Ivanov"};
    // The row numbers cannot be the current column: a click there makes the name current.
    QTest::newRow("click on a number")
        << 0 << "sortDescendingAction" << QStringList{"Сидоров", "Петров А.А.", "ООО Ромашка", "Ivanov"};
}

void TestClientsWindow::sortByCurrentColumn() {
    QFETCH(int, clickColumn);
    QFETCH(QString, command);
    QFETCH(QStringList, names);

    start();
    table.setCell(0, 2, QStringLiteral("7")); // numbers stay where they are, whatever they are
    clickCell(2, clickColumn);
    this->command(command.toLatin1().constData());
    QCOMPARE(column(table, 1), names);
    QCOMPARE(column(table, 0), (QStringList{"1", "7", "3", "4"}));
    // Rows move whole.
    for (int r = 1; r < table.rows(); ++r) {
        // The three texts are joined as a line of the file. If a sort moved one column without the
        // others, the joined line would pair texts of two clients and not be found.
        const QString line = ClientAt(table, r).Client + '\t' + ClientAt(table, r).Address + '\t' +
                             ClientAt(table, r).MeterList;
        QVERIFY2(kFile.contains(line.toUtf8()), qPrintable(line));
    }
}

// A full application object is needed here, as the tests show widgets; the guiless main would not
// do.
QTEST_MAIN(TestClientsWindow)
#include "tst_clientswindow.moc"
