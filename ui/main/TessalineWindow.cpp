#include "ui/main/TessalineWindow.h"

#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "prefs/DisplayPreferences.h"
#include "shell/AppObject.h"
#include "shell/ElidedText.h"
#include "shell/MenuBar1.h"
#include "shell/ModWindow.h"
#include "shell/StoreAction.h"
#include "shell/Strings.h"
#include "shell/TSLToolbar.h"
#include "shell/TextPanel.h"
#include "shell/UIUtility.h"
#include "standards/ModStandardsDb.h"
#include "ui/main/MainToolbarButtons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QWindowStateChangeEvent>

const char* const TessalineWindow::kImportButtonName = "ImportToolbarButton";
const char* const TessalineWindow::kExportButtonName = "ExportToolbarButton";
const char* const TessalineWindow::kAddSetButtonName = "AddSetToolbarButton";
const char* const TessalineWindow::kShowLevelsButtonName = "ShowLevelsToolbarButton";

namespace {

// The content area below the menu bar and the toolbar, which every control's place is measured in.
constexpr int kLayoutWidth = 760;
constexpr int kLayoutHeight = 420;
constexpr Qt::Edges kLeftTop = Qt::LeftEdge | Qt::TopEdge;
constexpr Qt::Edges kTopRight = Qt::TopEdge | Qt::RightEdge;
constexpr Qt::Edges kRightBottom = Qt::RightEdge | Qt::BottomEdge;

const QString kFontFace = QStringLiteral("Segoe UI");
const QString kDescriptionFontFace = QStringLiteral("Georgia");

// The first local file of a drag, when it is a custom standards set file.
QString droppedSetFile(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return {};
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    return path.endsWith(QStringLiteral(".kvcs"), Qt::CaseInsensitive) ? path : QString();
}

// How long the window waits for an open dialog to close before it takes over a moved store file.
constexpr int kAfterDialogMs = 200;

bool isMaximizedState(Qt::WindowStates state)
{
    return state & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized);
}

} // namespace

TessalineWindow::TessalineWindow()
{
    Layout();
    CreateControls();
    mExpandedRows.clear();
    mPrefs = std::make_unique<XMLPreferences>(QStringLiteral("TSL"), false, true, false);
    CreateToolbar();
    AddMenuHandlers();
    BindCheckForUpdateMenuItem();
    // Whichever action finds the store's file moved, the window takes over afterwards.
    StoreAction::SetFileMovedHandler(this, [this] { StoreFileMoved(); });
    Event_Open();
}

TessalineWindow::~TessalineWindow()
{
    StoreAction::SetFileMovedHandler(this, {});
    if (DisplayPreferences* prefs = AppObject::DisplayPreferences())
        prefs->RemoveDisplayPreferencesUpdatedHandler(this);
}

void TessalineWindow::Layout()
{
    setObjectName(QStringLiteral("TessalineWindow"));
    setWindowTitle(kTitle());
    setMenuBar(MenuBar1::shared());
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    content->setMinimumSize(kLayoutWidth, kLayoutHeight);
    content->resize(kLayoutWidth, kLayoutHeight);
    setCentralWidget(content);
    setMaximumSize(32000, 32000);
}

void TessalineWindow::CreateControls()
{
    QWidget* content = centralWidget();
    const QFont font = UIUtility::LayoutFont(kFontFace, 12);
    auto place = [&](QWidget* control, const char* name, const QRect& place, Qt::Edges edges, bool enabled,
                     QWidget* parent) {
        control->setObjectName(QLatin1String(name));
        control->setParent(parent);
        control->setFont(font);
        // Places are measured from the window's content area, also for controls inside the group box.
        const QPoint origin = parent == content ? QPoint() : parent->mapTo(content, QPoint(0, 0));
        control->setGeometry(place.translated(-origin));
        control->setEnabled(enabled);
        UIUtility::LockEdges(control, edges, content);
    };
    // Labels whose text comes from the database end it with "…" when it does not fit.
    auto label = [&](const char* name, const QString& text, const QRect& r, QWidget* parent, bool elide = false) {
        QLabel* l = elide ? new ElidingLabel : new QLabel;
        l->setTextFormat(Qt::PlainText);
        l->setText(text);
        // Labels inside the group box travel with it: held at the window's left edge they would leave the box
        // as the window widens.
        place(l, name, r, parent == content ? kLeftTop : kTopRight, true, parent);
        return l;
    };
    auto button = [&](const char* name, const QString& caption, const QRect& r, Qt::Edges edges, QWidget* parent) {
        auto* b = new QPushButton(caption);
        b->setAutoDefault(false);
        place(b, name, r, edges, false, parent);
        return b;
    };

    StaticText3 = label("StaticText3", kAvailableSets(), QRect(20, 14, 158, 20), content);
    pupSets = new ElidingComboBox;
    place(pupSets, "pupSets", QRect(190, 13, 353, 20), kLeftTop | Qt::RightEdge, true, content);
    btnDeleteSet = button("btnDeleteSet", kDeleteSet(), QRect(663, 13, 80, 22), kTopRight, content);
    btnEditSet = button("btnEditSet", kEditSet(), QRect(555, 13, 96, 22), kTopRight, content);
    GroupBox1 = new QGroupBox(kCurrentStandard());
    place(GroupBox1, "GroupBox1", QRect(525, 102, 218, 298), kTopRight | Qt::BottomEdge, true, content);
    btnAddChild = button("btnAddChild", kAddChild(), QRect(640, 302, 94, 22), kRightBottom, GroupBox1);
    btnAddSibling = button("btnAddSibling", kAddSibling(), QRect(534, 302, 94, 22), kRightBottom, GroupBox1);
    btnEditStandard = button("btnEditStandard", Strings::Menus::kEdit(), QRect(534, 336, 94, 22), kRightBottom,
                             GroupBox1);
    btnDeleteStandard = button("btnDeleteStandard", kDelete(), QRect(640, 336, 94, 22), kRightBottom, GroupBox1);
    btnMoveDown = button("btnMoveDown", kDown(), QRect(640, 370, 94, 22), kRightBottom, GroupBox1);
    btnMoveUp = button("btnMoveUp", kUp(), QRect(534, 370, 94, 22), kRightBottom, GroupBox1);
    lblTitle = label("lblTitle", QString(), QRect(534, 121, 200, 20), GroupBox1, true);
    lblTitle->setFont(UIUtility::LayoutFont(kFontFace, 12, true));
    lblTitle->setAttribute(Qt::WA_TranslucentBackground);
    // The content, however long, scrolls inside the panel, laid out as far as it is shown.
    lblDescription = new TextPanel;
    place(lblDescription, "lblDescription", QRect(534, 143, 200, 145), kTopRight, true, GroupBox1);
    lblDescription->setFont(UIUtility::LayoutFont(kDescriptionFontFace, 12));
    btnAddRoot = button("btnAddRoot", kAddRoot(), QRect(525, 68, 218, 22), kTopRight, content);

    lbStandards = new QTreeView;
    mStandardsModel = new StandardsTreeModel(lbStandards);
    lbStandards->setModel(mStandardsModel);
    lbStandards->setHeaderHidden(true);
    lbStandards->setRootIsDecorated(true);
    lbStandards->setSelectionMode(QAbstractItemView::SingleSelection);
    lbStandards->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbStandards->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lbStandards->setDragEnabled(false);
    lbStandards->setDragDropMode(QAbstractItemView::NoDragDrop);
    lbStandards->setUniformRowHeights(true);
    place(lbStandards, "lbStandards", QRect(20, 68, 493, 332), kLeftTop | kRightBottom, false, content);
    lblStandardsSet = label("lblStandardsSet", kStandardsSet(), QRect(20, 45, 723, 20), content, true);

    setTabOrder(pupSets, btnDeleteSet);
    setTabOrder(btnDeleteSet, btnEditSet);
    setTabOrder(btnEditSet, btnAddChild);
    setTabOrder(btnAddChild, btnAddSibling);
    setTabOrder(btnAddSibling, btnEditStandard);
    setTabOrder(btnEditStandard, btnDeleteStandard);
    setTabOrder(btnDeleteStandard, btnMoveDown);
    setTabOrder(btnMoveDown, btnMoveUp);
    setTabOrder(btnMoveUp, btnAddRoot);
    setTabOrder(btnAddRoot, lbStandards);

    // What the controls do: the set selector and set buttons, the standards tree.
    InitializeSetControls();
    InitializeTree();
    InitializeCommands();
    InitializeContextMenu();
}

void TessalineWindow::CreateToolbar()
{
    TSLToolbar1 = new TSLToolbar(this);
    TSLToolbar1->setObjectName(QStringLiteral("TSLToolbar1"));
    addToolBar(Qt::TopToolBarArea, TSLToolbar1);

    mImportButton = std::make_shared<ImportToolbarButton>(kImportButton(), QLatin1String(kImportButtonName));
    mExportButton = std::make_shared<ExportToolbarButton>(kExportButton(), QLatin1String(kExportButtonName));
    mShowLevelsButton =
        std::make_shared<ShowLevelsToolbarButton>(kEditLevels(), QLatin1String(kShowLevelsButtonName));
    mAddSetButton = std::make_shared<AddSetToolbarButton>(kAddSet(), QLatin1String(kAddSetButtonName));

    mExportButton->setActionHandler([this] { ExportCurrentSet(); });
    mImportButton->setActionHandler([this] { ImportSetButtonHandler(); });
    mShowLevelsButton->setActionHandler([this] { ShowLevelEditor(); });
    mAddSetButton->setActionHandler([this] { AddNewSet(); });

    ToolbarButtons::AddButton(mImportButton);
    ToolbarButtons::AddButton(mExportButton);
    ToolbarButtons::AddButton(mShowLevelsButton);
    ToolbarButtons::AddButton(mAddSetButton);

    TSLToolbar1->addAction(mImportButton->ToolButton());
    TSLToolbar1->addAction(mExportButton->ToolButton());
    TSLToolbar1->addSeparator();
    TSLToolbar1->addAction(mAddSetButton->ToolButton());
    TSLToolbar1->addSeparator();
    TSLToolbar1->addAction(mShowLevelsButton->ToolButton());
    connect(TSLToolbar1, &QToolBar::actionTriggered, this,
            Guard::wrap("TSLToolbar1_Action", [this](QAction* item) { TSLToolbar1_Action(item); }));

    // The window opens with its content area at 760 x 420, below the menu bar and the toolbar.
    const QSize size = minimumSizeHint().expandedTo(QSize(kLayoutWidth, kLayoutHeight));
    setMinimumSize(size);
    resize(size);
}

void TessalineWindow::TSLToolbar1_Action(QAction* item)
{
    if (const std::shared_ptr<ToolbarButton> button = ToolbarButtons::GetButton(item ? item->objectName() : QString()))
        button->Action();
    TSLToolbar1->update();
}

void TessalineWindow::Event_Open()
{
#ifdef Q_OS_MACOS
    // macOS moves Preferences into the application menu, which leaves Edit empty; elsewhere it holds Preferences.
    if (QAction* edit = MenuBar1::shared()->item(QStringLiteral("EditMenu")))
        edit->setVisible(false);
#endif
    ModWindow::FixPushButtonHeights(this);
    RestoreGeometry();
    ModWindow::FixWindowToBeWithinScreenBounds(this);
    if (DisplayPreferences* prefs = AppObject::DisplayPreferences())
        prefs->AddDisplayPreferencesUpdatedHandler(this, [this](DisplayPreferences& p) { PrefsUpdated(p); });
    setAcceptDrops(true);
    OpenDatabase();
}

void TessalineWindow::RestoreGeometry()
{
    // Each value falls back to the current one; only a stored value moves the window, so a first start keeps
    // the platform's default placement.
    QRect g = geometry();
    g.moveLeft(mPrefs->GetInteger(QStringLiteral("WindowLeft"), g.x()));
    g.setWidth(mPrefs->GetInteger(QStringLiteral("WindowWidth"), g.width()));
    g.moveTop(mPrefs->GetInteger(QStringLiteral("WindowTop"), g.y()));
    g.setHeight(mPrefs->GetInteger(QStringLiteral("WindowHeight"), g.height()));
    if (g != geometry())
        setGeometry(g);
}

void TessalineWindow::OpenDatabase()
{
    // A missing shared folder or a database that opens neither with nor without its key must not take the
    // window down: the set controls stay disabled and the user is told why.
    try {
        mStandardsDB = ModStandardsDb::GetStandardsDatabase();
    } catch (const std::exception&) {
        mStandardsDB.reset();
    }
    if (!mStandardsDB) {
        mDatabaseProblem = StoreProblemText();
        // The selector and the list's label carry the reason too, for as long as the window stays open.
        InitializeSets(QString());
        DisableSetControls();
        Dialogs::inform(this, kTitle(), mDatabaseProblem, QString(), Dialogs::Icon::Caution);
        return;
    }
    InitializeSets(mPrefs->GetString(QStringLiteral("LastSelectedSet"), QString()));
}

QString TessalineWindow::StoreProblemText()
{
    using ModStandardsDb::OpenProblem;
    const QString path = QDir::toNativeSeparators(ModStandardsDb::StandardsDBProblemPath());
    switch (ModStandardsDb::StandardsDBProblem()) {
    case OpenProblem::InUse: return kDatabaseInUse();
    case OpenProblem::Refused:
        return kDatabaseDamaged().replace(QStringLiteral("%FILE%"), ModStandardsDb::RefusedStandardsDBFile());
    case OpenProblem::LinkedFolder: return kFolderIsLink().replace(QStringLiteral("%FOLDER%"), path);
    case OpenProblem::LinkedFile: return kDatabaseIsLink().replace(QStringLiteral("%FILE%"), path);
    case OpenProblem::Missing: return kNoDatabaseNow().replace(QStringLiteral("%FILE%"), path);
    case OpenProblem::NotAFile:
        if (const std::optional<SharedFolderFile::Refusal> inTheWay = ModStandardsDb::StandardsDBInTheWay()) {
            return kFileInTheWay()
                .replace(QStringLiteral("%FILE%"), QDir::toNativeSeparators(inTheWay->path))
                .replace(QStringLiteral("%WHAT%"), StoreAction::KindText(inTheWay->kind));
        }
        break;
    case OpenProblem::None:
    case OpenProblem::NoFolder:
    case OpenProblem::Unopened: break;
    }
    return DatabaseUnavailableText();
}

void TessalineWindow::StoreFileMoved()
{
    // A dialog open over the window may still work on the old file's rows: nothing changes under it. It has said
    // itself that nothing was stored.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(kAfterDialogMs, this, Guard::wrap("StoreFileMoved", [this] { StoreFileMoved(); }));
        return;
    }
    if (!mStandardsDB || !mStandardsDB->Moved() || mStandardsDB->InAction())
        return;
    const bool told = !mStandardsDB->ClaimMoveReport();
    const QString lost = StoreAction::FileLostText(*mStandardsDB);
    const QString setId = mSelectedSet;
    mStandardsDB = ModStandardsDb::ReopenStandardsDatabase();
    QString message;
    if (mStandardsDB) {
        ShowStore(setId);
        if (told)
            return;
        message =
            kShowingFileNow().replace(QStringLiteral("%FILE%"), QDir::toNativeSeparators(mStandardsDB->DatabaseFile()));
    } else {
        mDatabaseProblem = StoreProblemText();
        mStoreLost = true;
        mSetBeforeLoss = setId;
        // Nothing of the old file stays on show.
        mStandardsModel->Clear();
        mListedSet.clear();
        InitializeSets(QString());
        DisableSetControls();
        message = mDatabaseProblem;
    }
    Dialogs::inform(this, kTitle(), told ? message : lost + QStringLiteral("  ") + message, QString(),
                    Dialogs::Icon::Caution);
}

void TessalineWindow::ShowStore(const QString& setId)
{
    mDatabaseProblem.clear();
    mStoreLost = false;
    mImportButton->setEnabled(true);
    mAddSetButton->setEnabled(true);
    InitializeSets(setId);
}

void TessalineWindow::CheckStoreFile()
{
    if (QApplication::activeModalWidget())
        return;
    if (mStandardsDB) {
        // Also a file another program rewrote in place while the window sat idle.
        if (!mStandardsDB->InAction() && !mStandardsDB->LookAtFile())
            StoreFileMoved();
        return;
    }
    // Opened again, with the checks of the start, only once what kept the window without a file has changed (a
    // file back, rewritten or given access, the thing in the way gone): a file still damaged or held by another
    // program would cost a slow open on every return to the window.
    if (!ModStandardsDb::StandardsDBProblemChanged())
        return;
    try {
        mStandardsDB = ModStandardsDb::GetStandardsDatabase();
    } catch (const std::exception&) {
        mStandardsDB.reset();
    }
    if (mStandardsDB) {
        ShowStore(mStoreLost ? mSetBeforeLoss : mPrefs->GetString(QStringLiteral("LastSelectedSet"), QString()));
        return;
    }
    // Still none, for another reason now: the user is told that one.
    const QString problem = StoreProblemText();
    if (problem == databaseProblem())
        return;
    mDatabaseProblem = problem;
    InitializeSets(QString());
    DisableSetControls();
    Dialogs::inform(this, kTitle(), problem, QString(), Dialogs::Icon::Caution);
}

void TessalineWindow::DisableSetControls()
{
    pupSets->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(btnDeleteSet), static_cast<QWidget*>(btnEditSet),
                       static_cast<QWidget*>(btnAddRoot), static_cast<QWidget*>(lbStandards)})
        w->setEnabled(false);
    for (const auto& b : {std::static_pointer_cast<ToolbarButton>(mImportButton),
                          std::static_pointer_cast<ToolbarButton>(mExportButton),
                          std::static_pointer_cast<ToolbarButton>(mAddSetButton),
                          std::static_pointer_cast<ToolbarButton>(mShowLevelsButton)})
        b->setEnabled(false);
}

void TessalineWindow::Event_Activate()
{
    // The automatic check runs once, on the first activation only.
    if (!mFirstActivated) {
        mFirstActivated = true;
        StartUpdateCheck(false);
    }
    // The user may come back from the program that changed the file: from the event loop, outside whatever
    // activated the window.
    QTimer::singleShot(0, this, Guard::wrap("CheckStoreFile", [this] { CheckStoreFile(); }));
}

void TessalineWindow::SetWindowPositionAndSize(bool maximized)
{
    if (maximized) {
        mMaximized = true;
        return;
    }
    mMaximized = false;
    const QRect g = geometry();
    mWindowLeft = g.x();
    mWindowTop = g.y();
    mWindowWidth = g.width();
    mWindowHeight = g.height();
}

void TessalineWindow::Event_Maximize() { SetWindowPositionAndSize(true); }

void TessalineWindow::Event_Restore() { SetWindowPositionAndSize(false); }

void TessalineWindow::Event_Moved()
{
    // Qt moves and resizes a window as it maximizes it; those are not the window's normal geometry.
    if (!isMaximizedState(windowState()))
        SetWindowPositionAndSize(false);
}

void TessalineWindow::Event_Resized()
{
    if (!mMaximized && !isMaximizedState(windowState()))
        SetWindowPositionAndSize(false);
}

void TessalineWindow::Event_Close()
{
    // A window that was never moved or resized still has a normal geometry worth keeping.
    if (mWindowWidth <= 0 || mWindowHeight <= 0) {
        const QRect g = isMaximizedState(windowState()) ? normalGeometry() : geometry();
        mWindowLeft = g.x();
        mWindowTop = g.y();
        mWindowWidth = g.width();
        mWindowHeight = g.height();
    }
    mPrefs->SetInteger(QStringLiteral("WindowWidth"), mWindowWidth);
    mPrefs->SetInteger(QStringLiteral("WindowLeft"), mWindowLeft);
    mPrefs->SetInteger(QStringLiteral("WindowTop"), mWindowTop);
    mPrefs->SetInteger(QStringLiteral("WindowHeight"), mWindowHeight);
    mPrefs->SetBoolean(QStringLiteral("Maximized"), mMaximized);
    // A set shown when the file was removed is the one to show when it is back.
    mPrefs->SetString(QStringLiteral("LastSelectedSet"), mStoreLost ? mSetBeforeLoss : mSelectedSet);
    mPrefs->Save();
}

void TessalineWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    Guard::run("TessalineWindow::changeEvent", [&] {
        if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
            Event_Activate();
        } else if (event->type() == QEvent::WindowStateChange) {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            const bool wasMaximized = change->oldState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
            const bool isMaximized = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
            if (isMaximized && !wasMaximized)
                Event_Maximize();
            else if (!isMaximizedState(windowState()) && isMaximizedState(change->oldState()))
                Event_Restore();
        }
    });
}

void TessalineWindow::closeEvent(QCloseEvent* event)
{
    // Closing never fails: a preference store that cannot be written loses the geometry, not the window.
    Guard::run("TessalineWindow::Event_Close", [this] { Event_Close(); });
    event->accept();
}

void TessalineWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    Guard::run("TessalineWindow::Event_Moved", [this] { Event_Moved(); });
}

void TessalineWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    Guard::run("TessalineWindow::Event_Resized", [this] { Event_Resized(); });
}

void TessalineWindow::dragEnterEvent(QDragEnterEvent* event)
{
    Guard::run("TessalineWindow::dragEnterEvent", [event] {
        if (!droppedSetFile(event->mimeData()).isEmpty())
            event->acceptProposedAction();
    });
}

void TessalineWindow::dragMoveEvent(QDragMoveEvent* event)
{
    Guard::run("TessalineWindow::dragMoveEvent", [event] {
        if (!droppedSetFile(event->mimeData()).isEmpty())
            event->acceptProposedAction();
    });
}

void TessalineWindow::dropEvent(QDropEvent* event)
{
    Guard::run("TessalineWindow::Event_DropObject", [this, event] {
        const QString path = droppedSetFile(event->mimeData());
        if (path.isEmpty())
            return;
        event->acceptProposedAction();
        Event_DropObject(path);
    });
}
