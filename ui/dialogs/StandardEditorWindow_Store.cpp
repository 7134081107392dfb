// The standard editor's reads and writes: preparing a new or an existing standard, and the three saves. Each
// preparation and each save is a StoreAction (joined to the opener's when the opener runs one): what was proposed
// comes only from reads that all succeeded, and a failure is told once.
#include "ui/dialogs/StandardEditorWindow.h"

#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "shell/OtherChange.h"
#include "shell/StoreAction.h"
#include "shell/VisibleText.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Tree.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <limits>

namespace {

// The number a new standard under parentId would get: that of the place after the highest Position. Reads raise
// without a connection; the caller's action tells whether any other failed.
QString proposedNumber(const QString& setId, const QString& parentId)
{
    const qint32 highest = ModStandardsDb::GetHighestHeadingPositionForId(setId, parentId);
    return ModStandardsDb::NumberForPlace(setId, parentId,
                                          highest < std::numeric_limits<qint32>::max() ? highest + 1 : highest);
}

// True when a row has the ID; false also when the read failed (the caller's action tells). Raises without a
// connection.
bool isStored(const QString& standardId)
{
    const auto standard = ModStandardsDb::GetDatabaseStandardForId(standardId);
    return standard && standard->ID == standardId;
}

// The prefix of the sibling added last, else the parent's; "" when neither has one. Reads raise without a
// connection.
QString proposedPrefix(const QString& setId, const QString& parentId)
{
    const QString newest = ModStandardsDb::GetNewestChild(setId, parentId);
    const auto standard = ModStandardsDb::GetDatabaseStandardForId(newest.isEmpty() ? parentId : newest);
    return standard ? standard->Prefix : QString();
}

// A hidden widget keeps its resize events until it is first shown. A text area lays out its whole text again when
// its width arrives, which for a content of many megabytes takes seconds: delivered now, before the text goes in,
// the text is laid out once, for the width it is shown at.
void settleWidth(QAbstractScrollArea* area)
{
    area->ensurePolished();
    for (QWidget* widget : {static_cast<QWidget*>(area), area->viewport()}) {
        if (!widget->testAttribute(Qt::WA_PendingResizeEvent))
            continue;
        QResizeEvent resized(widget->size(), QSize());
        QCoreApplication::sendEvent(widget, &resized);
        widget->setAttribute(Qt::WA_PendingResizeEvent, false);
    }
}

} // namespace

QWidget* StandardEditorWindow::MessageOwner()
{
    return isVisible() || !parentWidget() ? static_cast<QWidget*>(this) : parentWidget();
}

void StandardEditorWindow::InitializeAdding()
{
    mStoredContent.clear();
    ShowContent(QString());
    lblTitle->clear();
    ShowPrefix(QString());
    StoreAction action(MessageOwner(), mStandardsDatabase);
    QString number;
    QString prefix;
    bool setStored = false;
    bool parentStored = false;
    try {
        setStored = ModStandardsDb::HasSetForId(mSetId);
        parentStored = mParentID.isEmpty() || isStored(mParentID);
        number = proposedNumber(mSetId, mParentID);
        prefix = proposedPrefix(mSetId, mParentID);
    } catch (const std::exception&) {
        ShowUnreadable(action, kCannotPrepareStandard());
        return;
    }
    // A number or prefix made from a read that failed ("no siblings", "no levels") would be stored as if right.
    if (action.Failed()) {
        ShowUnreadable(action, kCannotPrepareStandard());
        return;
    }
    // Nothing is offered under a set or parent another program deleted: it could only be stored where no list
    // ever shows it.
    if (!setStored || !parentStored) {
        mFoundGone = true;
        // The dialog does not open: the opener shows the list afresh once this is read.
        ShowUnreadable(action, setStored ? StoreAction::kStandardGone() : StoreAction::kSetGone(),
                       StoreAction::kListWillShowAfresh());
        return;
    }
    mPrepared = true;
    mProposedNumber = number;
    lblTitle->setText(number);
    tfNumber->setText(number);
    ShowPrefix(prefix);
    taDescription->moveCursor(QTextCursor::End);
    taDescription->setFocus();
}

void StandardEditorWindow::InitializeEditing()
{
    btnSaveAndAddChild->hide();
    btnSaveAndAddSibling->hide();
    StoreAction action(MessageOwner(), mStandardsDatabase);
    std::optional<ModStandardsDb::DatabaseStandard> standard;
    try {
        standard = ModStandardsDb::GetDatabaseStandardForId(mEditingId);
    } catch (const std::exception&) {
        standard.reset();
    }
    if (!standard || action.Failed()) {
        ShowUnreadable(action, kCannotReadStandard());
        return;
    }
    // No row has the ID any more (it reads as a record without one): nothing to edit.
    if (standard->ID != mEditingId) {
        mFoundGone = true;
        ShowUnreadable(action, StoreAction::kStandardGone(), StoreAction::kListWillShowAfresh());
        return;
    }
    mPrepared = true;
    mOpened = {standard->Prefix, standard->Number, standard->Content};
    ShowPrefix(standard->Prefix);
    lblTitle->setText(standard->Number);
    tfNumber->setText(standard->Number);
    mStoredContent = standard->Content;
    settleWidth(taDescription);
    ShowContent(mStoredContent);
    taDescription->moveCursor(QTextCursor::End);
    taDescription->setFocus();
}

void StandardEditorWindow::UpdateTitle()
{
    // The title label is what the saves read; the field feeds it only while the user can see and edit it.
    if (!tfNumber->isHidden())
        lblTitle->setText(tfNumber->text());
}

ModStandardsDb::StandardTexts StandardEditorWindow::ValuesToStore() const
{
    // The prefix is stored as typed; the number (the title label, which follows the number field when that is
    // shown) without white space around it. None keeps half a character, which the store would hold as "?". What
    // the user left as it opened is not the user's change: it stays exactly as stored.
    const QString prefix = tfPrefix->text();
    const QString number = lblTitle->text();
    const bool editing = mEditing && mPrepared;
    return {editing && prefix == mOpened.prefix ? mOpened.prefix : VisibleText::WithoutLoneSurrogates(prefix),
            editing && number == mOpened.number ? mOpened.number : VisibleText::WithoutLoneSurrogates(number).trimmed(),
            ContentToStore()};
}

QString StandardEditorWindow::ContentToStore() const
{
    const QString content = taDescription->Content();
    // A content the user left as it was is stored exactly as it was, white space around it included; one the user
    // changed without white space around it.
    if (content == mStoredContent)
        return mStoredContent;
    return VisibleText::WithoutLoneSurrogates(content).trimmed();
}

ModStandardsDb::AddedStandard StandardEditorWindow::AddWithFieldValues()
{
    const ModStandardsDb::StandardTexts v = ValuesToStore();
    // Another program or user may have taken the proposed number since: left as proposed, the standard gets the
    // number of the place it lands on.
    const std::optional<QString> number =
        v.number == mProposedNumber.trimmed() ? std::nullopt : std::optional<QString>(v.number);
    return ModStandardsDb::AddStandard(mSetId, mParentID, v.prefix, number, v.content);
}

bool StandardEditorWindow::FollowStoreFile()
{
    if (!mStandardsDatabase || mStandardsDatabase->CheckFile())
        return true;
    // Told here, so the main window says nothing more of it once the dialog has closed.
    mStandardsDatabase->ClaimMoveReport();
    std::shared_ptr<ModStandardsDb::Database> reopened;
    try {
        reopened = ModStandardsDb::ReopenStandardsDatabase();
    } catch (const std::exception&) {
        reopened.reset();
    }
    if (!reopened) {
        Dialogs::inform(this, QString(),
                        kNoFileToSaveIn().replace(QStringLiteral("%FILE%"), mStandardsDatabase->DatabaseFile()),
                        kTypedTextStays(), Dialogs::Icon::Caution);
        return false;
    }
    mStandardsDatabase = reopened;
    Dialogs::inform(this, QString(), kSavingToFileNow().replace(QStringLiteral("%FILE%"), reopened->DatabaseFile()),
                    QString(), Dialogs::Icon::Caution);
    return true;
}

void StandardEditorWindow::SaveInFileNow(const std::function<Saved(StoreAction& action, bool mayRetry)>& save)
{
    // Found replaced under the save itself, the file is followed once more and the save made again there.
    constexpr int kAttempts = 2;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (!FollowStoreFile())
            return;
        StoreAction action(this, mStandardsDatabase);
        if (save(action, attempt < kAttempts) != Saved::FileReplaced)
            return;
    }
}

StandardEditorWindow::Saved StandardEditorWindow::SaveFailed(StoreAction& action, bool mayRetry)
{
    if (mayRetry && action.Replaced())
        return Saved::FileReplaced;
    ShowSaveFailed(action);
    return Saved::No;
}

StandardEditorWindow::Saved StandardEditorWindow::SaveNew(StoreAction& action, bool mayRetry, QString& newId)
{
    const ModStandardsDb::AddedStandard added = AddWithFieldValues();
    switch (added.outcome) {
    case ModStandardsDb::WriteOutcome::Done: newId = added.id; return Saved::Yes;
    case ModStandardsDb::WriteOutcome::Gone: ShowSaveGone(action); return Saved::No;
    case ModStandardsDb::WriteOutcome::Failed:
    case ModStandardsDb::WriteOutcome::Changed: break;
    }
    return SaveFailed(action, mayRetry);
}

void StandardEditorWindow::SaveAndClose()
{
    SaveInFileNow([this](StoreAction& action, bool mayRetry) {
        QString newId;
        const Saved saved = mEditing ? SaveEdits(action, mayRetry) : SaveNew(action, mayRetry, newId);
        if (saved == Saved::Yes)
            accept();
        return saved;
    });
}

StandardEditorWindow::Saved StandardEditorWindow::SaveEdits(StoreAction& action, bool mayRetry)
{
    using ModStandardsDb::StandardTexts;
    const StandardTexts edited = ValuesToStore();
    // The file is shared: each text is compared with what the file holds at the save, so that neither another
    // program's change nor the user's is lost unseen.
    StandardTexts opened = mOpened;
    for (;;) {
        const auto edit = ModStandardsDb::EditStandard(mEditingId, opened, edited);
        switch (edit.outcome) {
        case ModStandardsDb::WriteOutcome::Gone: ShowSaveGone(action); return Saved::No;
        case ModStandardsDb::WriteOutcome::Failed: return SaveFailed(action, mayRetry);
        case ModStandardsDb::WriteOutcome::Done:
            if (edit.changedElsewhere && !(edit.stored == edited))
                TellChangedElsewhere(edited == mOpened);
            return Saved::Yes;
        case ModStandardsDb::WriteOutcome::Changed: break;
        }
        // Changed here and elsewhere: the user sees the other program's texts and decides. Replacing takes them
        // as what the user saw; a text the user left as it opened still keeps the file's.
        QList<OtherChange::Value> theirs;
        StandardTexts seen = opened;
        for (const auto& [label, field] : {std::pair(kPrefix(), &StandardTexts::prefix),
                                           std::pair(QStringLiteral("Number:"), &StandardTexts::number),
                                           std::pair(kStdContent(), &StandardTexts::content)}) {
            if (ModStandardsDb::CompareEdit(opened.*field, edited.*field, edit.stored.*field)
                != ModStandardsDb::EditedValue::Conflict)
                continue;
            theirs.append({label, edit.stored.*field});
            seen.*field = edit.stored.*field;
        }
        if (!OtherChange::AskReplace(this, QString(), kChangedElsewhere(), theirs))
            return Saved::No;
        opened = seen;
    }
}

void StandardEditorWindow::TellChangedElsewhere(bool nothingTyped)
{
    Dialogs::inform(this, QString(), kChangedElsewhere(), nothingTyped ? kNothingSaved() : kSavedWithOtherChanges(),
                    Dialogs::Icon::Caution);
}

void StandardEditorWindow::SaveAndAddSibling() { SaveAndPrepareNext(false); }

void StandardEditorWindow::SaveAndAddChild() { SaveAndPrepareNext(true); }

void StandardEditorWindow::SaveAndPrepareNext(bool underNewStandard)
{
    if (mEditing)
        return;
    SaveInFileNow([this, underNewStandard](StoreAction& action, bool mayRetry) {
        QString newId;
        const Saved saved = SaveNew(action, mayRetry, newId);
        if (saved != Saved::Yes)
            return saved;
        // Save and Add Child reports the new standard as its own parent: that is the row the list opens next.
        if (underNewStandard)
            mParentID = newId;
        // A failing handler must not leave the stored standard's text in the fields, where a second save would
        // store it twice: the dialog is prepared for the next standard either way.
        if (mNewStandardAddedHandler)
            Guard::run("NewStandardAddedHandler", [&] { mNewStandardAddedHandler(mParentID, newId); });
        InitializeAdding();
        return saved;
    });
}

void StandardEditorWindow::ShowSaveFailed(StoreAction& action)
{
    action.Tell(QString(), kCannotSaveStandard(), kChangesKept());
}

void StandardEditorWindow::ShowSaveGone(StoreAction& action)
{
    mFoundGone = true;
    // Another save cannot bring it back.
    action.Tell(QString(), GoneText(action), kTypedTextStays());
}

QString StandardEditorWindow::GoneText(StoreAction& action) const
{
    // A set that cannot be read now is not said to be gone.
    const bool setGone = !mEditing && !ModStandardsDb::HasSetForId(mSetId) && !action.Failed();
    return setGone ? StoreAction::kSetGone() : StoreAction::kStandardGone();
}

void StandardEditorWindow::ShowUnreadable(StoreAction& action, const QString& message, const QString& explanation)
{
    mPrepared = false;
    mStoredContent.clear();
    ShowPrefix(QString());
    lblTitle->clear();
    tfNumber->clear();
    ShowContent(QString());
    for (QPushButton* save : {btnSave, btnSaveAndAddSibling, btnSaveAndAddChild})
        save->setEnabled(false);
    action.Tell(QString(), message, explanation);
}
