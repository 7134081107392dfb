/*
 * Supplies the wording of the window: each lookup hands a key, an English default and the caller's
 * language to Loc::text and returns the result. Nothing here keeps state, so the calls need no
 * order. Some messages come back with the markers %FILE%, %FOLDER% or %WHAT% still in them, and
 * whoever shows such a message must put the real values in first. DatabaseUnavailableText does
 * that for one message, taking the folder from the machine's settings. Several messages also state
 * what did or did not happen to the data, so each fits only the outcome it describes.
 */
#include "ui/main/TessalineWindow.h"

#include "base/MachineSettings.h"
#include "platform/Loc.h"

#include <QDir>

// The window's texts, looked up by "TessalineWindow.<constant>" with the English text as the default.

QString TessalineWindow::kAddChild(const QString& language)
{
    // The key is a plain string that the compiler does not tie to the function's name. Renaming
    // the function leaves the key as it was, and changing the key alone makes the lookup miss
    // translations stored under the old one.
    return Loc::text("TessalineWindow.kAddChild", QStringLiteral("Add Child"), language);
}
QString TessalineWindow::kAddRoot(const QString& language)
{
    return Loc::text("TessalineWindow.kAddRoot", QStringLiteral("Add Top Level Standard"), language);
}
QString TessalineWindow::kAddSet(const QString& language)
{
    return Loc::text("TessalineWindow.kAddSet", QStringLiteral("Add Standards Set"), language);
}
QString TessalineWindow::kAddSibling(const QString& language)
{
    return Loc::text("TessalineWindow.kAddSibling", QStringLiteral("Add Sibling"), language);
}
QString TessalineWindow::kAreYouSureDeleteRow(const QString& language)
{
    return Loc::text("TessalineWindow.kAreYouSureDeleteRow",
                     QStringLiteral("Are you sure you want to delete this standard?  This action cannot be undone."),
                     language);
}
QString TessalineWindow::kAreYouSureDeleteSet(const QString& language)
{
    return Loc::text("TessalineWindow.kAreYouSureDeleteSet",
                     QStringLiteral("Are you sure you want to delete this set?  This action cannot be undone."),
                     language);
}
QString TessalineWindow::kAvailableSets(const QString& language)
{
    return Loc::text("TessalineWindow.kAvailableSets", QStringLiteral("Available Standards Sets:"), language);
}
QString TessalineWindow::kClickToAdd(const QString& language)
{
    // The quoted button name repeats the default of kAddSet by hand. A change to that label has to
    // be made here too, in each language, or the hint names a button the user cannot find.
    return Loc::text("TessalineWindow.kClickToAdd",
                     QStringLiteral("Click 'Add Standards Set' to create a new standards set..."), language);
}
QString TessalineWindow::kCollapse(const QString& language)
{
    return Loc::text("TessalineWindow.kCollapse", QStringLiteral("Collapse"), language);
}
// CollapseAll forgets every remembered open row, whereas closing a single row keeps the open rows
// below it remembered, so they open again with it. A translation should keep the two labels
// distinct.
QString TessalineWindow::kCollapseAll(const QString& language)
{
    return Loc::text("TessalineWindow.kCollapseAll", QStringLiteral("Collapse All"), language);
}
QString TessalineWindow::kConfirmDeletion(const QString& language)
{
    return Loc::text("TessalineWindow.kConfirmDeletion", QStringLiteral("Confirm Deletion"), language);
}
QString TessalineWindow::kCopyContent(const QString& language)
{
    return Loc::text("TessalineWindow.kCopyContent", QStringLiteral("Copy Content"), language);
}
QString TessalineWindow::kCurrentStandard(const QString& language)
{
    return Loc::text("TessalineWindow.kCurrentStandard", QStringLiteral("Current Standard"), language);
}
QString TessalineWindow::kDelete(const QString& language)
{
    return Loc::text("TessalineWindow.kDelete", QStringLiteral("Delete"), language);
}
QString TessalineWindow::kDeleteSet(const QString& language)
{
    return Loc::text("TessalineWindow.kDeleteSet", QStringLiteral("Delete Set"), language);
}
QString TessalineWindow::kDown(const QString& language)
{
    return Loc::text("TessalineWindow.kDown", QStringLiteral("Move Down"), language);
}
QString TessalineWindow::kEditLevels(const QString& language)
{
    return Loc::text("TessalineWindow.kEditLevels", QStringLiteral("Edit Levels"), language);
}
// The default says "Rename" although the key says "Edit"; translations should follow the default
// text, not the key.
QString TessalineWindow::kEditSet(const QString& language)
{
    return Loc::text("TessalineWindow.kEditSet", QStringLiteral("Rename Set"), language);
}
QString TessalineWindow::kExpand(const QString& language)
{
    return Loc::text("TessalineWindow.kExpand", QStringLiteral("Expand"), language);
}
QString TessalineWindow::kExpandAll(const QString& language)
{
    return Loc::text("TessalineWindow.kExpandAll", QStringLiteral("Expand All"), language);
}
QString TessalineWindow::kExportButton(const QString& language)
{
    return Loc::text("TessalineWindow.kExportButton", QStringLiteral("Export Standards Set"), language);
}
// Has the same default as kExportButton but a key of its own, so a language can word the two
// differently. Changing one leaves the other as it was.
QString TessalineWindow::kExportStandardsSet(const QString& language)
{
    return Loc::text("TessalineWindow.kExportStandardsSet", QStringLiteral("Export Standards Set"), language);
}

QString TessalineWindow::kImportButton(const QString& language)
{
    return Loc::text("TessalineWindow.kImportButton", QStringLiteral("Import Standards Set"), language);
}
QString TessalineWindow::kRunningLatestVersion(const QString& language)
{
    return Loc::text("TessalineWindow.kRunningLatestVersion",
                     QStringLiteral("You are running the latest version of the Tessaline!"), language);
}
QString TessalineWindow::kSelectFileToImport(const QString& language)
{
    return Loc::text("TessalineWindow.kSelectFileToImport", QStringLiteral("Select the Custom Standards Set to import"),
                     language);
}
QString TessalineWindow::kStandardsSet(const QString& language)
{
    return Loc::text("TessalineWindow.kStandardsSet", QStringLiteral("Standards Set"), language);
}
QString TessalineWindow::kTitle(const QString& language)
{
    return Loc::text("TessalineWindow.kTitle", QStringLiteral("Tessaline"), language);
}
QString TessalineWindow::kUp(const QString& language)
{
    return Loc::text("TessalineWindow.kUp", QStringLiteral("Move Up"), language);
}
QString TessalineWindow::kDatabaseDamaged(const QString& language)
{
    // %FILE% stands without quotation marks here, unlike in the other messages that name the file.
    // The text promises that the file was left as it is, so it must not follow a path that has
    // written to it.
    return Loc::text("TessalineWindow.kDatabaseDamaged",
                     QStringLiteral("The standards database %FILE% is damaged or is not a standards database, so no "
                                    "standards set can be shown or changed.  Tessaline has left the file as it is: "
                                    "restore it from a backup or move it aside, then start Tessaline again."),
                     language);
}
QString TessalineWindow::kDatabaseInUse(const QString& language)
{
    return Loc::text("TessalineWindow.kDatabaseInUse",
                     QStringLiteral("The standards database is in use by another program, so no standards set can be "
                                    "shown or changed.  Start Tessaline again once the other program has finished "
                                    "with it."),
                     language);
}
QString TessalineWindow::kDatabaseUnavailable(const QString& language)
{
    // Returned with %FOLDER% unfilled; DatabaseUnavailableText is the form that is ready to show.
    return Loc::text(
        "TessalineWindow.kDatabaseUnavailable",
        QStringLiteral("The standards database could not be opened, so no standards set can be shown or changed.  "
                       "Check that the folder \"%FOLDER%\" exists and that you may write to it, then start "
                       "Tessaline again."),
        language);
}

// Takes no language, so the lookup uses the default argument of kDatabaseUnavailable. The folder
// path is only put together, not checked for existence, which suits a message that may be shown
// because the folder is missing.
QString TessalineWindow::DatabaseUnavailableText()
{
    // The folder the store keeps its file in: the maker's folder inside the shared documents folder.
    const QString folder = QDir(MachineSettings::SharedDocumentsFolder()).filePath(QStringLiteral("Korvath"));
    // Each %FOLDER% in the text is replaced, and a translation without the marker passes through
    // unchanged, naming no folder. On Windows, a shared folder of C:/Shared gives
    // C:\Shared\Korvath in the message.
    return kDatabaseUnavailable().replace(QLatin1String("%FOLDER%"), QDir::toNativeSeparators(folder));
}
QString TessalineWindow::kFolderIsLink(const QString& language)
{
    // Carries the same %FOLDER% marker as kDatabaseUnavailable, but DatabaseUnavailableText does
    // not fill this one; the caller has to.
    return Loc::text("TessalineWindow.kFolderIsLink",
                     QStringLiteral("The folder \"%FOLDER%\", where the standards database is kept, is a link that "
                                    "another user made.  Tessaline does not follow such a link, so no standards set "
                                    "can be shown or changed.  Have the link removed, then start Tessaline again."),
                     language);
}
QString TessalineWindow::kDatabaseIsLink(const QString& language)
{
    return Loc::text("TessalineWindow.kDatabaseIsLink",
                     QStringLiteral("The standards database \"%FILE%\" is a link.  Tessaline does not follow a link "
                                    "there, so no standards set can be shown or changed.  Put the database file itself "
                                    "in its place, then start Tessaline again."),
                     language);
}
QString TessalineWindow::kNoDatabaseNow(const QString& language)
{
    // Offers two ways on with different results: putting the file back keeps the old sets, while
    // starting again begins a new database. A translation must keep them apart.
    return Loc::text("TessalineWindow.kNoDatabaseNow",
                     QStringLiteral("There is no standards database at \"%FILE%\" now, so no standards set can be "
                                    "shown or changed.  Put the file back and return to this window, or start "
                                    "Tessaline again to begin a new one."),
                     language);
}
QString TessalineWindow::kShowingFileNow(const QString& language)
{
    return Loc::text("TessalineWindow.kShowingFileNow",
                     QStringLiteral("The window now shows the standards sets of \"%FILE%\" as it is now."), language);
}
QString TessalineWindow::kFileInTheWay(const QString& language)
{
    // %WHAT% sits in the middle of a sentence, so its value needs its own article: "a folder"
    // gives "is a folder, not a regular file". Fill %WHAT% before %FILE%; in the other order, a
    // path that happens to contain %WHAT% would be altered by the second replacement.
    return Loc::text("TessalineWindow.kFileInTheWay",
                     QStringLiteral("\"%FILE%\" is %WHAT%, not a regular file: another user or program put it where "
                                    "the standards database keeps its file or journal.  Tessaline does not open it, so "
                                    "no standards set can be shown or changed.  Have it removed, then return to this "
                                    "window."),
                     language);
}
QString TessalineWindow::kStandardsNotRead(const QString& language)
{
    // Says that nothing was changed, so it belongs to a read that failed before any write. A
    // failed read is not an empty result: UpdateSelectedSet likewise leaves the list as it was
    // when the rows cannot be read.
    return Loc::text("TessalineWindow.kStandardsNotRead",
                     QStringLiteral("The standards could not be read from the standards database, so nothing was "
                                    "changed."),
                     language);
}
QString TessalineWindow::kChangeFailed(const QString& language)
{
    return Loc::text("TessalineWindow.kChangeFailed",
                     QStringLiteral("The change could not be stored in the standards database."), language);
}
QString TessalineWindow::kSetRenamedElsewhere(const QString& language)
{
    // Tells of the other program's rename without saying which name now stands. kSetNameKept does
    // say so, for a user who had typed no change.
    return Loc::text("TessalineWindow.kSetRenamedElsewhere",
                     QStringLiteral("Another program renamed this standards set while you were editing its name."),
                     language);
}
QString TessalineWindow::kSetNameKept(const QString& language)
{
    return Loc::text("TessalineWindow.kSetNameKept",
                     QStringLiteral("You changed nothing, so nothing was saved.  The list now shows the name the "
                                    "database holds."),
                     language);
}

QString TessalineWindow::kNumberingChangedElsewhere(const QString& language)
{
    // "Shown here" refers to an earlier read: UpdateSelectedSet keeps the flag it last read in
    // mShownSetNumbering, and another program can change the stored one afterwards.
    return Loc::text("TessalineWindow.kNumberingChangedElsewhere",
                     QStringLiteral("Another program has changed the custom renumbering option of this standards "
                                    "set since it was shown here.  You left the option as it was, so the set keeps "
                                    "the other program's choice."),
                     language);
}
QString TessalineWindow::kNeighbourChangedElsewhere(const QString& language)
{
    // The move buttons are enabled from positions the list read earlier, so a move can still be
    // offered after the neighbours have changed in the database. The text holds only if the move
    // was given up whole.
    return Loc::text("TessalineWindow.kNeighbourChangedElsewhere",
                     QStringLiteral("Another program has changed the standards next to this one since the list "
                                    "showed them, so nothing was moved."),
                     language);
}
QString TessalineWindow::kChildrenChangedElsewhere(const QString& language)
{
    // What the list showed is what ShownSubtree gathers below the selected row: the child IDs of
    // open rows, but for a closed folder only that it has children. The text promises that nothing
    // was deleted, so the check has to come before the first removal.
    return Loc::text("TessalineWindow.kChildrenChangedElsewhere",
                     QStringLiteral("Another program has added or removed standards under this one since the list "
                                    "showed it, so nothing was deleted."),
                     language);
}
