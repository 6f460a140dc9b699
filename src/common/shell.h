#pragma once

#include <QString>
#include <QStringList>

// Opening things in other programs: a file or web address in its default program, a folder in the file
// manager. Failures are ignored by the callers, so nothing is returned.
class Shell {
public:
    virtual ~Shell() = default;
    virtual void openDocument(const QString& pathOrUrl) = 0;
    virtual void openFolder(const QString& folder) = 0;
};

class RecordingShell : public Shell {
public:
    QStringList documents, folders;
    void openDocument(const QString& pathOrUrl) override { documents << pathOrUrl; }
    void openFolder(const QString& folder) override { folders << folder; }
};
