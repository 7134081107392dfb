#pragma once
// The four buttons of the main window's toolbar. Each carries its icon and tooltip; the window gives it its
// caption and internal name (the class's name) and binds its action.
#include "shell/ToolbarButton.h"

// The embedded icons, one line of Base64 each.
namespace MainToolbarIcons {
extern const char* const kImportIcon;
extern const char* const kExportIcon;
extern const char* const kAddSetIcon;
extern const char* const kShowLevelsIcon;
} // namespace MainToolbarIcons

// Decodes its icon text and sets its picture and tooltip.
class IconToolbarButton : public ToolbarButton {
protected:
    IconToolbarButton(const QString& displayName, const QString& internalName, const char* iconBase64,
                      const QString& tooltip);
};

class ImportToolbarButton : public IconToolbarButton {
public:
    ImportToolbarButton(const QString& displayName, const QString& internalName);
    static QString kTooltip();
};

class ExportToolbarButton : public IconToolbarButton {
public:
    ExportToolbarButton(const QString& displayName, const QString& internalName);
    static QString kTooltip();
};

class AddSetToolbarButton : public IconToolbarButton {
public:
    AddSetToolbarButton(const QString& displayName, const QString& internalName);
    static QString kTooltip();
};

class ShowLevelsToolbarButton : public IconToolbarButton {
public:
    ShowLevelsToolbarButton(const QString& displayName, const QString& internalName);
    static QString kTooltip();
};
