#pragma once
// The dialog seam: every modal message, question and file chooser of the program goes through here.
// Production installs the widget form (platform/gui); tests install a RecordingDialogs and queue answers,
// so no test ever blocks on a modal box.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QObject;

namespace Dialogs {

enum class Icon { None, Information, Caution, Stop, Question };

// The confirming button's caption when the caller names none: "OK" in the user's language ("Common.kOk", the
// shared caption Strings::Common::kOk() reads too).
QString okCaption();

// Which button closed a message box.
enum class Choice { Action, Cancel, Alternate };

// Where a message box appears: inside its window (as a sheet would) or application-modal.
struct MessageBox {
    QString title;
    QString message;          // main text, always shown as plain text
    QString explanation;      // secondary text, plain text
    Icon icon = Icon::Information;
    QString actionCaption = okCaption();
    QString cancelCaption;    // empty: no cancel button
    QString alternateCaption; // empty: no alternate button
    Choice defaultChoice = Choice::Action;
    Choice escapeChoice = Choice::Cancel;
};

enum class FileMode { Open, Save };

struct FileRequest {
    FileMode mode = FileMode::Open;
    QString title;
    QString folder;        // starting folder
    QString suggestedName; // save only
    QStringList nameFilters; // "Custom Standards Set (*.kvcs)"
    QString defaultSuffix;   // save: added to a typed name without an extension ("kvcs")
};

// One shown dialog, as recorded by RecordingDialogs.
struct Shown {
    enum Kind { Message, File } kind = Message;
    const QObject* parent = nullptr;
    MessageBox message;
    FileRequest file;
};

class Provider {
public:
    virtual ~Provider() = default;
    virtual Choice showMessage(QObject* parent, const MessageBox& box) = 0;
    // Returns the chosen absolute path, or an empty string when cancelled.
    virtual QString chooseFile(QObject* parent, const FileRequest& request) = 0;
};

// Installs the provider used from now on (takes ownership). Passing nullptr restores the default,
// which shows nothing, writes the text to the debug output and answers with the default choice.
void install(std::unique_ptr<Provider> provider);
Provider& provider();

// Convenience forwards to the installed provider.
Choice showMessage(QObject* parent, const MessageBox& box);
QString chooseFile(QObject* parent, const FileRequest& request);
// A plain message with one OK button.
void inform(QObject* parent, const QString& title, const QString& message, const QString& explanation = {},
            Icon icon = Icon::Information);

// Test form: answers come from a queue, every dialog is recorded. With an empty queue a message box is answered
// with its default choice and a file chooser with "" (cancel).
class RecordingDialogs : public Provider {
public:
    Choice showMessage(QObject* parent, const MessageBox& box) override;
    QString chooseFile(QObject* parent, const FileRequest& request) override;

    void setNextAnswer(Choice choice);
    void setNextFile(const QString& path);

    QList<Shown> shown;
    QList<Choice> choices;
    QStringList files;
    // Called as each message box is shown (recorded already), before it is answered: what the program shows
    // behind it can be read here.
    std::function<void(const Shown&)> onMessage;
};

// Installs a RecordingDialogs for the lifetime of this object and restores the default afterwards.
class ScopedRecordingDialogs {
public:
    ScopedRecordingDialogs();
    ~ScopedRecordingDialogs();
    RecordingDialogs* operator->() { return mRecorder; }
    RecordingDialogs& operator*() { return *mRecorder; }
private:
    RecordingDialogs* mRecorder;
};

} // namespace Dialogs
