/*
 * Declares a page that is both the widget shown and the PrefsInterface it is driven through, which
 * is why Control() returns the object itself.
 */
#pragma once
// The "Miscellaneous" page: whether the user may number standards by hand ("AllowCustomNumbering").
#include "ui/prefs/PrefsInterface.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;

class TSLPrefsPanel : public QWidget, public PrefsInterface {
public:
    explicit TSLPrefsPanel(QWidget* parent = nullptr);

    static QString kAllowRenumbering();
    static QString kMiscOptions();
    static QString kTooltip();

    void Activate() override {}
    // The page keeps ownership; the pointer is valid only as long as the page exists.
    PreferencesWindowToolbarButton* GetToolbarButton() override { return mToolbarButton.get(); }
    void Initialize(DisplayPreferences& preferences) override;
    void SavePreferences(DisplayPreferences& preferences) override;
    QWidget* Control() override { return this; }

    // Both controls are created in the constructor and deleted by their Qt parents, so they must
    // not be deleted by hand.
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* cbAllowRenumbering = nullptr;

private:
    std::unique_ptr<PreferencesWindowToolbarButton> mToolbarButton;
};
