#include "ui/dialogs/LevelToolbarButtons.h"

#include "platform/Loc.h"

AddLevelToolbarButton::AddLevelToolbarButton(const QString& displayName, const QString& internalName)
    : ToolbarButton(displayName, internalName, QByteArray(LevelToolbarIcons::kAddLevelIcon), kTooltip())
{
}

QString AddLevelToolbarButton::kTooltip()
{
    return Loc::text("AddLevelToolbarButton.kTooltip",
                     QStringLiteral("Add a new level to the standard set's level hierarchy"));
}

DeleteLevelToolbarButton::DeleteLevelToolbarButton(const QString& displayName, const QString& internalName)
    : ToolbarButton(displayName, internalName, QByteArray(LevelToolbarIcons::kDeleteLevelIcon), kTooltip())
{
}

QString DeleteLevelToolbarButton::kTooltip()
{
    return Loc::text("DeleteLevelToolbarButton.kTooltip",
                     QStringLiteral("Delete the last level from the standard set's level hierarchy"));
}
