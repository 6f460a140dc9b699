// Saves generation after generation of every user-data file until it is killed; the crash-safety test
// kills it at random moments. Usage: savewriter FOLDER FIRST_GENERATION
#include "savegenerations.h"
#include "scripteddialogs.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        fprintf(stderr, "usage: savewriter FOLDER FIRST_GENERATION\n");
        return 2;
    }
    const savegen::Paths paths{args[1]};
    for (int g = args[2].toInt();; ++g) {
        ScriptedDialogs dialogs;
        if (!savegen::writeGeneration(paths, g, dialogs)) {
            fprintf(stderr, "generation %d: %s\n", g, qPrintable(dialogs.texts().join(u'|')));
            return 1;
        }
        printf("%d\n", g);
        fflush(stdout);
    }
}
