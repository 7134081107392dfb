/*
 * Decides whether an arriving set may be stored under its Set ID. Confirm() looks the ID up in the
 * standards database, watches those reads for failure, and asks the user only when a set is known
 * to be stored there.
 */
#include "shell/SetOverwriteQuestion.h"

#include "platform/Dialogs.h"
#include "platform/Loc.h"
#include "shell/Strings.h"
#include "standards/ModStandardsDb.h"

#include <optional>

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

QString kStoredSetNotChecked(const QString& language)
{
    return Loc::text("SetOverwriteQuestion.kStoredSetNotChecked",
                     QStringLiteral("The standards database could not be read to see whether this standards set is "
                                    "already stored, so nothing was stored."),
                     language);
}

bool Confirm(QObject* parent, const QString& setId, bool* unreadable)
{
    if (setId.isEmpty())
        return true;
    const std::shared_ptr<ModStandardsDb::Database> db = ModStandardsDb::HeldStandardsDatabase();
    // Made before the two reads below so that it covers both. Without a held database there is
    // nothing to watch, and the answer of HasSetForId() is taken as it comes.
    const std::optional<ModStandardsDb::FailureWatch> reads =
        db ? std::optional<ModStandardsDb::FailureWatch>(*db) : std::nullopt;
    const bool stored = ModStandardsDb::HasSetForId(setId);
    // The name of the set already stored, not the one the arriving document carries.
    const QString storedName = stored ? ModStandardsDb::GetSetName(setId) : QString();
    // Must come before the test of stored: a failed read can look like "no such set", and the
    // stored set would then be replaced without a question.
    if (reads && reads->Failed()) {
        if (unreadable)
            *unreadable = true;
        return false;
    }
    if (!stored)
        return true;
    Dialogs::MessageBox box;
    box.title = kConfirmOverwrite();
    box.message = kHasSetWithName().replace(QStringLiteral("%SETNAME%"), storedName);
    box.icon = Dialogs::Icon::Caution;
    box.actionCaption = Strings::Common::kOk();
    box.cancelCaption = Strings::Common::kCancel();
    box.defaultChoice = Dialogs::Choice::Cancel;
    // Anything but OK, dismissing the dialog included, refuses the overwrite.
    return Dialogs::showMessage(parent, box) == Dialogs::Choice::Action;
}

} // namespace SetOverwriteQuestion
