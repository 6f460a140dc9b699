/*
 * Answers the program's dialogs without a user: prints the text and picks a button by a fixed
 * order of preference.
 */
#include "consoledialogs.h"

#include "command.h"

Dialogs::Button ConsoleDialogs::message(Kind kind, const QString& text, Buttons buttons) {
    QString t = text;
    // CRLF goes first; the other way round each pair would become two line breaks.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    printErr(t + QLatin1Char('\n'));
    static constexpr Button questionOrder[] = {Cancel, Ok, No};
    static constexpr Button messageOrder[] = {Ok, Yes, No, Cancel};
    if (kind == Kind::Confirmation) {
        for (Button b : questionOrder)
            if (buttons.testFlag(b)) return b;
    } else {
        for (Button b : messageOrder)
            if (buttons.testFlag(b)) return b;
    }
    return NoButton;
}
