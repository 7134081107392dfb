/*
 * Routes message boxes and file choosers to one replaceable provider. The free showMessage and
 * chooseFile forward to the current provider; inform fills a box, takes the same path and drops
 * the answer. Installing destroys the previous provider, so a reference from provider() holds only
 * until the next install. No lock guards the slot, so an install must not overlap other uses.
 */
#include "platform/Dialogs.h"

#include "platform/Loc.h"

#include <QDebug>

namespace Dialogs {

QString okCaption() { return Loc::text("Common.kOk", QStringLiteral("OK")); }
namespace {

// With nothing installed (a tool, or a test that forgot) nothing blocks: the text goes to the debug output
// and the box answers its default.
class SilentDialogs : public Provider {
public:
    Choice showMessage(QObject*, const MessageBox& box) override
    {
        qWarning().noquote() << "dialog:" << box.title << "-" << box.message << box.explanation;
        return box.defaultChoice;
    }
    QString chooseFile(QObject*, const FileRequest&) override { return {}; }
};

std::unique_ptr<Provider>& current()
{
    static std::unique_ptr<Provider> p = std::make_unique<SilentDialogs>();
    return p;
}

} // namespace

void install(std::unique_ptr<Provider> provider)
{
    current() = provider ? std::move(provider) : std::make_unique<SilentDialogs>();
}

Provider& provider() { return *current(); }

Choice showMessage(QObject* parent, const MessageBox& box) { return provider().showMessage(parent, box); }

QString chooseFile(QObject* parent, const FileRequest& request) { return provider().chooseFile(parent, request); }

void inform(QObject* parent, const QString& title, const QString& message, const QString& explanation, Icon icon)
{
    MessageBox box;
    box.title = title;
    box.message = message;
    box.explanation = explanation;
    box.icon = icon;
    showMessage(parent, box);
}

Choice RecordingDialogs::showMessage(QObject* parent, const MessageBox& box)
{
    Shown s;
    s.kind = Shown::Message;
    s.parent = parent;
    s.message = box;
    shown.append(s);
    // The callback gets the local copy, so its reference stays valid even if it shows another
    // dialog and the list grows. It can still queue the answer, since choices is read afterwards.
    if (onMessage)
        onMessage(s);
    // Answers leave in the order queued: after Cancel and Action, the first box gets Cancel, the
    // second Action and a third its own default.
    return choices.isEmpty() ? box.defaultChoice : choices.takeFirst();
}

QString RecordingDialogs::chooseFile(QObject* parent, const FileRequest& request)
{
    Shown s;
    s.kind = Shown::File;
    s.parent = parent;
    s.file = request;
    shown.append(s);
    return files.isEmpty() ? QString() : files.takeFirst();
}

void RecordingDialogs::setNextAnswer(Choice choice) { choices.append(choice); }
void RecordingDialogs::setNextFile(const QString& path) { files.append(path); }

ScopedRecordingDialogs::ScopedRecordingDialogs()
{
    auto recorder = std::make_unique<RecordingDialogs>();
    // install takes ownership, so this pointer is valid only while the recorder stays installed.
    mRecorder = recorder.get();
    install(std::move(recorder));
}

ScopedRecordingDialogs::~ScopedRecordingDialogs() { install(nullptr); }

} // namespace Dialogs
