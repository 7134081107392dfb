// The set selector and the set commands: which set the window shows, and adding, renaming and deleting sets.
#include "ui/main/TessalineWindow.h"

#include "ui/dialogs/AddSetWindow.h"
#include "ui/main/BusyCursor.h"
#include "ui/main/MainToolbarButtons.h"
#include "standards/ModStandardsDb_Listing.h"

#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "prefs/DisplayPreferences.h"
#include "shell/ModWindow.h"
#include "shell/OtherChange.h"
#include "shell/StoreAction.h"
#include "shell/Strings.h"
#include "standards/ModStandardsDb.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeView>
#include <algorithm>

namespace {

// The tag of the selector's only row when no set is listed.
const QString kAddSetTag = QStringLiteral("+ADDSET");

} // namespace

QString TessalineWindow::AddSetTag() { return kAddSetTag; }

QString TessalineWindow::databaseProblem() const
{
    return mDatabaseProblem.isEmpty() ? DatabaseUnavailableText() : mDatabaseProblem;
}

void TessalineWindow::InitializeSetControls()
{
    connect(pupSets, &QComboBox::currentIndexChanged, this,
            Guard::wrap("pupSets_Change", [this] { pupSets_Change(); }));
    connect(btnEditSet, &QPushButton::clicked, this,
            Guard::wrap("btnEditSet_Action", [this] { btnEditSet_Action(); }));
    connect(btnDeleteSet, &QPushButton::clicked, this,
            Guard::wrap("btnDeleteSet_Action", [this] { btnDeleteSet_Action(); }));
}

void TessalineWindow::InitializeSets(const QString& setId)
{
    const QList<ModStandardsDb::Listing::ListedSet> sets =
        mStandardsDB ? ModStandardsDb::Listing::ListedSets(*mStandardsDB) : QList<ModStandardsDb::Listing::ListedSet>();
    // The shown set, still listed, stays shown (renamed, or the file shown afresh): with its open rows and the
    // standard selected in it. Any other choice starts from no set shown.
    const bool staysShown =
        !mForceRefresh && !setId.isEmpty() && setId == mSelectedSet
        && std::any_of(sets.cbegin(), sets.cend(), [&](const auto& set) { return set.setId == setId; });
    // Emptying the selector leaves no row selected, which to the window means "no set shown". The selector's own
    // signals stay blocked while it is refilled: adding the first row would select it, and showing a set that
    // is about to be replaced costs a whole rebuild of the list.
    {
        const QSignalBlocker blocker(pupSets);
        pupSets->clear();
    }
    if (!staysShown)
        pupSets_Change();

    {
        const QSignalBlocker blocker(pupSets);
        int indexToSelect = 0;
        for (const ModStandardsDb::Listing::ListedSet& set : sets) {
            pupSets->addItem(set.name, set.setId);
            if (set.setId == setId)
                indexToSelect = pupSets->count() - 1;
        }

        if (pupSets->count() == 0) {
            pupSets->addItem(mStandardsDB ? kClickToAdd() : databaseProblem(), kAddSetTag);
            pupSets->setCurrentIndex(0);
            pupSets->setEnabled(false);
        } else {
            pupSets->setCurrentIndex(indexToSelect);
            pupSets->setEnabled(true);
        }
    }
    if (!staysShown) {
        pupSets_Change();
        return;
    }
    StoreAction action(this, mStandardsDB);
    ShowSetName(setId);
    UpdateSelectedSet();
    if (action.Failed())
        action.Tell(kTitle(), kStandardsNotRead());
}

void TessalineWindow::ShowSetName(const QString& setId)
{
    const QString name = ModStandardsDb::GetSetName(setId);
    lblStandardsSet->setText(name.isEmpty() ? kStandardsSet() : name);
}

void TessalineWindow::pupSets_Change()
{
    StoreAction action(this, mStandardsDB);
    const int index = pupSets->currentIndex();
    if (index < 0) {
        setSelectedSet(QString());
        return;
    }
    const QString tag = pupSets->itemData(index).toString();
    if (tag != mSelectedSet || mForceRefresh)
        setSelectedSet(tag);
    // The set's standards are not shown as none without a word.
    if (action.Failed())
        action.Tell(kTitle(), kStandardsNotRead());
}

void TessalineWindow::setSelectedSet(const QString& value)
{
    mExpandedRows.clear();
    mSelectedSet = value;

    const bool isSet = !value.isEmpty() && value != kAddSetTag;
    if (isSet && value != mListedSet) {
        // Another set starts with no standard selected: the row at the old place would show a standard of
        // this set that the user never picked. Rebuilds of the same set keep their place.
        mStandardsModel->Clear();
        if (!mSelectedNode.isEmpty())
            setSelectedNode(QString());
        mListedSet = value;
        mShownSetNumbering.reset();
    }
    const auto exportButton = ToolbarButtons::GetButton(QString::fromLatin1(kExportButtonName));
    const auto levelsButton = ToolbarButtons::GetButton(QString::fromLatin1(kShowLevelsButtonName));
    if (isSet) {
        if (exportButton)
            exportButton->setEnabled(true);
        if (levelsButton)
            levelsButton->setEnabled(true);
        lbStandards->setEnabled(true);
        ShowSetName(value);
        btnDeleteSet->setEnabled(true);
        btnEditSet->setEnabled(true);
        UpdateSelectedSet();
        return;
    }

    setSelectedNode(QString());
    if (exportButton)
        exportButton->setEnabled(false);
    btnDeleteSet->setEnabled(false);
    // Without a database the label says why nothing can be shown.
    lblStandardsSet->setText(mStandardsDB ? kStandardsSet() : databaseProblem());
    if (levelsButton)
        levelsButton->setEnabled(false);
    lbStandards->setEnabled(false);
    btnEditSet->setEnabled(false);
    btnAddRoot->setEnabled(false);
}

void TessalineWindow::AddNewSet()
{
    AddSetWindow dialog(this);
    ModWindow::MoveWindowToBeOnParentWindow(&dialog, this);
    RunDialog(dialog);
    if (!dialog.SetName().isEmpty())
        CreateSetWithName(dialog.SetName());
}

void TessalineWindow::CreateSetWithName(const QString& name)
{
    StoreAction action(this, mStandardsDB);
    QString setId;
    if (ModStandardsDb::CreateSetWithName(name, setId, true))
        InitializeSets(setId);
    else
        action.Tell(kTitle(), kChangeFailed());
}

void TessalineWindow::RenameSet()
{
    StoreAction action(this, mStandardsDB);
    // The dialog offers the stored name to edit: one that could not be read is not offered as empty, nor is a
    // set that another program deleted offered at all.
    const std::optional<QString> name = ShownSetName(action);
    if (!name)
        return;
    AddSetWindow dialog(*name, this);
    // The name is stored before the dialog closes, compared with the one the file holds then: when another
    // program renamed the set meanwhile and the user typed a name too, the user is asked, and the dialog stays open
    // with the typed name unless the user replaces the other name.
    ModStandardsDb::EditOutcome<QString> renamed;
    QString edited;
    dialog.setAcceptHandler([&](const QString& typed) {
        // A name left as it opened is not the user's change: it stays exactly as stored.
        edited = dialog.NameEdited() ? typed : *name;
        for (QString opened = *name;; opened = renamed.stored) {
            renamed = ModStandardsDb::RenameSet(mSelectedSet, opened, edited);
            if (renamed.outcome != ModStandardsDb::WriteOutcome::Changed)
                return true;
            if (!OtherChange::AskReplace(&dialog, kTitle(), kSetRenamedElsewhere(),
                                         {{AddSetWindow::kSetName(), renamed.stored}}))
                return false;
        }
    });
    ModWindow::MoveWindowToBeOnParentWindow(&dialog, this);
    RunDialog(dialog);
    if (dialog.SetName().isEmpty()) {
        // Cancelled after the user kept the other program's name: the list shows it.
        if (renamed.outcome == ModStandardsDb::WriteOutcome::Changed)
            InitializeSets(mSelectedSet);
        return;
    }
    switch (renamed.outcome) {
    case ModStandardsDb::WriteOutcome::Done:
        // The renamed set stays shown, in its new place among the sets.
        InitializeSets(mSelectedSet);
        // Left as it was here, renamed elsewhere: the other name stands, and the user is told once it shows.
        if (renamed.changedElsewhere && renamed.stored != edited)
            Dialogs::inform(this, kTitle(), kSetRenamedElsewhere(), kSetNameKept(), Dialogs::Icon::Caution);
        break;
    case ModStandardsDb::WriteOutcome::Gone: ShowSetGone(action); break;
    case ModStandardsDb::WriteOutcome::Failed:
    case ModStandardsDb::WriteOutcome::Changed: action.Tell(kTitle(), kChangeFailed()); break;
    }
}

std::optional<QString> TessalineWindow::ShownSetName(StoreAction& action)
{
    const QString name = ModStandardsDb::GetSetName(mSelectedSet);
    const bool there = ModStandardsDb::HasSetForId(mSelectedSet);
    if (action.Failed()) {
        action.Tell(kTitle(), kStandardsNotRead());
        return std::nullopt;
    }
    if (!there) {
        ShowSetGone(action);
        return std::nullopt;
    }
    return name;
}

void TessalineWindow::ShowSetGone(StoreAction& action, const QString& explanation)
{
    InitializeSets(QString());
    action.Tell(kTitle(), StoreAction::kSetGone(),
                explanation.isEmpty() ? StoreAction::kListShownAfresh() : explanation);
}

void TessalineWindow::DeleteSelectedSet()
{
    if (mSelectedSet.isEmpty())
        return;

    if (!ConfirmDeletion(kAreYouSureDeleteSet(), Dialogs::Icon::Caution))
        return;

    StoreAction action(this, mStandardsDB);
    const BusyCursor busy;
    // A set that another program deleted first is gone as the user asked: nothing to tell. What it may have left
    // (levels, standards under its Set ID) goes too, and the list shows the sets the file holds.
    if (ModStandardsDb::DeleteSet(mSelectedSet, true)) {
        mStandardsModel->Clear();
        InitializeSets(QString());
    } else {
        action.Tell(kTitle(), kChangeFailed());
    }
}

bool TessalineWindow::ConfirmDeletion(const QString& message, Dialogs::Icon icon)
{
    Dialogs::MessageBox box;
    box.title = kConfirmDeletion();
    box.message = message;
    box.icon = icon;
    box.actionCaption = Strings::Common::kOk();
    box.cancelCaption = Strings::Common::kCancel();
    box.defaultChoice = Dialogs::Choice::Action;
    // Over the main window, centred on it, like every question of the window.
    return Dialogs::showMessage(this, box) == Dialogs::Choice::Action;
}

void TessalineWindow::btnEditSet_Action() { RenameSet(); }

void TessalineWindow::btnDeleteSet_Action() { DeleteSelectedSet(); }

void TessalineWindow::PrefsUpdated(DisplayPreferences& preferences)
{
    // The preference just saved goes into the shown set; with none shown nothing is stored.
    if (mSelectedSet.isEmpty() || mSelectedSet == kAddSetTag)
        return;
    const QString key = QStringLiteral("AllowCustomNumbering");
    const bool allow = preferences.GetBoolean(key, false);
    // What the user saw: the option as the preferences window showed it, else the set's flag as last read. Left as it
    // was, nothing is written: the file's flag stands, another program's change included, and the window follows it.
    const std::optional<bool> opened = mNumberingInPreferences ? mNumberingInPreferences : mShownSetNumbering;
    StoreAction action(this, mStandardsDB);
    const auto edit = ModStandardsDb::SetAllowCustomNumbering(mSelectedSet, opened.value_or(!allow), allow);
    switch (edit.outcome) {
    case ModStandardsDb::WriteOutcome::Done:
        mShownSetNumbering = edit.stored;
        preferences.SetBoolean(key, edit.stored);
        if (edit.changedElsewhere && edit.stored != allow)
            Dialogs::inform(this, kTitle(), kNumberingChangedElsewhere(), QString(), Dialogs::Icon::Caution);
        return;
    case ModStandardsDb::WriteOutcome::Gone: ShowSetGone(action); return; // the set shown now has given its flag
    case ModStandardsDb::WriteOutcome::Failed:
    case ModStandardsDb::WriteOutcome::Changed:
        // Nothing was to be stored: the flag could not be looked at, which changes nothing the user asked for.
        if (opened == allow)
            return;
        action.Tell(kTitle(), kChangeFailed());
        break;
    }
    // Not stored: the window goes by what the set holds, or else typed numbers would be offered, and kept from
    // renumbering, in a set whose flag is off. A flag that cannot be read now is the one last read.
    const StoreAction flagRead(this, mStandardsDB);
    const bool stored = ModStandardsDb::GetAllowCustomNumbering(mSelectedSet);
    if (!flagRead.Failed())
        mShownSetNumbering = stored;
    preferences.SetBoolean(QStringLiteral("AllowCustomNumbering"), mShownSetNumbering.value_or(false));
}
