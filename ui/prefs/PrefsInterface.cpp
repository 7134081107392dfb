#include "ui/prefs/PrefsInterface.h"

PreferencesWindowToolbarButton::PreferencesWindowToolbarButton(const QString& displayName,
                                                               const QString& internalName,
                                                               const QString& iconFile, const QString& tooltip)
    : ToolbarButton(displayName, internalName, iconFile, tooltip)
{
}

void PreferencesWindowToolbarButton::Initialize()
{
    ToolbarButton::Initialize();
    mToolButton->setCheckable(mToolButtonStyle == kToggleStyle);
}
