#pragma once

// Shared bits of the fuzz targets: a Qt application object and a scratch folder per process.

#include "scripteddialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace fuzz {

inline QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

inline const QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// Writes the input to a file in the scratch folder and returns its path.
inline QString inputFile(const uint8_t* data, size_t size, const char* name) {
    const QString path = scratch().filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

// Dialogs that answer every question with its first button and forget what they showed.
struct QuietDialogs : ScriptedDialogs {
    Button message(Kind kind, const QString& text, Buttons buttons) override {
        const Button b = ScriptedDialogs::message(kind, text, buttons);
        shown.clear();
        return b;
    }
};

} // namespace fuzz

#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);                        \
            abort();                                                                                         \
        }                                                                                                    \
    } while (0)
