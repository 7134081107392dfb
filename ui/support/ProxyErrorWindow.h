#pragma once
// Shows what one connection check of the proxy test got back instead of a good answer: a label naming the check
// ("regular" or "secure") and, below it, the recorded text (an error description or the page the proxy or server
// returned) in a read-only area the user can select and copy from. The text is outside text, so it is always
// shown as plain text, never interpreted as markup.
//
// Usage (the opener places it and shows it modally; OK is the only way out):
//     ProxyErrorWindow window(QStringLiteral("secure"), recordedText, this);
//     ModWindow::MoveWindowToBeOnParentWindow(&window, this);
//     window.exec();
#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class ProxyErrorWindow : public QDialog {
    Q_OBJECT
public:
    ProxyErrorWindow(const QString& checkType, const QString& message, QWidget* parent = nullptr);

    // "There was an error connecting to the %TYPE% site.  Below is what was returned to Skelda"
    static QString kErrorConnectingToType();
    // The label's text for a check type: the constant, a colon, every %TYPE% replaced by the type.
    static QString LabelText(const QString& checkType);

    QLabel* lblErrMsg = nullptr;
    QPushButton* btnOk = nullptr;
    QPlainTextEdit* taMsg = nullptr;

    // Escape and the window manager's close request go through here: they are ignored, as the window has no
    // close box and no cancel button. OK closes it.
    void reject() override;

private:
    static QString kTitle();

    void CreateControls();
    void btnOk_Action();
    void Event_Open();
};
