#pragma once

#include "dialogs.h"

#include <QList>
#include <QQueue>

// Dialogs for tests: records every box and file request, answers from scripted queues. A box without a
// scripted answer gets its first button in the order Ok, Yes, No, Cancel; a file dialog without a scripted
// answer is cancelled.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        Kind kind;
        QString text;
        Buttons buttons;
    };

    QList<Shown> shown;
    QList<FileRequest> fileRequests;
    QQueue<Button> answers;
    struct FileAnswer {
        QString path;
        int filterIndex = 1;
    };
    QQueue<FileAnswer> fileAnswers; // an empty path cancels

    Button message(Kind kind, const QString& text, Buttons buttons) override {
        shown.append({kind, text, buttons});
        if (!answers.isEmpty()) return answers.dequeue();
        for (Button b : {Ok, Yes, No, Cancel})
            if (buttons.testFlag(b)) return b;
        return NoButton;
    }
    bool openFile(FileRequest& request) override { return answerFile(request); }
    bool saveFile(FileRequest& request) override { return answerFile(request); }

    QStringList texts() const {
        QStringList out;
        for (const Shown& s : shown)
            out << s.text;
        return out;
    }
    void clear() {
        shown.clear();
        fileRequests.clear();
    }

private:
    bool answerFile(FileRequest& request) {
        fileRequests.append(request);
        if (fileAnswers.isEmpty()) return false;
        const FileAnswer a = fileAnswers.dequeue();
        if (a.path.isEmpty()) return false;
        request.fileName = a.path;
        request.filterIndex = a.filterIndex;
        return true;
    }
};
