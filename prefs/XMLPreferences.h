#pragma once
// One typed preferences file: <user preferences>/com.TSL/<name>.plist (or the maker's shared folder for a store
// kept for all users). Values live in memory; the file is read when the store is made and written whole by Save,
// and on destruction when the store was made to save then and holds changes. A file that exists but cannot be read
// is left alone for the run; the first save that then drops changes tells the user (kChangesNotKept). A save that
// cannot write keeps the values in memory and the store dirty, and is told once in the run (kNotSaved).
// Safe to use from a worker thread: each store has its own lock, the class-wide failure flag is atomic.
#include "xmldict/XMLValue.h"

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <atomic>

// A window's placement as GetWindow sets it and SetWindow stores it.
struct WindowGeometry {
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
};

class XMLPreferences {
public:
    using Color = XMLDictionary::Color;

    // The second argument has no effect. allUsers keeps the store in the maker's shared folder.
    XMLPreferences(const QString& name, bool unused, bool saveOnDestructor, bool allUsers);
    // A store that is never set up (ConstructorZ).
    struct ConstructorZTag {};
    XMLPreferences(ConstructorZTag, const QString& name, bool unused, bool saveOnDestructor);
    virtual ~XMLPreferences();
    XMLPreferences(const XMLPreferences&) = delete;
    XMLPreferences& operator=(const XMLPreferences&) = delete;

    virtual void Clear();
    virtual bool DeletePref(const QString& key);
    virtual bool GetBoolean(const QString& key, bool defaultValue);
    virtual Color GetColor(const QString& key, Color defaultValue);
    // An invalid QDateTime is "no date".
    virtual QDateTime GetDate(const QString& key, const QDateTime& defaultValue);
    virtual double GetDouble(const QString& key, double defaultValue);
    // A file item is an absolute path; the empty text is "no item".
    virtual QString GetFolderItem(const QString& key, const QString& defaultValue);
    virtual qint32 GetInteger(const QString& key, qint32 defaultValue);
    virtual QString GetString(const QString& key, const QString& defaultValue);
    // The kind code of the stored value (0 none, 2 integer, 5 double, 7 date, 8 text, 9 object, 11 Boolean,
    // 16 colour); 0 when the key is absent.
    virtual int GetType(const QString& key);
    virtual void GetWindow(const QString& key, WindowGeometry* window);
    virtual void Save();
    virtual void SetBoolean(const QString& key, bool value);
    virtual void SetColor(const QString& key, Color value);
    virtual void SetDate(const QString& key, const QDateTime& value);
    virtual void SetDouble(const QString& key, double value);
    virtual void SetFolderItem(const QString& key, const QString& path);
    virtual void SetInteger(const QString& key, qint32 value);
    virtual void SetString(const QString& key, const QString& value);
    virtual void SetWindow(const QString& key, const WindowGeometry* window);

    // Property-list storage forms for colours and file items. Nothing sets it false.
    std::atomic<bool> UsePListFormat{true};

    // The store's file, empty while the store is not set up.
    QString PrefFilePath() const;
    bool IsDirty() const;
    // Set by the first store of the run whose folder could not be set up; silences every later Save.
    static bool HasFailed();
    // Forgets that failure, and that a failed save was told.
    static void ResetFailedForTesting();

    static int KindCode(const XMLDictionary::Value& value);

    // Told once per file and run when Save drops changes because the store's file exists but could not be read
    // (a file the store does not know is never written over); "%FILE%" stands for the file.
    static QString kChangesNotKept();
    // Told once in the run when a Save cannot write its file (a read-only or full folder, a folder where the file
    // goes, a failed rename): "%FOLDER%" the folder, "%REASON%" why, in the system's words or kFolderInTheWay()
    // ("%NAME%": the file's name).
    static QString kNotSaved();
    static QString kFolderInTheWay();

private:
    bool NotInitialized() const; // caller holds mMutex
    // The type check. Caller holds the lock; a mismatch message is returned through `message` to be shown
    // after the lock is released.
    // alsoAccepted: a second stored kind code that passes (-1: none).
    bool RightType(const QString& key, int sampleCode, int alsoAccepted, QString* message) const;
    void ErrorInitMsg() const;
    void showMessage(const QString& message) const;
    void store(const QString& key, const XMLDictionary::Value& value, int sampleCode, int alsoAccepted = -1);
    template <typename T, typename Read>
    T get(const QString& key, const T& defaultValue, int sampleCode, Read read, int alsoAccepted = -1) const;
    void locate();

    mutable QMutex mMutex;
    bool mAllUsers = false;
    static std::atomic<bool> mHasFailed;
    bool mIsDirty = false;
    QString mPrefName;
    bool mSaveOnDestructor = false;
    QString prefFile;
    // The file was there but could not be read: Save leaves it alone and tells the user, once.
    bool mKeepFile = false;
    XMLDictionary::DictionaryPtr prefs;
};
