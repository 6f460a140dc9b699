/*
 * Lets the operator choose between the file store and a PostgreSQL server, try the connection and
 * save the choice. The two radio buttons and the connection field hold the state, and choice()
 * reduces them to one string that is empty for the file store. Checking connects on another thread
 * while the disabled window keeps painting. Accepting runs in a fixed order: refuse a password,
 * check the server, write the file, and only then close, so an accepted dialog means the choice is
 * on disk.
 */
#include "storedialog.h"

#include "backgroundwork.h"
#include "dialogs.h"
#include "storechoice.h"
#include "storelink.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr int kFrameMargin = 6;
constexpr QSize kInitialSize{560, 300};
} // namespace

StoreDialog::StoreDialog(const QString& choicePath, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_choicePath(choicePath), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("storeDialog"));
    setWindowTitle(QStringLiteral("Хранилище показаний"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);

    auto* group = new QGroupBox(QStringLiteral("Где хранятся показания"), this);
    group->setObjectName(QStringLiteral("storeGroup"));
    auto* groupLayout = new QVBoxLayout(group);
    // Both radio buttons have the group as parent, which makes them exclusive: checking one clears
    // the other.
    m_fileStore = new QRadioButton(QStringLiteral("Файл базы данных программы (data\\data.dat)"), group);
    m_fileStore->setObjectName(QStringLiteral("fileStore"));
    m_serverStore = new QRadioButton(QStringLiteral("Сервер PostgreSQL (общее хранилище)"), group);
    m_serverStore->setObjectName(QStringLiteral("serverStore"));
    m_conninfoEdit = new QLineEdit(group);
    m_conninfoEdit->setObjectName(QStringLiteral("conninfoEdit"));
    m_conninfoEdit->setPlaceholderText(QStringLiteral("host=/run/postgresql dbname=trl"));
    auto* conninfoRow = new QWidget(group);
    auto* conninfoLayout = new QHBoxLayout(conninfoRow);
    conninfoLayout->setContentsMargins(0, 0, 0, 0);
    conninfoLayout->addWidget(new QLabel(QStringLiteral("Строка подключения:"), conninfoRow));
    conninfoLayout->addWidget(m_conninfoEdit, 1);
    auto* hint =
        new QLabel(QStringLiteral("Например: postgresql://trl@db.example/trl или host=/run/postgresql "
                                  "dbname=trl.\nПароль в строку не вводится: он берется из файла "
                                  "~/.pgpass или из переменной окружения PGPASSWORD."),
                   group);
    hint->setObjectName(QStringLiteral("conninfoHint"));
    m_checkButton = new QPushButton(QStringLiteral("Проверить"), group);
    m_checkButton->setObjectName(QStringLiteral("checkButton"));
    m_checkResult = new QLabel(group);
    m_checkResult->setObjectName(QStringLiteral("checkResult"));
    m_checkResult->setWordWrap(true);
    m_checkResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* checkRow = new QWidget(group);
    auto* checkLayout = new QHBoxLayout(checkRow);
    checkLayout->setContentsMargins(0, 0, 0, 0);
    // Keeps the button at the top of the row when the result beside it wraps over several lines.
    checkLayout->addWidget(m_checkButton, 0, Qt::AlignTop);
    checkLayout->addWidget(m_checkResult, 1);
    groupLayout->addWidget(m_fileStore);
    groupLayout->addWidget(m_serverStore);
    groupLayout->addWidget(conninfoRow);
    groupLayout->addWidget(hint);
    // The check row takes the spare height of the group, since its result text is what grows.
    groupLayout->addWidget(checkRow, 1);
    layout->addWidget(group, 1);

    auto* buttons = new QWidget(this);
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    auto* ok = new QPushButton(QStringLiteral("Ок"), buttons);
    ok->setObjectName(QStringLiteral("okButton"));
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), buttons);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    buttonsLayout->addStretch(1);
    buttonsLayout->addWidget(ok);
    buttonsLayout->addWidget(cancel);
    layout->addWidget(buttons);

    // One connection is enough: the buttons are exclusive, so this one toggles whichever way the
    // choice changes.
    connect(m_fileStore, &QRadioButton::toggled, this, &StoreDialog::shadeServerFields);
    connect(m_checkButton, &QPushButton::clicked, this, &StoreDialog::check);
    connect(ok, &QPushButton::clicked, this, &StoreDialog::acceptChoice);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(kInitialSize);
    // Needs the widgets above to exist; the dialog starts on the file store until the caller sets
    // another choice.
    setChoice(QString());
}

void StoreDialog::setChoice(const QString& conninfo) {
    (conninfo.isEmpty() ? m_fileStore : m_serverStore)->setChecked(true);
    m_conninfoEdit->setText(conninfo);
    // An earlier result belongs to another connection string and would mislead beside the new one.
    m_checkResult->clear();
    // Called directly because toggled is not emitted when the same radio button was already
    // checked.
    shadeServerFields();
}

// An empty result has two meanings: the file store is selected, or the server is selected with a
// blank field. acceptChoice looks at the radio button to tell them apart.
QString StoreDialog::choice() const {
    return m_serverStore->isChecked() ? m_conninfoEdit->text().trimmed() : QString();
}

QString StoreDialog::checkText() const {
    return m_checkResult->text();
}

bool StoreDialog::showModal() {
    return exec() == QDialog::Accepted;
}

void StoreDialog::shadeServerFields() {
    const bool server = m_serverStore->isChecked();
    m_conninfoEdit->setEnabled(server);
    m_checkButton->setEnabled(server);
}

bool StoreDialog::check() {
    const QString conninfo = choice();
    // Stops here without connecting, so a blank field is reported as a missing string and not
    // tried as a connection with default settings.
    if (conninfo.isEmpty()) {
        m_checkResult->setText(QStringLiteral("Укажите строку подключения к серверу."));
        return false;
    }
    m_checkResult->setText(QStringLiteral("Подключение к %1...").arg(PgConnection::displayName(conninfo)));
    // The worker fills this by reference, so it is read only after RunWhileAnswering has returned.
    StoreCheck found;
    {
        // The window keeps painting while a far server answers; its buttons wait.
        setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The lambda runs off the main thread and therefore touches no widget; the labels are set
        // before and after it.
        RunWhileAnswering([&] { found = CheckStore(conninfo); });
        QApplication::restoreOverrideCursor();
        setEnabled(true);
    }
    if (!found.ok) {
        // The text stays in the label, where acceptChoice picks it up through checkText() for its
        // warning.
        m_checkResult->setText(QStringLiteral("Ошибка: %1").arg(found.error));
        return false;
    }
    QString text = QStringLiteral("Подключено: %1.\nСервер: %2.\nПоказаний: %3, приборов: %4.")
                       .arg(PgConnection::displayName(conninfo), found.server)
                       .arg(found.readings)
                       .arg(found.meters);
    // An empty store has no first and last reading, so the period is left out.
    if (found.readings > 0) text += QStringLiteral("\nПоказания с %1 по %2.").arg(found.first, found.last);
    m_checkResult->setText(text);
    return true;
}

void StoreDialog::acceptChoice() {
    const QString conninfo = choice();
    // The file store needs neither check and goes straight to writing, with an empty string.
    if (m_serverStore->isChecked()) {
        if (ConninfoHasPassword(conninfo)) {
            // Refused before anything connects: the string would end up in store.ini.
            m_dialogs.warning(StorePasswordMessage());
            return;
        }
        // This also catches a blank server field. Written to the file, it would read back as the
        // file store although the operator had selected the server.
        if (!check()) {
            m_dialogs.warning(QStringLiteral("Хранилище показаний не выбрано:\n%1").arg(checkText()));
            return;
        }
    }
    QString error;
    // The writer repeats the password test and validates the string, so a refusal there also ends
    // up in this warning.
    if (!WriteStoreChoice(m_choicePath, conninfo, error)) {
        m_dialogs.warning(error);
        return;
    }
    // Reached only after a successful write; on the earlier returns the dialog stays open with its
    // fields intact for another try.
    accept();
}
