#include "ui/main/MainToolbarButtons.h"

#include "platform/Loc.h"

IconToolbarButton::IconToolbarButton(const QString& displayName, const QString& internalName,
                                     const char* iconBase64, const QString& tooltip)
{
    Constructor(displayName, internalName);
    mImageContents = DecodeBase64(QByteArray(iconBase64));
    CreatePicture();
    setTooltip(tooltip);
}

ImportToolbarButton::ImportToolbarButton(const QString& displayName, const QString& internalName)
    : IconToolbarButton(displayName, internalName, MainToolbarIcons::kImportIcon, kTooltip())
{
}

QString ImportToolbarButton::kTooltip()
{
    return Loc::text("ImportToolbarButton.kTooltip", QStringLiteral("Import a standards set from a file"));
}

ExportToolbarButton::ExportToolbarButton(const QString& displayName, const QString& internalName)
    : IconToolbarButton(displayName, internalName, MainToolbarIcons::kExportIcon, kTooltip())
{
}

QString ExportToolbarButton::kTooltip()
{
    return Loc::text("ExportToolbarButton.kTooltip", QStringLiteral("Export the selected standards set to a file"));
}

AddSetToolbarButton::AddSetToolbarButton(const QString& displayName, const QString& internalName)
    : IconToolbarButton(displayName, internalName, MainToolbarIcons::kAddSetIcon, kTooltip())
{
}

QString AddSetToolbarButton::kTooltip()
{
    return Loc::text("AddSetToolbarButton.kTooltip", QStringLiteral("Add a new set to your standards set library"));
}

ShowLevelsToolbarButton::ShowLevelsToolbarButton(const QString& displayName, const QString& internalName)
    : IconToolbarButton(displayName, internalName, MainToolbarIcons::kShowLevelsIcon, kTooltip())
{
}

QString ShowLevelsToolbarButton::kTooltip()
{
    return Loc::text("ShowLevelsToolbarButton.kTooltip",
                     QStringLiteral("Display the level and numbering hierarchy for the selected standards set"));
}
