/*
 * Turns an exception caught during a load or a save into one dialog. The two Handle methods test
 * the exception's dynamic type, choose a template text, fill its placeholders and hand message and
 * explanation to show(), which names the file if neither does. The templates are looked up again
 * at each call, and nothing is returned to the caller.
 */
#include "shell/FileExceptionHandler.h"

#include "shell/Strings.h"
#include "platform/Dialogs.h"
#include "platform/Loc.h"
#include "base/Exceptions.h"
#include "base/ModFS.h"

#include <QFileInfo>

namespace ModFS {

namespace {
QString kFile() { return Loc::text("FileExceptionHandler.kFile", QStringLiteral("file")); }
QString kSpecifiedLocation()
{
    return Loc::text("FileExceptionHandler.kSpecifiedLocation", QStringLiteral("the specified location"));
}
} // namespace

// FileDescription gets its default text once, here, and callers may overwrite it before handling
// an exception. The path is kept as given and made absolute later, when a text is built.
FileExceptionHandler::FileExceptionHandler(QWidget* window, const QString& file)
    : FileDescription(kFile()), mFile(file), mWindow(window)
{
}

QString FileExceptionHandler::kCorruptionError()
{
    return Loc::text("FileExceptionHandler.kCorruptionError",
                     QStringLiteral("There was a problem loading your %FILEDESCRIPTION%.  It may have been corrupted."));
}

QString FileExceptionHandler::kLoadingError()
{
    return Loc::text("FileExceptionHandler.kLoadingError",
                     QStringLiteral("There was an error loading your %FILEDESCRIPTION%."));
}

QString FileExceptionHandler::kSavingError()
{
    return Loc::text("FileExceptionHandler.kSavingError",
                     QStringLiteral("There was an error saving your %FILEDESCRIPTION% to %FILELOCATION%."));
}

QString FileExceptionHandler::kThisWasSpecificError()
{
    return Loc::text("FileExceptionHandler.kThisWasSpecificError", QStringLiteral("This was the specific error"));
}

QString FileExceptionHandler::CorruptionErrorString() const
{
    return kCorruptionError().replace(QLatin1String("%FILEDESCRIPTION%"), FileDescription);
}

QString FileExceptionHandler::LoadingErrorString() const
{
    return kLoadingError().replace(QLatin1String("%FILEDESCRIPTION%"), FileDescription);
}

// A relative path is resolved against the current directory at the time of the call: "set.xml"
// with /home/data current becomes '/home/data/set.xml'. The location is filled in last, so a path
// that contains %FILEDESCRIPTION% is left as it is.
QString FileExceptionHandler::SavingErrorString() const
{
    const QString location = mFile.isEmpty()
                                 ? kSpecifiedLocation()
                                 : QLatin1Char('\'') + QFileInfo(mFile).absoluteFilePath() + QLatin1Char('\'');
    return kSavingError()
        .replace(QLatin1String("%FILEDESCRIPTION%"), FileDescription)
        .replace(QLatin1String("%FILELOCATION%"), location);
}

QString FileExceptionHandler::UnsupportedFormString() const
{
    return Strings::Errors::kUnsupportedFormsError().replace(QLatin1String("%APPNAME%"), QStringLiteral("Tessaline"));
}

void FileExceptionHandler::HandleLoadException(const RuntimeException* exception)
{
    if (!exception)
        return;
    const QString message = exception->Message();
    // The first matching type wins, so a type derived from another one tested here has to come
    // before it. XmlReaderException is the one case worded as corruption, with its message
    // labelled as the specific error; a type not listed gets the general loading text.
    if (dynamic_cast<const IOException*>(exception))
        show(GenerateExceptionMessage(*exception, LoadingErrorString()), message);
    else if (dynamic_cast<const FormNotSupportedException*>(exception))
        show(UnsupportedFormString(), message);
    else if (dynamic_cast<const FileHandlingException*>(exception))
        show(LoadingErrorString(), message);
    else if (dynamic_cast<const XmlReaderException*>(exception))
        show(CorruptionErrorString(), kThisWasSpecificError() + QStringLiteral(": ") + message);
    else
        show(LoadingErrorString(), message);
}

// Saving has two outcomes: an IOException gets the text GenerateExceptionMessage makes from the
// saving text, anything else the saving text itself. Both carry the exception's own message as
// explanation.
void FileExceptionHandler::HandleSaveException(const RuntimeException* exception)
{
    if (!exception)
        return;
    if (dynamic_cast<const IOException*>(exception))
        show(GenerateExceptionMessage(*exception, SavingErrorString()), exception->Message());
    else
        show(SavingErrorString(), exception->Message());
}

QString FileExceptionHandler::kTheFileWas()
{
    return Loc::text("FileExceptionHandler.kTheFileWas", QStringLiteral("The file was %FILELOCATION%."));
}

void FileExceptionHandler::show(const QString& message, const QString& explanation) const
{
    Dialogs::MessageBox box;
    box.title = Strings::Errors::kFileError();
    box.message = message;
    box.explanation = explanation;
    // The user must be able to tell which file is meant, also when neither text names it.
    const QString path = mFile.isEmpty() ? QString() : QFileInfo(mFile).absoluteFilePath();
    // The test looks for the absolute path exactly as Qt writes it, so a text that gives just the
    // file's name still gets the extra sentence. With the path /tmp/a.xml, the explanation "Disk
    // full" is followed by a blank line and: The file was "/tmp/a.xml".
    if (!path.isEmpty() && !message.contains(path) && !explanation.contains(path)) {
        const QString named = kTheFileWas().replace(QLatin1String("%FILELOCATION%"),
                                                    QLatin1Char('"') + path + QLatin1Char('"'));
        box.explanation = explanation.isEmpty() ? named : explanation + QStringLiteral("\n\n") + named;
    }
    box.icon = Dialogs::Icon::Caution;
    // mWindow is a QPointer, so a window destroyed since construction arrives here as null and not
    // as a dangling pointer.
    Dialogs::showMessage(mWindow, box);
}

} // namespace ModFS
