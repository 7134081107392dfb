#pragma once
// The modal preferences dialog: one page per panel of a package, a toolbar of toggle buttons to switch between
// them (hidden with a single panel), OK (every panel saves, then the store notifies once) and Cancel (nothing saved).
#include "ui/prefs/PrefsInterface.h"

#include <QDialog>
#include <QHash>
#include <QString>

class DisplayPreferences;
class QAction;
class QPushButton;
class QStackedWidget;

class PreferencesWindow : public QDialog {
public:
    static constexpr int kWidth = 460;
    static constexpr int kHeight = 332;

    PreferencesWindow(const PrefsWindowPackage& package, int firstPanel, const QString& message,
                      QWidget* parent = nullptr);
    ~PreferencesWindow() override;

    static QString kPreferences();

    QStackedWidget* PreferencesPanel = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    PreferencesToolbar* PreferencesToolbar1 = nullptr;

    void cmdOK_Action();
    void cmdCancel_Action();
    void PreferencesToolbar1_Action(QAction* item);
    // Every panel prepares, then every panel saves, then the store notifies its handlers once. False when a
    // panel refused: then nothing was saved.
    bool SavePreferences();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void Event_Activate();
    void ShowPanel(int position);

    DisplayPreferences* mDispPrefs = nullptr;
    bool mFirstActivated = false;
    QString mOpenWithMessage;
    QHash<QString, int> mPanelMapping;
    std::shared_ptr<PrefsWindowPackage::PanelList> mPanels;
};
