/*
 * Builds a fixed-size modal dialog, fills its labels from the constructor's arguments and turns a
 * button press into an outcome. The constructor creates the controls before it writes the texts,
 * because the label pointers are null until CreateControls() has run. The download button chooses
 * its path by the type of the parent, looked up through mParentWindow at the moment of the click.
 * Present() keeps the dialog on the stack for a single exec(); a caller that wants the outcome
 * constructs the dialog itself and asks it after exec() has returned.
 */
#include "ui/update/UpdateAvailableWindow.h"

#include "net/IUpdateable.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Loc.h"
#include "platform/gui/UrlOpener.h"
#include "shell/ModWindow.h"
#include "shell/Strings.h"
#include "shell/UIUtility.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace {
// Each takes its values in one pass, so a %1 in a name or date from the update service stays as it is.
QString kUpdateIsAvailableFor()
{
    return Loc::text("UpdateAvailableWindow.kUpdateIsAvailableFor", QStringLiteral("An update is available for %1."));
}
QString kReleased() { return Loc::text("UpdateAvailableWindow.kReleased", QStringLiteral("%1 (released %2)")); }
QString kDownloadWillClose()
{
    return Loc::text("UpdateAvailableWindow.kDownloadWillClose",
                     QStringLiteral("Note: Going to the download page will close %1."));
}
QString kDownloadPageNotOpened()
{
    return Loc::text("UpdateAvailableWindow.kDownloadPageNotOpened",
                     QStringLiteral("The download page could not be opened: %1"));
}
} // namespace

QString UpdateAvailableWindow::kTitle()
{
    return Loc::text("UpdateAvailableWindow.kTitle", QStringLiteral("Update Available"));
}
QString UpdateAvailableWindow::kUpdateIsAvailable()
{
    return Loc::text("UpdateAvailableWindow.kUpdateIsAvailable",
                     QStringLiteral("An update is available for this application."));
}
QString UpdateAvailableWindow::kYourVersion()
{
    return Loc::text("UpdateAvailableWindow.kYourVersion", QStringLiteral("Your version:"));
}
QString UpdateAvailableWindow::kNewVersion()
{
    return Loc::text("UpdateAvailableWindow.kNewVersion", QStringLiteral("New version:"));
}
QString UpdateAvailableWindow::kGoToDownloadPage()
{
    return Loc::text("UpdateAvailableWindow.kGoToDownloadPage", QStringLiteral("Go to download page"));
}
QString UpdateAvailableWindow::kNotRightNow()
{
    return Loc::text("UpdateAvailableWindow.kNotRightNow", QStringLiteral("Not right now"));
}

UpdateAvailableWindow::UpdateAvailableWindow(const QString& appName, const QString& newVersion,
                                             const QString& newVersionDate, const QString& oldVersion,
                                             const QString& updateURL, QWidget* parent)
    : QDialog(parent),
      AppName(appName),
      NewVersion(newVersion),
      NewVersionDate(newVersionDate),
      OldVersion(oldVersion),
      UpdateURL(updateURL),
      mParentWindow(parent)
{
    CreateControls();
    Event_Open();
    // Replaces the general sentence that CreateControls() put in this label.
    txtTitle->setText(kUpdateIsAvailableFor().arg(AppName));
    // Version "2.0" and date "May 1" give "2.0 (released May 1)". With two chained arg() calls, a
    // version text containing %2 would have the date put into it.
    txtNewVersion->setText(kReleased().arg(NewVersion, NewVersionDate));
    txtOldVersion->setText(OldVersion);
    txtNotice->setText(kDownloadWillClose().arg(AppName));
}

void UpdateAvailableWindow::Present(QObject* parent, const QString& appName, const QString& newVersion,
                                    const QString& newVersionDate, const QString& oldVersion,
                                    const QString& updateURL)
{
    // A null parent, or one that is no widget, gives null here; the dialog then has no parent and
    // btnDownload_Action() opens the page itself.
    QWidget* parentWidget = qobject_cast<QWidget*>(parent);
    UpdateAvailableWindow window(appName, newVersion, newVersionDate, oldVersion, updateURL, parentWidget);
    ModWindow::MoveWindowToBeOnParentWindow(&window, parentWidget);
    // Blocks until the dialog closes, and the outcome is gone with the window on return. An
    // IUpdateable parent therefore has to run the dialog itself, since the button then opens
    // nothing.
    window.exec();
}

// Places everything by hand in 464 by 189 pixels with side margins of 20: full-width rows are 424
// wide, and the value column (128 + 316) and btnSkip (314 + 130) both end at 444. Nothing grows
// with its text, so a longer translation has to fit its rectangle.
void UpdateAvailableWindow::CreateControls()
{
    setObjectName(QStringLiteral("UpdateAvailableWindow"));
    setWindowTitle(kTitle());
    setModal(true);
    setFixedSize(464, 189);
    // Replaces the flags QDialog chose; CustomizeWindowHint turns off the default title bar hints,
    // leaving just the title and the close box.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    const QFont font = UIUtility::LayoutFont(Strings::kDefaultFontFace(), 12);
    setFont(font);

    auto label = [this, &font](const char* name, const QString& text, const QRect& place) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1StringView(name));
        // By default QLabel guesses the format, and a version such as "<b>2</b>" would be rendered
        // as markup.
        l->setTextFormat(Qt::PlainText);
        l->setFont(font);
        l->setGeometry(place);
        return l;
    };
    txtTitle = label("txtTitle", kUpdateIsAvailable(), QRect(20, 14, 424, 24));
    txtTitle->setFont(UIUtility::LayoutFont(Strings::kDefaultFontFace(), 15, true));
    StaticText2 = label("StaticText2", kYourVersion(), QRect(20, 52, 100, 20));
    StaticText3 = label("StaticText3", kNewVersion(), QRect(20, 76, 100, 20));
    txtOldVersion = label("txtOldVersion", QString(), QRect(128, 52, 316, 20));
    txtNewVersion = label("txtNewVersion", QString(), QRect(128, 76, 316, 20));

    btnDownload = new QPushButton(kGoToDownloadPage(), this);
    btnDownload->setObjectName(QStringLiteral("btnDownload"));
    btnDownload->setFont(font);
    btnDownload->setGeometry(20, 152, 170, 22);
    btnDownload->setDefault(true);

    btnSkip = new QPushButton(kNotRightNow(), this);
    btnSkip->setObjectName(QStringLiteral("btnSkip"));
    btnSkip->setFont(font);
    btnSkip->setGeometry(314, 152, 130, 22);
    // Keeps focus on this button from taking the default role away from btnDownload: Enter still
    // means download, while Space presses the focused button.
    btnSkip->setAutoDefault(false);

    txtNotice = label("txtNotice", QString(), QRect(20, 106, 424, 36));
    txtNotice->setWordWrap(true);
    txtNotice->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    setTabOrder(btnDownload, btnSkip);

    connect(btnDownload, &QPushButton::clicked, this,
            Guard::wrap("btnDownload_Action", [this] { btnDownload_Action(); }));
    connect(btnSkip, &QPushButton::clicked, this, Guard::wrap("btnSkip_Action", [this] { btnSkip_Action(); }));
}

// Called from the constructor and not by a show event, so it runs once, before the window is
// visible.
void UpdateAvailableWindow::Event_Open() { ModWindow::FixPushButtonHeights(this); }

void UpdateAvailableWindow::btnDownload_Action()
{
    // Casts across from the widget to the interface. A null pointer, from no parent or one already
    // destroyed, gives null too and takes the path below.
    if (dynamic_cast<IUpdateable*>(mParentWindow.data())) {
        // The parent opens the page and quits; this dialog opens nothing.
        mShouldQuit = true;
        mURLToShow = UpdateURL;
        // Ends exec(), so both outcome fields have to be set before it.
        accept();
        return;
    }
    // mShouldQuit stays false on this path, whether or not the page opens.
    if (!UrlOpener::OpenURL(QUrl(UpdateURL)))
        Dialogs::inform(this, QString(), kDownloadPageNotOpened().arg(UpdateURL));
}

// Escape and the close box come here too.
void UpdateAvailableWindow::btnSkip_Action() { reject(); }
