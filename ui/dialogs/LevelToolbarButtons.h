#pragma once
// The level editor's two toolbar buttons. Each carries its icon and tooltip; the editor gives it its caption and
// internal name (the class's name) and binds its action.
#include "shell/ToolbarButton.h"

// The embedded icons, one line of Base64 each.

class AddLevelToolbarButton : public ToolbarButton {
public:
    AddLevelToolbarButton(const QString& displayName, const QString& internalName);
    static QString kTooltip();
};

class DeleteLevelToolbarButton : public ToolbarButton {
public:
    DeleteLevelToolbarButton(const QString& displayName, const QString& internalName);
    static QString kTooltip();
};
