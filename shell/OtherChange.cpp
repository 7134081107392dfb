/*
 * Builds and asks the question whether to replace what another program stored. AskReplace() puts
 * the other program's values, prepared by ShownValues(), above the question itself in the dialog's
 * explanation.
 */
#include "shell/OtherChange.h"

#include "platform/Dialogs.h"
#include "platform/Loc.h"
#include "shell/Strings.h"
#include "shell/VisibleText.h"

namespace OtherChange {

QString kReplace() { return Loc::text("OtherChange.kReplace", QStringLiteral("Replace")); }

QString kReplaceQuestion()
{
    return Loc::text("OtherChange.kReplaceQuestion",
                     QStringLiteral("Replace the other program's change with yours?  Cancel keeps what you typed, "
                                    "unsaved, so that you can look at it again."));
}

QString kTheirValue() { return Loc::text("OtherChange.kTheirValue", QStringLiteral("%LABEL% \u201C%TEXT%\u201D")); }

QString ShownValues(const QList<Value>& theirs)
{
    QStringList lines;
    for (const Value& value : theirs) {
        // A content may run to megabytes and hold any character: one line of it, in a direction of its own.
        const QString text = VisibleText::DirectionIsolated(VisibleText::OneLine(value.text, kShownLength));
        // The label goes in before the text, so a value that happens to contain "%LABEL%" is shown
        // as it is. The label "Content:" and the text "abc" give: Content: “abc”.
        lines << kTheirValue().replace(QLatin1String("%LABEL%"), value.label).replace(QLatin1String("%TEXT%"), text);
    }
    return lines.join(u'\n');
}

bool AskReplace(QObject* parent, const QString& title, const QString& message, const QList<Value>& theirs)
{
    Dialogs::MessageBox box;
    box.title = title;
    box.message = message;
    box.explanation = ShownValues(theirs) + QStringLiteral("\n\n") + kReplaceQuestion();
    box.icon = Dialogs::Icon::Caution;
    box.actionCaption = kReplace();
    box.cancelCaption = Strings::Common::kCancel();
    box.defaultChoice = Dialogs::Choice::Cancel;
    // Only the Replace button gives true; every other way out of the dialog counts as keeping the
    // other program's change.
    return Dialogs::showMessage(parent, box) == Dialogs::Choice::Action;
}

} // namespace OtherChange
