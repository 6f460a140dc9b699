#include "clientsfile.h"

#include "dialogs.h"
#include "inputfile.h"
#include "meterlist.h"
#include "savefile.h"
#include "textlines.h"
#include "texttable.h"
#include "textutil.h"

#include <QHash>

namespace {

const QString kAccessWarning = QStringLiteral("Ошибка доступа к файлу  к файлу списка клиентов!");

QString fieldText(QByteArrayView bytes, qsizetype limit) {
    return QString::fromUtf8(limit < 0 ? bytes.toByteArray() : cutUtf8(bytes, limit));
}

// Every pair of blanks becomes one, in a single pass from the left (three blanks leave two).
QString singleBlanks(QString text) {
    return text.replace(QStringLiteral("  "), QStringLiteral(" "));
}

// The key by which names count as equal: Latin capitals made small, blanks removed, at most 255 bytes.
QByteArray duplicateKey(const QString& cell) {
    QByteArray b = cell.toUtf8();
    b.removeIf([](char c) { return c == ' '; });
    for (char& c : b)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return cutUtf8(b, 255);
}

} // namespace

QStringList ClientsTable::titles() {
    return {QStringLiteral("N"), QStringLiteral("Клиент"), QStringLiteral("Адрес"),
            QStringLiteral("Список приборов (N1;N2;N3..)")};
}

void LayoutClientsTable(TextTable& table) {
    if (table.rows() < 1) table.setRowCount(1);
    table.setTitles(ClientsTable::titles());
    const int widths[] = {30, 100, 200, 200};
    for (int c = 0; c < ClientsTable::Columns; ++c)
        table.setColWidth(c, widths[c]);
    table.setEditableColumns({ClientsTable::Client, ClientsTable::Address, ClientsTable::MeterList});
}

void InitClientsTable(TextTable& table) {
    table.setSize(ClientsTable::Columns, 5);
    LayoutClientsTable(table);
}

namespace {

// The file's clients, or false when the file cannot be read whole or its clients would take more memory
// than the file may cost (see InputFile::memoryBudget).
bool readClients(const QString& path, QList<ClientEntry>& clients) {
    InputFile file(path);
    if (!file.open()) return false;
    const qint64 budget = InputFile::memoryBudget(file.size());
    // A client's row: its three texts here, and in the table its row's list and number.
    const qint64 kRowBytes = 3 * 24 + 24 + InputFile::heapBytes(4 * 24) + InputFile::stringBytes(6);
    qint64 kept = 0;
    // Line 1 is the header, whatever it says. An empty line or a line without a name or an address is
    // passed over; the clients below it are read as well, so the next save keeps them. The whole line
    // is read: a long meter list keeps its tail. Lines are read one at a time, so what is passed over
    // costs nothing.
    QByteArray line;
    for (bool header = true; file.readLine(line, (budget - kept) / 4 + 1); header = false) {
        // A line its texts could not be kept of (the line itself and two bytes of text for each of its
        // bytes, besides what is kept already) is refused before it is made into texts.
        if (line.size() > (budget - kept) / 4) return false;
        if (header) continue;
        ClientEntry e;
        e.Client = fieldText(extractField(line, 1, '\t'), ClientsFile::kClientBytes);
        e.Address = fieldText(extractField(line, 2, '\t'), ClientsFile::kAddressBytes);
        if (e.Client.isEmpty() || e.Address.isEmpty()) continue;
        e.MeterList = fieldText(extractField(line, 3, '\t'), -1);
        kept += kRowBytes + InputFile::stringBytes(e.Client.size()) +
                InputFile::stringBytes(e.Address.size()) + InputFile::stringBytes(e.MeterList.size());
        if (kept > budget) return false;
        clients.append(e);
    }
    return !file.failed();
}

} // namespace

bool LoadClientsFile(TextTable& table, const QString& path, Dialogs& dialogs) {
    QList<ClientEntry> clients;
    bool read = false;
    try {
        read = readClients(path, clients);
    } catch (const std::bad_alloc&) {
        read = false;
    }
    if (!read) {
        dialogs.warning(kAccessWarning);
        return false;
    }
    if (clients.isEmpty()) return true;
    if (table.columns() < ClientsTable::Columns) table.setColCount(ClientsTable::Columns);
    table.setRowCount(int(clients.size()) + 1);
    for (int i = 0; i < int(clients.size()); ++i) {
        const int row = i + 1;
        table.setRowTexts(
            row, {QString::number(row), clients[i].Client, clients[i].Address, clients[i].MeterList});
    }
    return true;
}

bool SaveClientsFile(const TextTable& table, const QString& path, Dialogs& dialogs) {
    SafeWriter out(path, SafeWriter::RegularOnly);
    if (!out.open()) {
        dialogs.warning(kAccessWarning);
        return false;
    }
    out.writeLine(ClientsFile::kHeader);
    for (int r = 1; r < table.rows(); ++r) {
        const QString name =
            singleBlanks(cutText(table.cell(ClientsTable::Client, r), ClientsFile::kClientBytes));
        const QString address =
            singleBlanks(cutText(table.cell(ClientsTable::Address, r), ClientsFile::kAddressBytes));
        QByteArray meters = FieldBytes(table.cell(ClientsTable::MeterList, r));
        meters.removeIf([](char c) { return c == ' '; });
        if (name.isEmpty() || address.isEmpty()) continue;
        out.writeLine(FieldBytes(name) + '\t' + FieldBytes(address) + '\t' + meters);
    }
    if (!out.commit()) {
        dialogs.warning(kAccessWarning);
        return false;
    }
    return true;
}

int FindDuplicateInColumn(const TextTable& table, int column) {
    // Rows are counted per key; the first row whose key occurs again is the upper row of the first
    // equal pair in the top-down comparison.
    QHash<QByteArray, int> count;
    QList<QByteArray> keys;
    for (int r = 1; r < table.rows(); ++r) {
        keys.append(duplicateKey(table.cell(column, r)));
        ++count[keys.last()];
    }
    for (int i = 0; i < int(keys.size()); ++i)
        if (count.value(keys[i]) > 1) return i + 1;
    return 0;
}

void SortClientsTable(TextTable& table, int keyColumn, bool ascending) {
    if (keyColumn < ClientsTable::Client || keyColumn > ClientsTable::MeterList) return;
    // The meter list's shared sort, on the whole texts: cutting them to 255 bytes here would cut the
    // table's cells when they are written back.
    TClientList list;
    for (int r = 1; r < table.rows(); ++r) {
        TClient c;
        c.Client = table.cell(ClientsTable::Client, r);
        c.Address = table.cell(ClientsTable::Address, r);
        c.MeterNumber = table.cell(ClientsTable::MeterList, r);
        list.Items.append(c);
    }
    SortMeterList(list, keyColumn - 1, ascending);
    for (int i = 0; i < list.Count(); ++i) {
        const int r = i + 1;
        table.setCell(ClientsTable::Client, r, list.Items[i].Client);
        table.setCell(ClientsTable::Address, r, list.Items[i].Address);
        table.setCell(ClientsTable::MeterList, r, list.Items[i].MeterNumber);
    }
}

ClientEntry ClientAt(const TextTable& table, int row) {
    return {table.cell(ClientsTable::Client, row), table.cell(ClientsTable::Address, row),
            table.cell(ClientsTable::MeterList, row)};
}

void AddClientRow(TextTable& table) {
    const int row = table.rows();
    table.insertGridRow(row);
    table.setCell(ClientsTable::Number, row, QString::number(row));
}

bool DeleteClientRow(TextTable& table, int row, Dialogs& dialogs) {
    if (row < 1 || row >= table.rows()) return false;
    if (dialogs.confirm(QStringLiteral("Действительно требуется удалить выбранную строку ?")) != Dialogs::Yes)
        return false;
    table.removeGridRow(row);
    return true;
}

void CheckClientsUnique(const TextTable& table, Dialogs& dialogs) {
    const int r = FindDuplicateInColumn(table, ClientsTable::Client);
    if (r > 0)
        dialogs.warning(QStringLiteral("В столбце <Клиенты> имеются повторы.\nСм. строку [%1].").arg(r));
    else
        dialogs.information(QStringLiteral("В столбце <Клиенты> повторов нет."));
}

bool SaveClientsChanges(const TextTable& table, const QString& path, Dialogs& dialogs) {
    const int r = FindDuplicateInColumn(table, ClientsTable::Client);
    if (r > 0) {
        dialogs.warning(
            QStringLiteral("В столбце <Клиенты> имеются повторы (см. строку [%1]).\nЭто не допустимо. "
                           "Все значения должны быть уникальны.")
                .arg(r));
        return false;
    }
    return SaveClientsFile(table, path, dialogs);
}

void ClientChoice::takeRow(const TextTable& table, int row) {
    if (row < 1 || row >= table.rows()) return;
    ClientName = table.cell(ClientsTable::Client, row);
    ClientAddress = table.cell(ClientsTable::Address, row);
}

void ClientChoice::dropDeleted(const TextTable& table, const QString& name, const QString& address) {
    if (ClientName != name || ClientAddress != address) return;
    for (int r = 1; r < table.rows(); ++r)
        if (table.cell(ClientsTable::Client, r) == name && table.cell(ClientsTable::Address, r) == address)
            return;
    ClientName.clear();
    ClientAddress.clear();
}

bool ClientChoice::accept() {
    accepted = !ClientName.isEmpty() && !ClientAddress.isEmpty();
    return accepted;
}
