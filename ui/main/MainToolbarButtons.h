#pragma once
// The four buttons of the main window's toolbar. Each carries its icon and tooltip; the window gives it its
// caption and internal name (the class's name) and binds its action.
#include "shell/ToolbarButton.h"

// Sets its picture from a PNG file of the toolbar resource (resources/icons/toolbar.qrc) and its tooltip.
class IconToolbarButton : public ToolbarButton {
protected:
    IconToolbarButton(const QString& displayName, const QString& internalName, const QString& iconName,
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
