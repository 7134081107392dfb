#pragma once
// The widget form of the dialog seam: real QMessageBox and QFileDialog. Installed by the application at start-up;
// tests install Dialogs::RecordingDialogs instead.
#include "platform/Dialogs.h"

#include <memory>

class QFileDialog;
class QMessageBox;
class QObject;
class QWidget;

namespace GuiDialogs {

class WidgetDialogs : public Dialogs::Provider {
public:
    Dialogs::Choice showMessage(QObject* parent, const Dialogs::MessageBox& box) override;
    QString chooseFile(QObject* parent, const Dialogs::FileRequest& request) override;
};

// Makes WidgetDialogs the seam's provider.
void install();

// The window a box belongs to: the window of parent when it is a widget, else none (application-modal).
QWidget* ownerWindow(QObject* parent);

// The boxes as showMessage and chooseFile show them, built but not shown. Window-modal over the owner window
// when there is one (a sheet where the platform has them), application-modal otherwise.
std::unique_ptr<QMessageBox> makeMessageBox(QObject* parent, const Dialogs::MessageBox& box);
std::unique_ptr<QFileDialog> makeFileDialog(QObject* parent, const Dialogs::FileRequest& request);
// Which choice a closed box stands for (its escape choice when closed without a button).
Dialogs::Choice choiceOf(const QMessageBox& box, const Dialogs::MessageBox& request);

}
