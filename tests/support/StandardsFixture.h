#pragma once
// A private standards store for one test: the shared documents folder and the user preferences folder point at
// fresh temporary folders, the database key is a known test key, and the store's held connection is dropped on
// the way in and out. Header-only: link tessaline_standards to use it.
#include "tests/support/TestSupport.h"

#include "base/MachineSettings.h"
#include "standards/ModStandardsDb.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

class ScopedStandardsStore {
public:
    // The key bytes every test database is encrypted with.
    static QByteArray testKey() { return QByteArrayLiteral("TslTestKey#1"); }
    // The setting's form of a key: Base64 of its Base64 text.
    static QString encodedKey(const QByteArray& key) { return QString::fromLatin1(key.toBase64().toBase64()); }

    ScopedStandardsStore()
        : mOldFolder(MachineSettings::SharedDocumentsFolder()), mOldKey(MachineSettings::StandardsDatabaseKey())
    {
        MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), mShared.path());
        MachineSettings::setOverride(QStringLiteral("StandardsDatabaseKey"), encodedKey(testKey()));
        ModStandardsDb::ResetForTesting();
    }
    ~ScopedStandardsStore()
    {
        ModStandardsDb::ResetForTesting();
        MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), mOldFolder);
        MachineSettings::setOverride(QStringLiteral("StandardsDatabaseKey"), mOldKey);
    }
    ScopedStandardsStore(const ScopedStandardsStore&) = delete;
    ScopedStandardsStore& operator=(const ScopedStandardsStore&) = delete;

    QString sharedFolder() const { return mShared.path(); }
    // Where the store keeps its file (the folder exists once the store has looked for it).
    QString makerFolder() const { return QDir(mShared.path()).filePath(QStringLiteral("Korvath")); }
    QString databaseFile() const { return QDir(makerFolder()).filePath(QStringLiteral("StandardsDB.rdb")); }
    // Makes the maker's folder now, for tests that place a file before the store looks.
    void makeMakerFolder() const { QDir().mkpath(makerFolder()); }

private:
    ScopedConfigHome mConfigHome; // the trace log of the folder lookups goes here
    QTemporaryDir mShared;
    QString mOldFolder;
    QString mOldKey;
};

} // namespace TestSupport
