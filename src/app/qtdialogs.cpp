/*
 * Shows the program's message boxes and file dialogs and hands the operator's answer back as plain
 * values. A call made on another thread is moved to the main thread, and the caller is blocked
 * until the dialog closes. Both file commands share one routine, which reads the proposal from the
 * request and writes the answer back into the same request.
 */
#include "qtdialogs.h"

#include "appinfo.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace {
// Boxes and dialogs live on the program's main thread; work running on another (an export in the
// background) asks there and waits for the answer, so its questions keep their order.
template <class F> auto onMainThread(F f) {
    // A blocking queued call to the thread it is made from would deadlock, so on the main thread f
    // runs directly.
    if (QThread::currentThread() == qApp->thread()) return f();
    // The result type must be default-constructible. The lambda can fill this local by reference
    // because the caller stays blocked until it has run.
    decltype(f()) result{};
    QMetaObject::invokeMethod(
        qApp, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}
} // namespace

Dialogs::Button QtDialogs::message(Kind kind, const QString& text, Buttons buttons) {
    // The method calls itself on the main thread, where this test is false and the box is built.
    if (QThread::currentThread() != qApp->thread())
        return onMainThread([&] { return message(kind, text, buttons); });
    QMessageBox box(m_parent);
    box.setWindowTitle(QString::fromUtf8(AppInfo::kTitle));
    box.setText(text);
    switch (kind) {
    case Kind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case Kind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Kind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Kind::Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    case Kind::Plain:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    // The button captions are the program's own, so they read the same whatever translations exist.
    const struct {
        Button button;
        QMessageBox::StandardButton standard;
        const char* caption;
    } known[] = {{Yes, QMessageBox::Yes, "Да"},
                 {No, QMessageBox::No, "Нет"},
                 {Ok, QMessageBox::Ok, "OK"},
                 {Cancel, QMessageBox::Cancel, "Отмена"}};
    for (const auto& k : known) {
        if (!buttons.testFlag(k.button)) continue;
        box.addButton(k.standard)->setText(QString::fromUtf8(k.caption));
    }
    // A request without buttons still gets an OK button, so the box can be closed; pressing it
    // returns Ok, not NoButton.
    if (buttons == NoButton) box.addButton(QMessageBox::Ok);
    // Escape or closing the window then counts as Cancel.
    if (buttons.testFlag(Cancel)) box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // box.button() gives null for a button that was not added, so the test of clicked keeps null
    // from matching null.
    for (const auto& k : known)
        if (clicked && clicked == box.button(k.standard)) return k.button;
    return NoButton;
}

bool QtDialogs::fileDialog(FileRequest& request, bool save) {
    QFileDialog dialog(m_parent, request.title);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(request.filters);
    // filterIndex counts from 1: 2 selects filters[1]. A value outside 1 to size leaves the
    // dialog's own initial filter.
    if (request.filterIndex >= 1 && request.filterIndex <= request.filters.size())
        dialog.selectNameFilter(request.filters[request.filterIndex - 1]);
    if (!request.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QFileInfo proposed(request.fileName);
    // An explicit folder wins over the folder of an absolute file name; with neither, the dialog
    // picks the directory itself.
    if (!request.folder.isEmpty())
        dialog.setDirectory(request.folder);
    else if (proposed.isAbsolute())
        dialog.setDirectory(proposed.absolutePath());
    // Only the bare name is passed, so the directory chosen above stays in force.
    if (!request.fileName.isEmpty()) dialog.selectFile(proposed.fileName());
    // On cancel the request is left as the caller filled it.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    request.fileName = dialog.selectedFiles().constFirst();
    // indexOf gives -1 for a filter that is not in the list, which becomes 0, meaning no known
    // filter.
    request.filterIndex = int(request.filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

bool QtDialogs::openFile(FileRequest& request) {
    return onMainThread([&] { return fileDialog(request, false); });
}
bool QtDialogs::saveFile(FileRequest& request) {
    return onMainThread([&] { return fileDialog(request, true); });
}
