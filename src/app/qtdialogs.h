/*
 * Implements the Dialogs interface with Qt widgets placed over one replaceable parent window.
 */
#pragma once

#include "dialogs.h"

class QWidget;

// Message boxes and file dialogs of the desktop program.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    Button message(Kind kind, const QString& text, Buttons buttons) override;
    bool openFile(FileRequest& request) override;
    bool saveFile(FileRequest& request) override;

private:
    // Common body of openFile and saveFile; must run on the main thread.
    bool fileDialog(FileRequest& request, bool save);
    // Not owned; may be null.
    QWidget* m_parent;
};
