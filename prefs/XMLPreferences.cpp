#include "prefs/XMLPreferences.h"

#include "base/ModDebugLog.h"
#include "base/ModDebugTrace.h"
#include "base/ModFS.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Loc.h"
#include "platform/SharedFolderFile.h"
#include "platform/SpecialFolders.h"
#include "xmldict/XMLDictionary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using XMLDictionary::Value;

namespace {

enum KindCodes { kNone = 0, kInteger = 2, kDouble = 5, kDate = 7, kText = 8, kObject = 9, kBoolean = 11, kColour = 16 };

const QString kLineEnd = QStringLiteral("\n");
const QString kFolderName = QStringLiteral("com.TSL");

// A stored value as text (property-list colours and file items are kept as text).
QString asText(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::String: return v.toString();
    case Value::Kind::Integer: return QString::number(v.toInteger());
    case Value::Kind::Double: return XMLDictionary::formatReal(v.toDouble());
    default: return {};
    }
}

// The colour in the last six characters of its text form (RRGGBB).
XMLPreferences::Color colourFromText(const QString& text)
{
    quint32 rgb = 0;
    for (const QChar c : text.right(6)) {
        const int digit = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
        if (digit < 0)
            break;
        rgb = (rgb << 4) | quint32(digit);
    }
    return XMLPreferences::Color{rgb};
}

QString colourText(XMLPreferences::Color c)
{
    return QStringLiteral("&h00") + QStringLiteral("%1").arg(c.rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

// An absolute path resolves when it names an item or a place for one in an existing folder.
QString resolvePath(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return {};
    const QFileInfo info(QDir::cleanPath(path));
    return info.exists() || info.dir().exists() ? info.absoluteFilePath() : QString();
}

// The file's bytes; nothing when it cannot be read now (no permission, no descriptor left, a read error) or holds
// more than a preference file may (XMLDictionary::MaxFileBytes), which says nothing about its content. A link in
// the shared folder (any user can plant one there) and anything but a regular file read as empty bytes, which no
// reader accepts.
std::optional<QByteArray> readPrefFile(const QString& path, bool noFollow, bool* tooLarge)
{
    SharedFolderFile::ClearRefusal();
    const int fd = noFollow ? SharedFolderFile::Open(path, O_RDONLY)
                            : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return noFollow && SharedFolderFile::TakeRefusal() ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
    struct stat st {};
    QFile file;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return QByteArray();
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    const XMLDictionary::FileRead read = XMLDictionary::ReadFileBytes(file, bytes);
    *tooLarge = read == XMLDictionary::FileRead::TooLarge;
    if (read != XMLDictionary::FileRead::Ok)
        return std::nullopt;
    return bytes;
}

// Shows a store's message. Through the event loop when the save runs on another thread: the user is told, the
// saving thread never waits. With no application left to show it (the very end of a run) it goes to the trace log.
void tellUser(const QString& message)
{
    ModDebugLog::DebugMessage(message, 1);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        ModDebugTrace::WriteToDebugTraceLog(message);
        return;
    }
    const auto tell = [message] { Dialogs::inform(nullptr, QString(), message, QString(), Dialogs::Icon::Caution); };
    if (QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, Guard::wrap("XMLPreferences.tell", tell), Qt::QueuedConnection);
    else
        tell();
}

// Tells the user, once per file and run, that changes to a store whose file could not be read are not kept.
void tellChangesNotKept(const QString& file)
{
    static QMutex toldMutex;
    static QSet<QString> told;
    {
        QMutexLocker lock(&toldMutex);
        if (told.contains(file))
            return;
        told.insert(file);
    }
    tellUser(XMLPreferences::kChangesNotKept().replace(QStringLiteral("%FILE%"), file));
}

// Every store of the user shares one folder: a save that cannot be written there is told once in the run.
std::atomic<bool> gNotSavedTold{false};

void tellNotSaved(const QString& file, const QString& systemReason)
{
    if (gNotSavedTold.exchange(true))
        return;
    const QFileInfo info(file);
    const QString reason = info.isDir()
                               ? XMLPreferences::kFolderInTheWay().replace(QStringLiteral("%NAME%"), info.fileName())
                               : systemReason;
    tellUser(XMLPreferences::kNotSaved()
                 .replace(QStringLiteral("%FOLDER%"), QDir::toNativeSeparators(info.absolutePath()))
                 .replace(QStringLiteral("%REASON%"), reason));
}

} // namespace

std::atomic<bool> XMLPreferences::mHasFailed{false};

QString XMLPreferences::kNotSaved()
{
    return Loc::text("XMLPreferences.kNotSaved",
                     QStringLiteral("Your preferences could not be saved in the folder \"%FOLDER%\" (%REASON%).  "
                                    "Tessaline keeps them until it quits and tries again then; unless you can write to "
                                    "that folder by then, they will be lost."));
}

QString XMLPreferences::kFolderInTheWay()
{
    return Loc::text("XMLPreferences.kFolderInTheWay",
                     QStringLiteral("a folder named \"%NAME%\" stands where the file should be"));
}

QString XMLPreferences::kChangesNotKept()
{
    return Loc::text("XMLPreferences.kChangesNotKept",
                     QStringLiteral("The preferences file %FILE% could not be read, so it is left as it is and "
                                    "changes to these preferences will not be kept."));
}

XMLPreferences::XMLPreferences(const QString& name, bool, bool saveOnDestructor, bool allUsers)
    : mAllUsers(allUsers), mPrefName(name), mSaveOnDestructor(saveOnDestructor)
{
    if (mPrefName.isEmpty())
        return;
    locate();
}

XMLPreferences::XMLPreferences(ConstructorZTag, const QString&, bool, bool) {}

XMLPreferences::~XMLPreferences()
{
    bool save;
    {
        QMutexLocker lock(&mMutex);
        save = mSaveOnDestructor && mIsDirty;
    }
    if (!save)
        return;
    try {
        XMLPreferences::Save();
    } catch (...) {
        // A store going away must not take the program with it.
    }
}

void XMLPreferences::locate()
{
    QStringList attempted;
    QString file;
    try {
        const QString base = mAllUsers ? ModFS::GetKVTSharedDocsFolder() : SpecialFolders::userPreferences();
        // A new account may not have its preferences folder (~/.config) yet; the shared one is made by ModFS.
        if (!mAllUsers && !base.isEmpty() && !QFileInfo::exists(base))
            QDir().mkpath(base);
        if (!base.isEmpty()) {
            const QString folder = QDir(base).filePath(kFolderName);
            attempted << folder;
            const QFileInfo info(folder);
            bool ready = info.isDir() && !(mAllUsers && ModFS::IsForeignLink(folder));
            if (!info.exists() && !info.isSymLink()) {
                ready = QDir(base).mkdir(kFolderName);
                if (ready && mAllUsers)
                    ModFS::SetFullPrivelegesForAllUsers(folder);
            }
            if (ready)
                file = QDir(folder).filePath(mPrefName + QStringLiteral(".plist"));
        }
    } catch (const std::exception&) {
        file.clear();
    }

    if (!file.isEmpty()) {
        const auto loaded = XMLDictionary::Dictionary::create();
        bool keepFile = false;
        const QFileInfo info(file);
        if (info.exists() || info.isSymLink()) {
            bool tooLarge = false;
            const std::optional<QByteArray> bytes = readPrefFile(file, mAllUsers, &tooLarge);
            if (!bytes) {
                // Not read (no permission, no descriptor left, too large to read): the file may well be intact,
                // so it is neither deleted nor written over in this run; the store starts empty.
                keepFile = true;
                if (tooLarge)
                    ModDebugTrace::WriteToDebugTraceLog(
                        QStringLiteral("XMLPreferences: %1 not read: it is larger than %2 bytes, the most a "
                                       "preference file may hold")
                            .arg(file)
                            .arg(XMLDictionary::MaxFileBytes()));
            } else if (!XMLDictionary::LoadXMLBytes(loaded, *bytes)) {
                QFile::remove(file); // read and not a preference document: start empty, the next Save writes anew
            }
        }
        QMutexLocker lock(&mMutex);
        prefs = loaded;
        prefFile = file;
        mKeepFile = keepFile;
        return;
    }

    if (mHasFailed.exchange(true))
        return;
    QString message = QStringLiteral("Could not create a folder for preference files.  Attempted to write to: ")
        + kLineEnd + kLineEnd;
    for (const QString& folder : attempted)
        message += QDir(folder).absolutePath() + kLineEnd;
    message += kLineEnd
        + QStringLiteral("You must have read and write permissions on at least one of these directories.  Please "
                         "contact your system administrator to resolve this problem.  The application will not be "
                         "able to save any preferences.");
    showMessage(message);
}

void XMLPreferences::showMessage(const QString& message) const
{
    Dialogs::inform(nullptr, QString(), message, QString(), Dialogs::Icon::None);
}

void XMLPreferences::ErrorInitMsg() const
{
    showMessage(QStringLiteral("Error Creating Preferences File!!!") + kLineEnd + kLineEnd
                + QStringLiteral("You must call InitPrefFile() to initialize the preferences first!"));
}

bool XMLPreferences::NotInitialized() const { return !prefs || prefFile.isEmpty(); }

int XMLPreferences::KindCode(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Nil: return kNone;
    case Value::Kind::Integer: return kInteger;
    case Value::Kind::Double: return kDouble;
    case Value::Kind::Date: return kDate;
    case Value::Kind::String: return kText;
    case Value::Kind::Boolean: return kBoolean;
    case Value::Kind::Color: return kColour;
    default: return kObject;
    }
}

bool XMLPreferences::RightType(const QString& key, int sampleCode, int alsoAccepted, QString* message) const
{
    if (!prefs->hasKey(key))
        return true;
    const int stored = KindCode(prefs->value(key));
    if (stored == sampleCode || stored == alsoAccepted)
        return true;
    *message = QStringLiteral("Preferences Error!") + kLineEnd + kLineEnd
        + QStringLiteral("This Key does not match the assigned Type!") + kLineEnd + QStringLiteral("Key: ") + key;
    return false;
}

template <typename T, typename Read>
T XMLPreferences::get(const QString& key, const T& defaultValue, int sampleCode, Read read, int alsoAccepted) const
{
    QString message;
    {
        QMutexLocker lock(&mMutex);
        if (NotInitialized() || !prefs->hasKey(key))
            return defaultValue;
        if (RightType(key, sampleCode, alsoAccepted, &message))
            return read(prefs->value(key));
    }
    showMessage(message);
    return defaultValue;
}

void XMLPreferences::store(const QString& key, const Value& value, int sampleCode, int alsoAccepted)
{
    QString message;
    {
        QMutexLocker lock(&mMutex);
        if (NotInitialized())
            return;
        if (RightType(key, sampleCode, alsoAccepted, &message)) {
            mIsDirty = true;
            prefs->setValue(key, value);
            return;
        }
    }
    showMessage(message);
}

bool XMLPreferences::GetBoolean(const QString& key, bool defaultValue)
{
    return get(key, defaultValue, kBoolean, [](const Value& v) { return v.toBoolean(); });
}

qint32 XMLPreferences::GetInteger(const QString& key, qint32 defaultValue)
{
    return get(key, defaultValue, kInteger, [](const Value& v) { return v.toInteger(); });
}

double XMLPreferences::GetDouble(const QString& key, double defaultValue)
{
    return get(key, defaultValue, kDouble, [](const Value& v) { return v.toDouble(); });
}

QString XMLPreferences::GetString(const QString& key, const QString& defaultValue)
{
    return get(key, defaultValue, kText, [](const Value& v) { return v.toString(); });
}

QDateTime XMLPreferences::GetDate(const QString& key, const QDateTime& defaultValue)
{
    // "No date" is a date too: a no-date default still returns a stored date, and a stored "no date" (Nil)
    // answers a getter that asks for a date.
    return get(key, defaultValue, kDate, [](const Value& v) { return v.toDate(); }, kNone);
}

XMLPreferences::Color XMLPreferences::GetColor(const QString& key, Color defaultValue)
{
    if (UsePListFormat) {
        QMutexLocker lock(&mMutex);
        if (NotInitialized() || !prefs->hasKey(key))
            return defaultValue;
        return colourFromText(asText(prefs->value(key)));
    }
    return get(key, defaultValue, kColour, [](const Value& v) { return v.toColor(); });
}

QString XMLPreferences::GetFolderItem(const QString& key, const QString& defaultValue)
{
    QMutexLocker lock(&mMutex);
    if (NotInitialized() || !prefs->hasKey(key))
        return defaultValue;
    const Value v = prefs->value(key);
    if (UsePListFormat)
        return resolvePath(asText(v)); // no item when it no longer resolves, never the default
    return v.kind() == Value::Kind::FolderItem ? v.toFolderItem().path : defaultValue;
}

int XMLPreferences::GetType(const QString& key)
{
    QMutexLocker lock(&mMutex);
    return NotInitialized() || !prefs->hasKey(key) ? kNone : KindCode(prefs->value(key));
}

void XMLPreferences::GetWindow(const QString& key, WindowGeometry* window)
{
    QString message;
    {
        QMutexLocker lock(&mMutex);
        if (NotInitialized() || !prefs->hasKey(key))
            return;
        if (RightType(key, kObject, -1, &message)) {
            const auto geometry = prefs->value(key).toDictionary();
            if (!window || !geometry)
                return;
            const auto side = [&](const char* suffix) {
                return geometry->value(key + QLatin1String(suffix)).toInteger();
            };
            window->top = side("_WindowTop");
            window->left = side("_WindowLeft");
            window->width = side("_WindowWidth");
            window->height = side("_WindowHeight");
            return;
        }
    }
    showMessage(message);
}

void XMLPreferences::SetBoolean(const QString& key, bool value) { store(key, Value::boolean(value), kBoolean); }
void XMLPreferences::SetInteger(const QString& key, qint32 value) { store(key, Value::integer(value), kInteger); }
void XMLPreferences::SetDouble(const QString& key, double value) { store(key, Value::real(value), kDouble); }
void XMLPreferences::SetString(const QString& key, const QString& value) { store(key, Value::string(value), kText); }

void XMLPreferences::SetDate(const QString& key, const QDateTime& value)
{
    // "No date" stays a date: written as an empty date element, it reads back as no date (a Nil would be written
    // as <false/> and read back as a Boolean, which the next GetDate refuses).
    store(key, Value::date(value.isValid() ? value : QDateTime()), kDate, kNone);
}

void XMLPreferences::SetColor(const QString& key, Color value)
{
    if (!UsePListFormat) {
        store(key, Value::color(value), kColour);
        return;
    }
    QMutexLocker lock(&mMutex);
    if (NotInitialized())
        return;
    mIsDirty = true;
    prefs->setValue(key, Value::string(colourText(value)));
}

void XMLPreferences::SetFolderItem(const QString& key, const QString& path)
{
    QString message;
    {
        QMutexLocker lock(&mMutex);
        if (NotInitialized())
            return;
        // A file item kept in property-list form is text.
        if (RightType(key, path.isEmpty() ? kNone : kObject, path.isEmpty() ? -1 : kText, &message)) {
            if (UsePListFormat) {
                if (path.isEmpty())
                    return;
                mIsDirty = true;
                prefs->setValue(key, Value::string(QFileInfo(path).absoluteFilePath()));
            } else {
                mIsDirty = true;
                prefs->setValue(key, path.isEmpty() ? Value() : Value::folderItem({path}));
            }
            return;
        }
    }
    showMessage(message);
}

void XMLPreferences::SetWindow(const QString& key, const WindowGeometry* window)
{
    if (!window)
        return;
    QString message;
    {
        QMutexLocker lock(&mMutex);
        if (NotInitialized())
            return;
        if (prefs->hasKey(key)) {
            const Value stored = prefs->value(key);
            if (stored.kind() == Value::Kind::Dictionary) {
                prefs->remove(key);
            } else {
                message = QStringLiteral("Error!") + kLineEnd + kLineEnd + QStringLiteral("This Key is not a Window!")
                    + QStringLiteral("VarType: ") + QString::number(KindCode(stored));
            }
        }
        if (message.isEmpty()) {
            const auto geometry = XMLDictionary::Dictionary::create();
            geometry->setValue(key + QLatin1String("_WindowTop"), Value::integer(window->top));
            geometry->setValue(key + QLatin1String("_WindowLeft"), Value::integer(window->left));
            geometry->setValue(key + QLatin1String("_WindowWidth"), Value::integer(window->width));
            geometry->setValue(key + QLatin1String("_WindowHeight"), Value::integer(window->height));
            mIsDirty = true;
            prefs->setValue(key, Value::dictionary(geometry));
            return;
        }
    }
    showMessage(message);
}

bool XMLPreferences::DeletePref(const QString& key)
{
    QMutexLocker lock(&mMutex);
    if (NotInitialized() || !prefs->remove(key))
        return false;
    mIsDirty = true;
    return true;
}

void XMLPreferences::Clear()
{
    QMutexLocker lock(&mMutex);
    if (NotInitialized())
        return;
    prefs->clear();
    mIsDirty = true;
}

void XMLPreferences::Save()
{
    QMutexLocker lock(&mMutex);
    if (mHasFailed || NotInitialized())
        return;
    if (mKeepFile) {
        // Never written over (its content is unknown): what changed is lost, and the user is told so.
        const bool lost = mIsDirty;
        const QString file = prefFile;
        lock.unlock();
        if (lost)
            tellChangesNotKept(file);
        return;
    }
    // The writer would write over a link's target; in the shared folder the link may be another user's, so the
    // link goes first and the new file takes its place.
    if (mAllUsers && QFileInfo(prefFile).isSymLink())
        QFile::remove(prefFile);
    const bool existed = QFileInfo::exists(prefFile);
    // A failed write leaves the previous file whole and the store dirty, so a later Save can try again; the values
    // stay in memory for the run. The user hears of it once.
    QString reason;
    if (!XMLDictionary::SaveXML(prefs, prefFile, UsePListFormat, &reason)) {
        const QString file = prefFile;
        lock.unlock();
        tellNotSaved(file, reason);
        return;
    }
    if (!existed && mAllUsers) {
        try {
            ModFS::SetFullPrivelegesForAllUsers(prefFile);
        } catch (const std::exception&) {
            // The file is written; other users' access is the shared folder's administrator's matter.
        }
    }
    mIsDirty = false;
}

QString XMLPreferences::PrefFilePath() const
{
    QMutexLocker lock(&mMutex);
    return prefFile;
}

bool XMLPreferences::IsDirty() const
{
    QMutexLocker lock(&mMutex);
    return mIsDirty;
}

bool XMLPreferences::HasFailed() { return mHasFailed; }
void XMLPreferences::ResetFailedForTesting()
{
    mHasFailed = false;
    gNotSavedTold = false;
}
