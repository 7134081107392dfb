// Set files: exporting the shown set to a custom standards set file and importing such a file, from the Import
// button, from the desktop's open-document request and from a file dropped on the window. A file whose set the
// window would not list is refused in the file error dialog; standards the import placed at the top level of the
// set are named once the set is shown.
#include "ui/main/TessalineWindow.h"

#include "base/Exceptions.h"
#include "platform/Dialogs.h"
#include "platform/Loc.h"
#include "platform/RuntimeException.h"
#include "platform/SpecialFolders.h"
#include "prefs/XMLPreferences.h"
#include "shell/FileExceptionHandler.h"
#include "shell/ImportNotes.h"
#include "shell/SetOverwriteQuestion.h"
#include "shell/StoreAction.h"
#include "shell/VisibleText.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Xml.h"
#include "standards/SetFile.h"
#include "standards/StandardsFileTypes.h"
#include "ui/main/BusyCursor.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {

// The kind of file the file error messages name.
QString kCustomStandardsSet()
{
    return Loc::text("TessalineWindow.kCustomStandardsSet", QStringLiteral("custom standards set"));
}
// The longest file name, in bytes, that Linux file systems take.
constexpr qsizetype kMaxFileNameBytes = 255;

QString fileTypeFilter() { return StandardsFileTypes::KorvathCustomStandardsSet().NameFilter(); }

// The next export or import chooser opens where the user last saved or picked a set file.
void rememberFolderOf(XMLPreferences* prefs, const QString& path)
{
    if (prefs)
        prefs->SetString(QStringLiteral("LastSavedFolder"), QFileInfo(path).absolutePath());
}

QString kSetNotReadable()
{
    return Loc::text("TessalineWindow.kSetNotReadable",
                     QStringLiteral("The standards set could not be read from the database, so nothing was written."));
}

QString kNothingWritten()
{
    return Loc::text("TessalineWindow.kNothingWritten", QStringLiteral("Nothing was written to \"%FILE%\"."));
}

QString kSetFileEmpty()
{
    return Loc::text("TessalineWindow.kSetFileEmpty", QStringLiteral("\"%FILE%\" cannot be read: the file is empty."));
}

QString kImportRefused()
{
    return Loc::text("TessalineWindow.kImportRefused",
                     QStringLiteral("The standards database did not accept the set in \"%FILE%\", so nothing of it was "
                                    "stored and the set that was there is unchanged.  %REASON%"));
}

QString kStandardIdInUse()
{
    return Loc::text("TessalineWindow.kStandardIdInUse",
                     QStringLiteral("A standard in the file has the same ID as a standard that is already stored, "
                                    "perhaps in another set."));
}

QString kDatabaseSaid()
{
    return Loc::text("TessalineWindow.kDatabaseSaid", QStringLiteral("The database reported: %MESSAGE%"));
}

// Sets mForceRefresh for the length of a scope, however the scope is left.
class ForceRefresh {
public:
    explicit ForceRefresh(bool& flag) : mFlag(flag) { mFlag = true; }
    ~ForceRefresh() { mFlag = false; }
    ForceRefresh(const ForceRefresh&) = delete;
    ForceRefresh& operator=(const ForceRefresh&) = delete;

private:
    bool& mFlag;
};

// The characters that set or turn the direction of the text around them (Unicode's Bidi_Control): in a file name
// they make the name shown read otherwise than the name the file has ("Math\u202Eslx.exe" shows as
// "Mathexe.xls").
bool isDirectionControl(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString TessalineWindow::SuggestedExportFileName(const QString& setName)
{
    // The name comes from the database, which other programs and imported files also fill: nothing in it may
    // name another folder, hide the file, upset the file chooser or make the name read otherwise than it is.
    QString name;
    name.reserve(setName.size());
    for (const QChar c : setName) {
        const bool unsafe = c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20
                            || c.unicode() == 0x7F || c.category() == QChar::Other_Control;
        if (unsafe)
            name.append(QLatin1Char('_'));
        else if (isDirectionControl(c.unicode()))
            continue;
        else
            // Line and paragraph separators, no-break and other wide spaces: a line shows them all as a space.
            name.append(c.isSpace() ? QLatin1Char(' ') : c);
    }
    name = name.trimmed();
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == QLatin1Char('.'))
        ++dots;
    name.remove(0, dots);
    if (name.trimmed().isEmpty())
        name = kStandardsSet();
    // A file name may have 255 bytes; a longer one would leave the chooser unable to save. Shorten the name to
    // whole characters as a user sees them (never half a flag or a letter without its accent), and keep the
    // extension.
    const QString extension = StandardsFileTypes::KorvathCustomStandardsSet().Extension;
    const qsizetype room = kMaxFileNameBytes - extension.toUtf8().size();
    qsizetype fits = 0; // UTF-16 units whose UTF-8 form fits the room
    for (qsizetype bytes = 0; fits < name.size();) {
        const bool pair =
            name.at(fits).isHighSurrogate() && fits + 1 < name.size() && name.at(fits + 1).isLowSurrogate();
        const char16_t unit = name.at(fits).unicode();
        bytes += pair ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        if (bytes > room)
            break;
        fits += pair ? 2 : 1;
    }
    // A single character longer than the room is cut rather than lost.
    if (fits < name.size()) {
        const qsizetype whole = VisibleText::BoundaryAtOrBefore(name, fits);
        name.truncate(whole > 0 ? whole : fits);
    }
    return name + extension;
}

QString TessalineWindow::ImportRefusedText(const QString& path, const QString& failure)
{
    // A repeated standard ID is the refusal an imported file can cause; say it in the user's words.
    QString reason;
    if (failure.contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive)
        && failure.contains(QLatin1String("Standards."), Qt::CaseInsensitive))
        reason = kStandardIdInUse();
    else if (!failure.isEmpty())
        reason = kDatabaseSaid().replace(QLatin1String("%MESSAGE%"), failure);
    return kImportRefused().replace(QLatin1String("%FILE%"), path).replace(QLatin1String("%REASON%"), reason).trimmed();
}

QString TessalineWindow::GetInitialDirectoryForSavingAndLoading() const
{
    const QString stored = mPrefs ? mPrefs->GetString(QStringLiteral("LastSavedFolder"), QString()) : QString();
    if (!stored.isEmpty()) {
        const QFileInfo folder(stored);
        if (folder.isAbsolute() && folder.isDir())
            return folder.absoluteFilePath();
    }
    const QString documents = SpecialFolders::documents();
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return SpecialFolders::desktop();
}

void TessalineWindow::ExportCurrentSet()
{
    StoreAction action(this, mStandardsDB);
    QString path;
    try {
        // The file is named after the set: a name that could not be read is not replaced by a made-up one, and a
        // set that another program deleted is not offered for saving.
        const std::optional<QString> setName = ShownSetName(action);
        if (!setName)
            return;
        Dialogs::FileRequest request;
        request.mode = Dialogs::FileMode::Save;
        request.folder = GetInitialDirectoryForSavingAndLoading();
        request.title = kExportStandardsSet();
        request.nameFilters = QStringList{fileTypeFilter()};
        request.suggestedName = SuggestedExportFileName(*setName);
        // Without its extension the file would be hidden from the import chooser and refused as a drop.
        request.defaultSuffix = StandardsFileTypes::KorvathCustomStandardsSet().Extension.mid(1);
        path = Dialogs::chooseFile(nullptr, request);
        if (path.isEmpty())
            return;

        // The document goes into the file as the set's rows are read; the file takes the place of the chosen one
        // only once all of it is written. A set that could not be read whole writes nothing.
        ModStandardsDb::ExportOutcome outcome;
        {
            const BusyCursor busy;
            SetFile::Writer file(path);
            outcome = ModStandardsDb::ExportCustomSet(mSelectedSet, [&file](QByteArrayView utf8) { file.Write(utf8); });
            if (outcome == ModStandardsDb::ExportOutcome::Written)
                file.Commit();
        }
        if (outcome == ModStandardsDb::ExportOutcome::ReadFailed && action.Busy()) {
            action.Tell(kTitle(), kSetNotReadable());
            return;
        }
        // Read without a failure and still no set: another program deleted it while the file was chosen.
        if (outcome == ModStandardsDb::ExportOutcome::NoSet) {
            ShowSetGone(action, kNothingWritten().replace(QLatin1String("%FILE%"), path));
            return;
        }
        if (outcome == ModStandardsDb::ExportOutcome::ReadFailed)
            throw IOException(kSetNotReadable());
        rememberFolderOf(mPrefs.get(), path);
    } catch (const RuntimeException& e) {
        ModFS::FileExceptionHandler handler(this, path);
        handler.FileDescription = kCustomStandardsSet();
        handler.HandleSaveException(&e);
    }
}

void TessalineWindow::ImportSetButtonHandler() { ImportSet(QString()); }

void TessalineWindow::OpenFile(const QString& path)
{
    if (!path.isEmpty())
        ImportSet(path);
}

void TessalineWindow::Event_DropObject(const QString& path)
{
    if (!path.isEmpty())
        ImportSet(path);
}

void TessalineWindow::ImportSet(const QString& file)
{
    StoreAction action(this, mStandardsDB);
    QString path = file;
    try {
        if (path.isEmpty()) {
            Dialogs::FileRequest request;
            request.mode = Dialogs::FileMode::Open;
            request.nameFilters = QStringList{fileTypeFilter()};
            request.folder = GetInitialDirectoryForSavingAndLoading();
            request.title = kSelectFileToImport();
            path = Dialogs::chooseFile(nullptr, request);
            if (path.isEmpty())
                return;
            rememberFolderOf(mPrefs.get(), path);
        }

        // The file is unpacked as it is read, never held whole.
        SetFile::Reader file(path);
        QByteArray firstPiece = file.ReadPiece();
        if (firstPiece.isEmpty())
            throw UnsupportedFormatException(kSetFileEmpty().replace(QLatin1String("%FILE%"), path));
        const auto xml = [&] { return firstPiece.isEmpty() ? file.ReadPiece() : std::exchange(firstPiece, {}); };
        // One reading of the file: the store asks about the set it found before it writes anything, so a file
        // that turns out damaged further on (also a damaged or cut-off stream) is asked about first, and then
        // reported with nothing stored.
        bool unreadable = false;
        const auto confirmOverwrite = [this, &unreadable](const QString& setId) {
            return SetOverwriteQuestion::Confirm(this, setId, &unreadable);
        };
        QString setId;
        QString failure;
        ModStandardsDb::ImportRepairs repairs;
        switch (ModStandardsDb::LoadStandardsFromXml(xml, confirmOverwrite, setId, &failure, &repairs)) {
        case ModStandardsDb::LoadOutcome::SetIdNotKept:
            throw FileHandlingException(ImportNotes::SetIdNotKept(path, setId));
        case ModStandardsDb::LoadOutcome::Declined:
            if (unreadable)
                action.Tell(kTitle(), SetOverwriteQuestion::kStoredSetNotChecked());
            return;
        case ModStandardsDb::LoadOutcome::Failed:
            // Not the file's fault: another program held the database, replaced it, or put something beside it.
            if (action.Busy() || action.Replaced() || action.Refused()) {
                action.Tell(kTitle(), ImportRefusedText(path, failure));
                return;
            }
            throw FileHandlingException(ImportRefusedText(path, failure));
        case ModStandardsDb::LoadOutcome::Stored:
            break;
        }
        {
            const ForceRefresh refresh(mForceRefresh);
            InitializeSets(setId);
        }
        // Told over the stored set, now shown.
        ImportNotes::TellPlacedAtTopLevel(this, kTitle(), path, repairs);
    } catch (const RuntimeException& e) {
        ModFS::FileExceptionHandler handler(this, path);
        handler.FileDescription = kCustomStandardsSet();
        handler.HandleLoadException(&e);
    }
}
