#pragma once

#include "dialogs.h"

// Dialogs for the command line: every box is printed on standard error (each line of the box on its own
// line); nobody is there to answer, so a question gets its most careful button (Cancel, else Ok, else
// No) and a message its first one; file dialogs are never shown.
class ConsoleDialogs : public Dialogs {
public:
    Button message(Kind kind, const QString& text, Buttons buttons) override;
    bool openFile(FileRequest&) override { return false; }
    bool saveFile(FileRequest&) override { return false; }
};
