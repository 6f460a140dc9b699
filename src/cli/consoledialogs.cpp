#include "consoledialogs.h"

#include "command.h"

Dialogs::Button ConsoleDialogs::message(Kind kind, const QString& text, Buttons buttons) {
    ++shownCount;
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    printErr(t + QLatin1Char('\n'));
    if (kind == Kind::Confirmation && buttons.testFlag(answer)) return answer;
    for (Button b : {Ok, Yes, No, Cancel})
        if (buttons.testFlag(b) && (kind != Kind::Confirmation || b == Ok)) return b;
    return buttons.testFlag(Cancel) ? Cancel : (buttons.testFlag(No) ? No : NoButton);
}
