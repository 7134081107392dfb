#pragma once
// The contract between the preferences window and its panels, the package the opener hands to the window, and
// the toggle toolbar button every panel supplies.
#include "shell/ToolbarButton.h"

#include <QList>
#include <QString>
#include <QToolBar>
#include <memory>

class DisplayPreferences;
class QWidget;

// One toolbar button of a preferences panel. Never entered in the ToolbarButtons registry: the window finds the
// panel through its own mapping of internal names.
class PreferencesWindowToolbarButton : public ToolbarButton {
public:
    static constexpr qint32 kToggleStyle = 2;

    PreferencesWindowToolbarButton(const QString& displayName, const QString& internalName,
                                   const QString& iconBase64, const QString& tooltip);

protected:
    // A toggle button keeps its pushed state.
    void Initialize() override;
};

// A panel is a composite control (Control()) that edits some preferences. The window calls, in this order:
// GetToolbarButton (only with two or more panels), Initialize once, Activate each time the user switches to it;
// on OK first PrepareSave on every panel, then SavePreferences on every panel, then the store's NotifyIfUpdated.
class PrefsInterface {
public:
    virtual ~PrefsInterface() = default;
    virtual void Activate() = 0;
    virtual PreferencesWindowToolbarButton* GetToolbarButton() = 0;
    virtual void Initialize(DisplayPreferences& preferences) = 0;
    // Checks the values and stores what lives outside the preferences file. False, after the panel told the user
    // why, keeps the window open: no panel saves and nothing is notified.
    virtual bool PrepareSave() { return true; }
    virtual void SavePreferences(DisplayPreferences& preferences) = 0;
    virtual QWidget* Control() = 0;
};

class PrefsWindowPackage {
public:
    using PanelList = QList<std::shared_ptr<PrefsInterface>>;

    explicit PrefsWindowPackage(DisplayPreferences& preferences) : mDisplayPreferences(&preferences) {}

    void AddPanel(std::shared_ptr<PrefsInterface> panel) { mPrefPanels->append(std::move(panel)); }
    // The package's own list: the window keeps it, so a panel added later appears there too.
    std::shared_ptr<PanelList> GetPanels() const { return mPrefPanels; }
    DisplayPreferences& Preferences() const { return *mDisplayPreferences; }

private:
    DisplayPreferences* mDisplayPreferences;
    std::shared_ptr<PanelList> mPrefPanels = std::make_shared<PanelList>();
};

// The window's panel toolbar.
class PreferencesToolbar : public QToolBar {
public:
    explicit PreferencesToolbar(QWidget* parent = nullptr) : QToolBar(parent) {}
};
