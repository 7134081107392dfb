#pragma once
// Translation files made for a test: Qt translation sources written to a temporary folder and compiled there with
// Qt's lrelease, which the text lookup (platform/Loc.h) reads instead of the installed folder while the object
// lives. The user's language is the default locale's; both are put back as they were when the object goes.
#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

class ScopedTranslations {
public:
    using Texts = QList<QPair<QByteArray, QString>>; // key, translation

    ScopedTranslations();
    ~ScopedTranslations();
    ScopedTranslations(const ScopedTranslations&) = delete;
    ScopedTranslations& operator=(const ScopedTranslations&) = delete;

    // Makes tessaline_<language>.qm holding the texts. False, with the reason in error(), when lrelease is missing
    // or fails.
    bool add(const QString& language, const Texts& texts);
    // The user's language from the next lookup on ("de"; empty: the locale the test started with). Every file read
    // so far is forgotten.
    void setUserLanguage(const QString& language);

    QString folder() const { return mDir.path(); }
    QString error() const { return mError; }

private:
    QTemporaryDir mDir;
    QLocale mStartLocale;
    QString mPreviousFolder;
    QString mError;
};

} // namespace TestSupport
