#pragma once

#include "pump.h"
#include "shell.h"

// Opens documents, web addresses and folders in the desktop's default programs.
class DesktopShell : public Shell {
public:
    void openDocument(const QString& pathOrUrl) override;
    void openFolder(const QString& folder) override;
};

// Lets the window's pending events run at the fixed points of a long command.
class EventLoopPump : public Pump {
public:
    void pump() override;
};
