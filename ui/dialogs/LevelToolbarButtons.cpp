#include "ui/dialogs/LevelToolbarButtons.h"

#include "platform/Loc.h"

// The icons are compiled into this static library; registering them by hand keeps the linker from dropping them.
// Outside any namespace: Q_INIT_RESOURCE declares the resource's initialiser where it stands.
static QString dialogIcon(const char* name)
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(dialogs);
        return true;
    }();
    Q_UNUSED(registered);
    return QStringLiteral(":/dialogs/%1.png").arg(QLatin1StringView(name));
}

AddLevelToolbarButton::AddLevelToolbarButton(const QString& displayName, const QString& internalName)
    : ToolbarButton(displayName, internalName, dialogIcon("AddLevelToolbarButton"), kTooltip())
{
}

QString AddLevelToolbarButton::kTooltip()
{
    return Loc::text("AddLevelToolbarButton.kTooltip",
                     QStringLiteral("Add a new level to the standard set's level hierarchy"));
}

DeleteLevelToolbarButton::DeleteLevelToolbarButton(const QString& displayName, const QString& internalName)
    : ToolbarButton(displayName, internalName, dialogIcon("DeleteLevelToolbarButton"), kTooltip())
{
}

QString DeleteLevelToolbarButton::kTooltip()
{
    return Loc::text("DeleteLevelToolbarButton.kTooltip",
                     QStringLiteral("Delete the last level from the standard set's level hierarchy"));
}
