/*
 * Runs one modal name dialog for both adding and renaming: whether the field holds text when
 * Event_Open runs decides which. Both constructors end in the same one, which creates the
 * controls, fills the field and then runs the open steps, in that order. OK cleans the name, turns
 * away a blank one, lets the accept handler refuse it, and only then keeps it in mSetName and
 * closes. Cancel closes without touching mSetName.
 */
#include "ui/dialogs/AddSetWindow.h"

#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Loc.h"
#include "shell/ModWindow.h"
#include "shell/Strings.h"
#include "shell/UIUtility.h"
#include "shell/VisibleText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QString AddSetWindow::kTitle() { return Loc::text("AddSetWindow.kTitle", QStringLiteral("Add new standards set")); }
QString AddSetWindow::kEditSetName()
{
    return Loc::text("AddSetWindow.kEditSetName", QStringLiteral("Edit standards set name"));
}
QString AddSetWindow::kSetName() { return Loc::text("AddSetWindow.kSetName", QStringLiteral("Set name:")); }
QString AddSetWindow::kPleaseEnterSetName()
{
    return Loc::text("AddSetWindow.kPleaseEnterSetName", QStringLiteral("Please enter a set name."));
}

AddSetWindow::AddSetWindow(QWidget* parent) : AddSetWindow(QString(), parent) {}

AddSetWindow::AddSetWindow(const QString& currentName, QWidget* parent) : QDialog(parent), mOpenedName(currentName)
{
    CreateControls();
    // The name is in the field before the open steps look at it.
    tfSetName->setText(currentName);
    Event_Open();
}

void AddSetWindow::CreateControls()
{
    setObjectName(QStringLiteral("AddSetWindow"));
    setWindowTitle(kTitle());
    setModal(true);
    setFixedSize(326, 84);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFont(UIUtility::LayoutFont(QStringLiteral("Segoe UI"), 12));

    StaticText1 = new QLabel(kSetName(), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setTextFormat(Qt::PlainText);
    StaticText1->setTextInteractionFlags(Qt::NoTextInteraction);
    StaticText1->setGeometry(20, 14, 83, 20);

    tfSetName = new QLineEdit(this);
    tfSetName->setObjectName(QStringLiteral("tfSetName"));
    tfSetName->setGeometry(115, 13, 191, 22);
    UIUtility::AllowAnyLength(tfSetName);

    btnCancel = new QPushButton(Strings::Common::kCancel(), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(226, 47, 80, 22);
    // Keeps Cancel from becoming the default button when it gains the focus, so OK stays the
    // default.
    btnCancel->setAutoDefault(false);

    btnOk = new QPushButton(Strings::Common::kOk(), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(134, 47, 80, 22);
    btnOk->setDefault(true);

    setTabOrder(tfSetName, btnCancel);
    setTabOrder(btnCancel, btnOk);

    connect(btnCancel, &QPushButton::clicked, this, Guard::wrap("btnCancel_Action", [this] { btnCancel_Action(); }));
    connect(btnOk, &QPushButton::clicked, this, Guard::wrap("btnOk_Action", [this] { btnOk_Action(); }));
}

void AddSetWindow::Event_Open()
{
    // The confirming button stands at the right; the tab order follows the places.
    UIUtility::SwapButtonPositions(btnOk, btnCancel);
    setTabOrder(tfSetName, btnOk);
    setTabOrder(btnOk, btnCancel);
    ModWindow::FixPushButtonHeights(this);

    // An empty field keeps the title for adding that CreateControls set. A name given is selected
    // whole, so that typing replaces it.
    if (!tfSetName->text().isEmpty()) {
        setWindowTitle(kEditSetName());
        tfSetName->selectAll();
    }
    tfSetName->setFocus();
}

void AddSetWindow::btnOk_Action()
{
    // Half a character (from an input method) is left out: the store would hold it as "?".
    const QString name = VisibleText::WithoutLoneSurrogates(tfSetName->text()).trimmed();
    // Checked after trimming, so a name of spaces alone gets the message too and the dialog stays
    // open.
    if (name.isEmpty()) {
        Dialogs::inform(this, QString(), kPleaseEnterSetName());
        return;
    }
    if (mAcceptHandler && !mAcceptHandler(name))
        return;
    // Set only once the handler has agreed, so a refused name never shows in SetName(), and before
    // accept(), so whoever reacts to the closing can read it.
    mSetName = name;
    accept();
}

// Compares the field as typed, untrimmed: "Set A" with a space added counts as edited, though OK
// would deliver "Set A" again.
bool AddSetWindow::NameEdited() const { return tfSetName->text() != mOpenedName; }

void AddSetWindow::btnCancel_Action() { reject(); }
