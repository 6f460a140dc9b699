#pragma once

#include "shell.h"

// Opens documents, web addresses and folders in the desktop's default programs.
class DesktopShell : public Shell {
public:
    void openDocument(const QString& pathOrUrl) override;
    void openFolder(const QString& folder) override;
};
