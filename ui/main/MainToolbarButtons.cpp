/*
 * Builds toolbar buttons whose pictures come from the compiled-in Qt resource. Each concrete class
 * hands a fixed icon name and the result of its own kTooltip() to the shared base constructor,
 * which registers the resource, loads the PNG and sets the tooltip.
 */
#include "ui/main/MainToolbarButtons.h"

#include "platform/Loc.h"

#include <QFile>

// The icons are compiled into this static library; registering them by hand keeps the linker from dropping them.
// Outside any namespace: Q_INIT_RESOURCE declares the resource's initialiser where it stands.
static void registerToolbarIcons()
{
    // A function-local static runs its initialiser once, on the first call, so making further
    // buttons does not register the resource again.
    static const bool registered = [] {
        Q_INIT_RESOURCE(toolbar);
        return true;
    }();
    Q_UNUSED(registered);
}

IconToolbarButton::IconToolbarButton(const QString& displayName, const QString& internalName,
                                     const QString& iconName, const QString& tooltip)
{
    // Must precede the QFile below: a ":/toolbar/" path resolves only once the resource is
    // registered.
    registerToolbarIcons();
    Constructor(displayName, internalName);
    QFile icon(QStringLiteral(":/toolbar/%1.png").arg(iconName));
    // An icon that cannot be opened raises nothing: mImageContents stays as it was and
    // construction goes on.
    if (icon.open(QIODevice::ReadOnly))
        mImageContents = icon.readAll();
    CreatePicture();
    setTooltip(tooltip);
}

// kTooltip() is called before the base is constructed, which works because it is static.
ImportToolbarButton::ImportToolbarButton(const QString& displayName, const QString& internalName)
    : IconToolbarButton(displayName, internalName, QStringLiteral("ImportToolbarButton"), kTooltip())
{
}

QString ImportToolbarButton::kTooltip()
{
    return Loc::text("ImportToolbarButton.kTooltip", QStringLiteral("Import a standards set from a file"));
}

ExportToolbarButton::ExportToolbarButton(const QString& displayName, const QString& internalName)
    : IconToolbarButton(displayName, internalName, QStringLiteral("ExportToolbarButton"), kTooltip())
{
}

QString ExportToolbarButton::kTooltip()
{
    return Loc::text("ExportToolbarButton.kTooltip", QStringLiteral("Export the selected standards set to a file"));
}

AddSetToolbarButton::AddSetToolbarButton(const QString& displayName, const QString& internalName)
    : IconToolbarButton(displayName, internalName, QStringLiteral("AddSetToolbarButton"), kTooltip())
{
}

QString AddSetToolbarButton::kTooltip()
{
    return Loc::text("AddSetToolbarButton.kTooltip", QStringLiteral("Add a new set to your standards set library"));
}

// The picture follows the literal here, not internalName: "ShowLevelsToolbarButton" loads
// ":/toolbar/ShowLevelsToolbarButton.png".
ShowLevelsToolbarButton::ShowLevelsToolbarButton(const QString& displayName, const QString& internalName)
    : IconToolbarButton(displayName, internalName, QStringLiteral("ShowLevelsToolbarButton"), kTooltip())
{
}

QString ShowLevelsToolbarButton::kTooltip()
{
    return Loc::text("ShowLevelsToolbarButton.kTooltip",
                     QStringLiteral("Display the level and numbering hierarchy for the selected standards set"));
}
