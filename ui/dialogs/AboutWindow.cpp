#include "ui/dialogs/AboutWindow.h"

#include "platform/AppInfo.h"
#include "platform/Loc.h"
#include "shell/UIUtility.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>

namespace {
constexpr int kWidth = 422;
constexpr int kHeight = 130;
} // namespace

QString AboutWindow::kMakersNotice()
{
    return Loc::text("AboutWindow.kMakersNotice", QStringLiteral("\u00A9 Korvath. All rights reserved."));
}

AboutWindow::AboutWindow(const QString& logoBase64, const QString& extraText, QWidget* parent) : QDialog(parent)
{
    CreateControls();
    Constructor(logoBase64, extraText);
}

void AboutWindow::CreateControls()
{
    setObjectName(QStringLiteral("AboutWindow"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(kWidth, kHeight);

    Canvas1 = new QLabel(this);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    Canvas1->setGeometry(20, 14, 96, 96);
    Canvas1->setFocusPolicy(Qt::NoFocus);
    Canvas1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    UIUtility::LockEdges(Canvas1, Qt::LeftEdge | Qt::TopEdge, this);

    txtAboutTxt = new QLabel(this);
    txtAboutTxt->setObjectName(QStringLiteral("txtAboutTxt"));
    txtAboutTxt->setTextFormat(Qt::PlainText);
    txtAboutTxt->setTextInteractionFlags(Qt::NoTextInteraction);
    txtAboutTxt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    txtAboutTxt->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    txtAboutTxt->setGeometry(128, 14, 274, 96);
    UIUtility::LockEdges(txtAboutTxt, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge, this);
}

void AboutWindow::Constructor(const QString& logoBase64, const QString& extraText)
{
    if (!logoBase64.isEmpty()) {
        // A logo that is not a PNG image leaves the canvas blank.
        QPixmap logo;
        if (logo.loadFromData(QByteArray::fromBase64(logoBase64.toLatin1()), "PNG"))
            Canvas1->setPixmap(logo);
    }

    // The title is the same in every language.
    setWindowTitle(QStringLiteral("About Tessaline"));

    // Qt breaks label lines at LF; a CR would show as a stray mark.
    QString text = QStringLiteral("Tessaline ") + AppInfo::longVersion() + QStringLiteral("\n\n") + kMakersNotice();
    if (!extraText.isEmpty()) {
        // Wide enough for the extra text on one line, and one line and a gap higher.
        const int needed = QFontMetrics(txtAboutTxt->font()).horizontalAdvance(extraText);
        const int wider = qMax(0, needed - txtAboutTxt->width());
        setFixedSize(width() + wider, height() + 30);
        text += QStringLiteral("\n\n") + extraText;
    }
    txtAboutTxt->setText(text);
}
