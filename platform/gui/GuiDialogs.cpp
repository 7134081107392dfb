/*
 * Turns dialog requests into Qt widgets, shows them and turns the outcome back into a choice or a
 * path. WidgetDialogs passes each request through onGuiThread to the application's thread, where a
 * make function builds the dialog and exec() blocks until it closes. Each button carries its
 * Choice as a property, set when the box is built and read back by choiceOf, so captions and roles
 * play no part in the answer.
 */
#include "platform/gui/GuiDialogs.h"

#include "platform/Guard.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace GuiDialogs {
namespace {

const char* const kChoiceProperty = "tessalineChoice";

QMessageBox::Icon iconOf(Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Icon::None: return QMessageBox::NoIcon;
    case Dialogs::Icon::Information: return QMessageBox::Information;
    case Dialogs::Icon::Caution: return QMessageBox::Warning;
    case Dialogs::Icon::Stop: return QMessageBox::Critical;
    case Dialogs::Icon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Null when no button was added for the choice, as happens when its caption was empty.
QPushButton* buttonFor(const QMessageBox& box, Dialogs::Choice choice)
{
    for (QAbstractButton* b : box.buttons())
        if (b->property(kChoiceProperty).toInt() == int(choice))
            return qobject_cast<QPushButton*>(b);
    return nullptr;
}

void setModality(QWidget* dialog, QWidget* owner)
{
    dialog->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
}

// Widgets belong to the event loop's thread: a worker's request is passed there and the worker waits for the
// answer.
template <class F> auto onGuiThread(F show)
{
    // On the application's own thread show() must run directly: a blocking queued call to the
    // current thread would deadlock.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return show();
    // The lambda below writes here by reference, which holds because the blocking call keeps this
    // frame alive until it has run.
    decltype(show()) answer{};
    // Run by the event loop, so guarded: a failure leaves the worker the default answer (cancel, no file).
    QMetaObject::invokeMethod(
        app, [&] { Guard::run("Dialogs::onGuiThread", [&] { answer = show(); }); }, Qt::BlockingQueuedConnection);
    return answer;
}

} // namespace

QWidget* ownerWindow(QObject* parent)
{
    // A null parent passes through the cast as null and so gives no owner.
    auto* widget = qobject_cast<QWidget*>(parent);
    return widget ? widget->window() : nullptr;
}

std::unique_ptr<QMessageBox> makeMessageBox(QObject* parent, const Dialogs::MessageBox& request)
{
    QWidget* owner = ownerWindow(parent);
    // The owner must outlive the box: as Qt parent it would delete the box too, while the
    // unique_ptr still holds it.
    auto box = std::make_unique<QMessageBox>(owner);
    box->setWindowTitle(request.title);
    box->setIcon(iconOf(request.icon));
    // Messages carry outside text (file names, service replies): never interpreted as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(request.message);
    if (!request.explanation.isEmpty()) {
        box->setInformativeText(request.explanation);
        // QMessageBox guesses the informative text's format; it has no setter of its own.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }

    // An empty caption means no button, so Cancel and Alternate are optional; Action falls back to
    // the OK caption.
    const auto add = [&](const QString& caption, QMessageBox::ButtonRole role, Dialogs::Choice choice) {
        if (caption.isEmpty())
            return;
        QPushButton* button = box->addButton(caption, role);
        button->setProperty(kChoiceProperty, int(choice));
    };
    add(request.actionCaption.isEmpty() ? Dialogs::okCaption() : request.actionCaption, QMessageBox::AcceptRole,
        Dialogs::Choice::Action);
    add(request.cancelCaption, QMessageBox::RejectRole, Dialogs::Choice::Cancel);
    add(request.alternateCaption, QMessageBox::DestructiveRole, Dialogs::Choice::Alternate);

    // Looked up after the buttons are added; a default choice without a button leaves the default
    // to Qt.
    if (QPushButton* def = buttonFor(*box, request.defaultChoice))
        box->setDefaultButton(def);
    // Escape closes with the asked-for button; a box whose only button is OK closes with it.
    QPushButton* escape = buttonFor(*box, request.escapeChoice);
    // With several buttons and no match, escape stays null and Qt's own detection of an escape
    // button applies.
    if (!escape && box->buttons().size() == 1)
        escape = buttonFor(*box, Dialogs::Choice::Action);
    if (escape)
        box->setEscapeButton(escape);

    setModality(box.get(), owner);
    return box;
}

Dialogs::Choice choiceOf(const QMessageBox& box, const Dialogs::MessageBox& request)
{
    const QAbstractButton* clicked = box.clickedButton();
    // Escape counts as a click on the escape button, so null remains for a box closed when it had
    // none.
    if (!clicked)
        return request.escapeChoice;
    return Dialogs::Choice(clicked->property(kChoiceProperty).toInt());
}

std::unique_ptr<QFileDialog> makeFileDialog(QObject* parent, const Dialogs::FileRequest& request)
{
    QWidget* owner = ownerWindow(parent);
    auto dialog = std::make_unique<QFileDialog>(owner, request.title, request.folder);
    const bool save = request.mode == Dialogs::FileMode::Save;
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile accepts a name that does not exist yet, which saving needs; ExistingFile accepts one
    // file that is there.
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    // Qt adds the suffix to a typed name that has none.
    if (save && !request.defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(request.defaultSuffix);
    if (save && !request.suggestedName.isEmpty())
        dialog->selectFile(request.suggestedName);
    setModality(dialog.get(), owner);
    return dialog;
}

Dialogs::Choice WidgetDialogs::showMessage(QObject* parent, const Dialogs::MessageBox& request)
{
    // The box is built, run, read and destroyed within this one call, so the widget never leaves
    // the GUI thread.
    return onGuiThread([&] {
        const auto box = makeMessageBox(parent, request);
        box->exec();
        return choiceOf(*box, request);
    });
}

QString WidgetDialogs::chooseFile(QObject* parent, const Dialogs::FileRequest& request)
{
    return onGuiThread([&] {
        const auto dialog = makeFileDialog(parent, request);
        // An empty string means no file was chosen, the same value onGuiThread leaves after a
        // failure.
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return QString();
        return dialog->selectedFiles().first();
    });
}

void install() { Dialogs::install(std::make_unique<WidgetDialogs>()); }

} // namespace GuiDialogs
