/*
 * Builds one stacked page per panel and keeps the page, the toolbar action and the list entry of a
 * panel at the same index, so a single position selects all three. The constructor creates the
 * widgets, then reads the package and lets each panel fill itself from the preferences. A toolbar
 * click goes through the name mapping to ShowPanel; OK goes through SavePreferences, which may
 * also call ShowPanel. The panels' controls are only borrowed, and the destructor takes them out
 * again.
 */
#include "ui/prefs/PreferencesWindow.h"

#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Loc.h"
#include "prefs/DisplayPreferences.h"
#include "shell/ModWindow.h"
#include "shell/Strings.h"
#include "shell/UIUtility.h"

#include <QAction>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

QString PreferencesWindow::kPreferences()
{
    return Loc::text("PreferencesWindow.kPreferences", QStringLiteral("Preferences"));
}

// The package must hold at least one panel, and firstPanel must be a valid index into its list.
PreferencesWindow::PreferencesWindow(const PrefsWindowPackage& package, int firstPanel, const QString& message,
                                     QWidget* parent)
    : QDialog(parent)
{
    // Must run first: the steps below use these widgets, and the centring reads the width set
    // there.
    CreateControls();
    UIUtility::SwapButtonPositions(cmdOK, cmdCancel);
    ModWindow::FixPushButtonHeights(this);
    mOpenWithMessage = message;
    setWindowTitle(kPreferences());
    // The list is shared, not copied, so the panels outlive the package. Pages and buttons are
    // built just once below, so the list must not change while the window exists.
    mPanels = package.GetPanels();
    mDispPrefs = &package.Preferences();

    const qsizetype last = mPanels->size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        PrefsInterface& panel = *mPanels->at(i);
        if (last > 0) {
            PreferencesWindowToolbarButton* button = panel.GetToolbarButton();
            mPanelMapping.insert(button->InternalName(), int(i));
            PreferencesToolbar1->addAction(button->ToolButton());
        }
        auto* page = new QWidget(PreferencesPanel);
        PreferencesPanel->addWidget(page);
        QWidget* control = panel.Control();
        control->hide();
        control->setParent(page);
        // Centres the control horizontally: in the 460-wide stack a 400-wide control lands at x =
        // 230 - 200 = 30, a 460-wide one at 0.
        control->move(qRound(PreferencesPanel->width() / 2.0 - control->width() / 2.0), 0);
        panel.Initialize(*mDispPrefs);
    }

    // setChecked does not emit triggered, so the first panel is shown without a call to Activate.
    if (last > 0)
        PreferencesToolbar1->actions().at(firstPanel)->setChecked(true);
    else
        PreferencesToolbar1->hide();
    PreferencesPanel->setCurrentIndex(firstPanel);
    mPanels->at(firstPanel)->Control()->show();
    // The toolbar's height, when it shows, comes on top of the content's (the panels and the buttons).
    setFixedSize(kWidth, kHeight + (last > 0 ? PreferencesToolbar1->sizeHint().height() : 0));
}

// This has to happen in the destructor's body, because the base class deletes the child widgets,
// pages included, right after it.
PreferencesWindow::~PreferencesWindow()
{
    // The panels belong to the package's list, not to their pages: the pages must not delete them.
    for (const auto& panel : *mPanels)
        panel->Control()->setParent(nullptr);
}

void PreferencesWindow::CreateControls()
{
    setObjectName(QStringLiteral("PreferencesWindow"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

    PreferencesToolbar1 = new PreferencesToolbar(this);
    PreferencesToolbar1->setObjectName(QStringLiteral("PreferencesToolbar1"));
    PreferencesToolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    PreferencesToolbar1->setIconSize(QSize(32, 32));
    PreferencesToolbar1->setMovable(false);
    connect(PreferencesToolbar1, &QToolBar::actionTriggered, this,
            Guard::wrap("PreferencesToolbar1_Action", [this](QAction* item) { PreferencesToolbar1_Action(item); }));

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("PreferencesContent"));
    content->setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PreferencesToolbar1);
    layout->addWidget(content);

    PreferencesPanel = new QStackedWidget(content);
    PreferencesPanel->setObjectName(QStringLiteral("PreferencesPanel"));
    // The pages take 280 of the content's 332 pixels; the remaining 52 hold the buttons, which
    // start at 292.
    PreferencesPanel->setGeometry(0, 0, kWidth, 280);

    cmdOK = new QPushButton(Strings::Common::kOk(), content);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(276, 292, 76, 20);
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    cmdCancel = new QPushButton(Strings::Common::kCancel(), content);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(364, 292, 76, 20);
    // Keeps Cancel from becoming the default button in place of OK when it gets the focus.
    cmdCancel->setAutoDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, Guard::wrap("cmdOK_Action", [this] { cmdOK_Action(); }));
    connect(cmdCancel, &QPushButton::clicked, this, Guard::wrap("cmdCancel_Action", [this] { cmdCancel_Action(); }));
}

void PreferencesWindow::cmdOK_Action()
{
    if (SavePreferences())
        accept();
}

void PreferencesWindow::cmdCancel_Action() { reject(); }

void PreferencesWindow::PreferencesToolbar1_Action(QAction* item)
{
    const auto found = mPanelMapping.constFind(item ? item->objectName() : QString());
    if (found != mPanelMapping.constEnd())
        ShowPanel(found.value());
}

// Needs the toolbar actions, so it may be called only with two or more panels. Clicking the button
// of the current panel toggles it off; checking it again here keeps it pressed.
void PreferencesWindow::ShowPanel(int position)
{
    const QList<QAction*> items = PreferencesToolbar1->actions();
    for (QAction* item : items)
        item->setChecked(false);
    PreferencesPanel->setCurrentIndex(position);
    PrefsInterface& panel = *mPanels->at(position);
    panel.Control()->show();
    items.at(position)->setChecked(true);
    panel.Activate();
}

// Two passes: if the second of two panels refuses, the first has already run PrepareSave, and what
// that stored outside the preferences stays, but neither has run SavePreferences.
bool PreferencesWindow::SavePreferences()
{
    // A panel that refuses is brought to the front so the user sees what to mend.
    for (qsizetype i = 0; i < mPanels->size(); ++i) {
        if (!mPanels->at(i)->PrepareSave()) {
            // The mapping is empty with a single panel, where ShowPanel would find no action to
            // check.
            if (!mPanelMapping.isEmpty() && PreferencesPanel->currentIndex() != i)
                ShowPanel(int(i));
            return false;
        }
    }
    for (const auto& panel : *mPanels)
        panel->SavePreferences(*mDispPrefs);
    mDispPrefs->NotifyIfUpdated();
    return true;
}

void PreferencesWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The zero timer lets the show finish before the message box opens over the window.
    if (!mFirstActivated)
        QTimer::singleShot(0, this, Guard::wrap("Event_Activate", [this] { Event_Activate(); }));
}

void PreferencesWindow::Event_Activate()
{
    // Two shows before the timer fires queue two calls; the second one ends here.
    if (mFirstActivated)
        return;
    // Set before the message, so that a show while it is open queues nothing more.
    mFirstActivated = true;
    if (!mOpenWithMessage.isEmpty())
        Dialogs::inform(this, kPreferences(), mOpenWithMessage);
}
