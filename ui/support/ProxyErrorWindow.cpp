/*
 * Builds a fixed-size modal dialog that puts a check's name into a label and the text received
 * into a read-only area. The constructor creates the controls first, adjusts the button heights
 * next and fills in the two texts last, since both are written through pointers that
 * CreateControls sets. The OK button ends the dialog through accept(), while reject() does
 * nothing.
 */
#include "ui/support/ProxyErrorWindow.h"

#include "platform/Guard.h"
#include "platform/Loc.h"
#include "shell/ModWindow.h"
#include "shell/Strings.h"
#include "shell/UIUtility.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

QString ProxyErrorWindow::kErrorConnectingToType()
{
    return Loc::text("ProxyErrorWindow.kErrorConnectingToType",
                     QStringLiteral("There was an error connecting to the %TYPE% site.  Below is what was returned to "
                                    "Skelda"));
}

QString ProxyErrorWindow::kTitle() { return Loc::text("ProxyErrorWindow.kTitle", QStringLiteral("Proxy Error")); }

namespace {
// The words for the two kinds of check in the user's language; any other kind is named as it is.
QString checkTypeWord(const QString& checkType)
{
    // The kind arrives as a fixed, untranslated word, so the comparison does not depend on the
    // language; just the result is translated.
    if (checkType == QLatin1String("regular"))
        return Loc::text("ProxyErrorWindow.kRegular", QStringLiteral("regular"));
    if (checkType == QLatin1String("secure"))
        return Loc::text("ProxyErrorWindow.kSecure", QStringLiteral("secure"));
    return checkType;
}
} // namespace

QString ProxyErrorWindow::LabelText(const QString& checkType)
{
    // The placeholder is filled in after the translation is looked up, so a translated sentence
    // can have %TYPE% wherever its grammar needs it. The colon follows the whole sentence.
    QString text = kErrorConnectingToType() + u':';
    return text.replace(QStringLiteral("%TYPE%"), checkTypeWord(checkType));
}

ProxyErrorWindow::ProxyErrorWindow(const QString& checkType, const QString& message, QWidget* parent)
    : QDialog(parent)
{
    CreateControls();
    Event_Open();
    lblErrMsg->setText(LabelText(checkType));
    taMsg->setPlainText(message);
}

void ProxyErrorWindow::CreateControls()
{
    setObjectName(QStringLiteral("ProxyErrorWindow"));
    setWindowTitle(kTitle());
    setModal(true);
    setFixedSize(600, 400);
    // A title bar without close, minimise and maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    const QFont font = UIUtility::LayoutFont(QStringLiteral("Segoe UI"), 12);
    setFont(font);

    lblErrMsg = new QLabel(this);
    lblErrMsg->setObjectName(QStringLiteral("lblErrMsg"));
    lblErrMsg->setTextFormat(Qt::PlainText);
    lblErrMsg->setTextInteractionFlags(Qt::NoTextInteraction);
    lblErrMsg->setWordWrap(true);
    lblErrMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblErrMsg->setFont(font);
    lblErrMsg->setGeometry(20, 14, 560, 40);

    btnOk = new QPushButton(Strings::Common::kOk(), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setFont(font);
    btnOk->setGeometry(500, 364, 80, 22);
    // Without the default flags, pressing Return elsewhere in the dialog does not close it before
    // the text has been read.
    btnOk->setAutoDefault(false);
    btnOk->setDefault(false);

    taMsg = new QPlainTextEdit(this);
    taMsg->setObjectName(QStringLiteral("taMsg"));
    taMsg->setReadOnly(true);
    // setReadOnly chooses its own interaction flags, so selection by keyboard has to be added
    // after it.
    taMsg->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    taMsg->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    taMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    taMsg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    taMsg->setFrameShape(QFrame::StyledPanel);
    taMsg->setFont(font);
    taMsg->setGeometry(20, 62, 560, 288);

    setTabOrder(btnOk, taMsg);

    connect(btnOk, &QPushButton::clicked, this, Guard::wrap("btnOk_Action", [this] { btnOk_Action(); }));
}

void ProxyErrorWindow::Event_Open() { ModWindow::FixPushButtonHeights(this); }

// accept() reaches QDialog::done without passing through reject(), so OK works although reject()
// is empty.
void ProxyErrorWindow::btnOk_Action() { accept(); }

void ProxyErrorWindow::reject() {}
