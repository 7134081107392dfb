#pragma once
// The "File Error" dialog for a failure while a file was loaded or saved: a message chosen by the kind of the
// exception, worded with the kind of file and where it is, and the exception's own message as the explanation.
#include <QPointer>
#include <QString>
#include <QWidget>

class RuntimeException;

namespace ModFS {

class FileExceptionHandler {
public:
    // Either may be absent: no window gives an application-modal dialog, no file "the specified location".
    explicit FileExceptionHandler(QWidget* window = nullptr, const QString& file = {});

    // The kind of file the messages name; "file" (in the user's language) until the caller says more.
    QString FileDescription;

    QWidget* Window() const { return mWindow; }

    // Show the dialog and return once it is dismissed; nothing for no exception.
    void HandleLoadException(const RuntimeException* exception);
    void HandleSaveException(const RuntimeException* exception);

    static QString kCorruptionError();
    static QString kLoadingError();
    static QString kSavingError();
    static QString kThisWasSpecificError();
    // Added to the explanation when neither text names the file.
    static QString kTheFileWas();

    // The texts the dialog shows, exposed so callers and tests can read them.
    QString CorruptionErrorString() const;
    QString LoadingErrorString() const;
    QString SavingErrorString() const;
    QString UnsupportedFormString() const;

private:
    void show(const QString& message, const QString& explanation) const;

    QString mFile;
    QPointer<QWidget> mWindow;
};

} // namespace ModFS
