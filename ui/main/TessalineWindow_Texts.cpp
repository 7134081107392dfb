#include "ui/main/TessalineWindow.h"

#include "base/MachineSettings.h"
#include "platform/Loc.h"

#include <QDir>

// The window's texts, looked up by "TessalineWindow.<constant>" with the English text as the default.

QString TessalineWindow::kAddChild() { return Loc::text("TessalineWindow.kAddChild", QStringLiteral("Add Child")); }
QString TessalineWindow::kAddRoot()
{
    return Loc::text("TessalineWindow.kAddRoot",
                     QStringLiteral("Add Top Level Standard"));
}
QString TessalineWindow::kAddSet() { return Loc::text("TessalineWindow.kAddSet", QStringLiteral("Add Standards Set")); }
QString TessalineWindow::kAddSibling()
{
    return Loc::text("TessalineWindow.kAddSibling",
                     QStringLiteral("Add Sibling"));
}
QString TessalineWindow::kAreYouSureDeleteRow()
{
    return Loc::text("TessalineWindow.kAreYouSureDeleteRow",
                     QStringLiteral("Are you sure you want to delete this standard?  This action cannot be undone."));
}
QString TessalineWindow::kAreYouSureDeleteSet()
{
    return Loc::text("TessalineWindow.kAreYouSureDeleteSet",
                     QStringLiteral("Are you sure you want to delete this set?  This action cannot be undone."));
}
QString TessalineWindow::kAvailableSets()
{
    return Loc::text("TessalineWindow.kAvailableSets",
                     QStringLiteral("Available Standards Sets:"));
}
QString TessalineWindow::kClickToAdd()
{
    return Loc::text("TessalineWindow.kClickToAdd",
                     QStringLiteral("Click 'Add Standards Set' to create a new standards set..."));
}
QString TessalineWindow::kCollapse() { return Loc::text("TessalineWindow.kCollapse", QStringLiteral("Collapse")); }
QString TessalineWindow::kCollapseAll()
{
    return Loc::text("TessalineWindow.kCollapseAll",
                     QStringLiteral("Collapse All"));
}
QString TessalineWindow::kConfirmDeletion()
{
    return Loc::text("TessalineWindow.kConfirmDeletion",
                     QStringLiteral("Confirm Deletion"));
}
QString TessalineWindow::kCopyContent()
{
    return Loc::text("TessalineWindow.kCopyContent",
                     QStringLiteral("Copy Content"));
}
QString TessalineWindow::kCurrentStandard()
{
    return Loc::text("TessalineWindow.kCurrentStandard",
                     QStringLiteral("Current Standard"));
}
QString TessalineWindow::kDelete() { return Loc::text("TessalineWindow.kDelete", QStringLiteral("Delete")); }
QString TessalineWindow::kDeleteSet() { return Loc::text("TessalineWindow.kDeleteSet", QStringLiteral("Delete Set")); }
QString TessalineWindow::kDown() { return Loc::text("TessalineWindow.kDown", QStringLiteral("Move Down")); }
QString TessalineWindow::kEditLevels()
{
    return Loc::text("TessalineWindow.kEditLevels",
                     QStringLiteral("Edit Levels"));
}
QString TessalineWindow::kEditSet() { return Loc::text("TessalineWindow.kEditSet", QStringLiteral("Rename Set")); }
QString TessalineWindow::kExpand() { return Loc::text("TessalineWindow.kExpand", QStringLiteral("Expand")); }
QString TessalineWindow::kExpandAll() { return Loc::text("TessalineWindow.kExpandAll", QStringLiteral("Expand All")); }
QString TessalineWindow::kExportButton()
{
    return Loc::text("TessalineWindow.kExportButton",
                     QStringLiteral("Export Standards Set"));
}
QString TessalineWindow::kExportStandardsSet()
{
    return Loc::text("TessalineWindow.kExportStandardsSet",
                     QStringLiteral("Export Standards Set"));
}

QString TessalineWindow::kImportButton()
{
    return Loc::text("TessalineWindow.kImportButton",
                     QStringLiteral("Import Standards Set"));
}
QString TessalineWindow::kRunningLatestVersion()
{
    return Loc::text("TessalineWindow.kRunningLatestVersion",
                     QStringLiteral("You are running the latest version of the Tessaline!"));
}
QString TessalineWindow::kSelectFileToImport()
{
    return Loc::text("TessalineWindow.kSelectFileToImport",
                     QStringLiteral("Select the Custom Standards Set to import"));
}
QString TessalineWindow::kStandardsSet()
{
    return Loc::text("TessalineWindow.kStandardsSet",
                     QStringLiteral("Standards Set"));
}
QString TessalineWindow::kTitle() { return Loc::text("TessalineWindow.kTitle", QStringLiteral("Tessaline")); }
QString TessalineWindow::kUp() { return Loc::text("TessalineWindow.kUp", QStringLiteral("Move Up")); }
QString TessalineWindow::kDatabaseDamaged()
{
    return Loc::text("TessalineWindow.kDatabaseDamaged",
                     QStringLiteral("The standards database %FILE% is damaged or is not a standards database, so no "
                                    "standards set can be shown or changed.  Tessaline has left the file as it is: "
                                    "restore it from a backup or move it aside, then start Tessaline again."));
}
QString TessalineWindow::kDatabaseUnavailable()
{
    return Loc::text("TessalineWindow.kDatabaseUnavailable",
                     QStringLiteral("The standards database could not be opened, so no standards set can be shown or changed.  "
                                    "Check that the folder \"%FOLDER%\" exists and that you may write to it, then start "
                                    "Tessaline again."));
}

QString TessalineWindow::DatabaseUnavailableText()
{
    // The folder the store keeps its file in: the maker's folder inside the shared documents folder.
    const QString folder = QDir(MachineSettings::SharedDocumentsFolder()).filePath(QStringLiteral("Korvath"));
    return kDatabaseUnavailable().replace(QLatin1String("%FOLDER%"), QDir::toNativeSeparators(folder));
}
QString TessalineWindow::kChangeFailed()
{
    return Loc::text("TessalineWindow.kChangeFailed",
                     QStringLiteral("The change could not be stored in the standards database."));
}
