#include "shell/SetOverwriteQuestion.h"

#include "platform/Dialogs.h"
#include "platform/Loc.h"
#include "shell/Strings.h"
#include "standards/ModStandardsDb.h"

namespace SetOverwriteQuestion {

QString kConfirmOverwrite(const QString& language)
{
    return Loc::text("TessalineWindow.kConfirmOverwrite", QStringLiteral("Confirm Overwrite"), language);
}

QString kHasSetWithName(const QString& language)
{
    return Loc::text("TessalineWindow.kHasSetWithName",
                     QStringLiteral("Standards set \"%SETNAME%\" already exists and will be overwritten with the file "
                                    "you are attempting to load.\r\rDo you wish to continue?  This action cannot be "
                                    "undone."),
                     language);
}

bool Confirm(QObject* parent, const QString& setId)
{
    if (setId.isEmpty() || !ModStandardsDb::HasSetForId(setId))
        return true;
    Dialogs::MessageBox box;
    box.title = kConfirmOverwrite();
    // The name of the set already stored, not the one the arriving document carries.
    box.message = kHasSetWithName().replace(QStringLiteral("%SETNAME%"), ModStandardsDb::GetSetName(setId));
    box.icon = Dialogs::Icon::Caution;
    box.actionCaption = Strings::Common::kOk();
    box.cancelCaption = Strings::Common::kCancel();
    box.defaultChoice = Dialogs::Choice::Cancel;
    return Dialogs::showMessage(parent, box) == Dialogs::Choice::Action;
}

} // namespace SetOverwriteQuestion
