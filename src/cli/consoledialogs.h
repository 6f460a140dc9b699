#pragma once

#include "dialogs.h"

// Dialogs for the command line: every box is printed on standard error (each line of the box on its own
// line); a question is answered with the button given beforehand; file dialogs are never shown.
class ConsoleDialogs : public Dialogs {
public:
    Button answer = Cancel;
    int shownCount = 0;
    Button message(Kind kind, const QString& text, Buttons buttons) override;
    bool openFile(FileRequest&) override { return false; }
    bool saveFile(FileRequest&) override { return false; }
};
