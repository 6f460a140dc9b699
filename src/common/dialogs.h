#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>

// What the logic asks of the operator: message boxes and file dialogs. The desktop program answers with
// real boxes, the tests with scripted answers, the command line from its options. Message texts use
// "\n" where a box breaks its line.
class Dialogs {
public:
    enum class Kind { Error, Warning, Information, Confirmation, Plain };
    enum Button { NoButton = 0, Ok = 1, Yes = 2, No = 4, Cancel = 8 };
    Q_DECLARE_FLAGS(Buttons, Button)

    struct FileRequest {
        QString title;
        QStringList filters;   // Qt form, e.g. "Текстовый файл (*.txt)"
        int filterIndex = 1;   // 1-based, in and out
        QString fileName;      // proposed name in, chosen path out
        QString defaultSuffix; // without the point
        QString folder;
        bool confirmOverwrite = true;
    };

    virtual ~Dialogs() = default;

    // Shows a box and returns the button pressed; NoButton when the box was closed without an answer.
    virtual Button message(Kind kind, const QString& text, Buttons buttons) = 0;
    // File dialogs: true when the operator chose a file (request.fileName, request.filterIndex set).
    virtual bool openFile(FileRequest& request) = 0;
    virtual bool saveFile(FileRequest& request) = 0;

    void error(const QString& text) { message(Kind::Error, text, Ok); }
    void warning(const QString& text) { message(Kind::Warning, text, Ok); }
    void information(const QString& text) { message(Kind::Information, text, Ok); }
    void plain(const QString& text) { message(Kind::Plain, text, Ok); }
    Button confirm(const QString& text, Buttons buttons = Buttons(Yes) | No) {
        return message(Kind::Confirmation, text, buttons);
    }
};
Q_DECLARE_OPERATORS_FOR_FLAGS(Dialogs::Buttons)
