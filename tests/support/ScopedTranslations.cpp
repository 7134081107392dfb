/*
 * Writes each language's texts as a .ts file in a temporary folder, runs lrelease on it and has
 * Loc look in that folder. The constructor redirects Loc, add() supplies the files and
 * setUserLanguage() picks among them through the default locale. Both add() and setUserLanguage()
 * end by setting the folder again, which makes Loc drop what it had read.
 */
#include "tests/support/ScopedTranslations.h"

#include "platform/Loc.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QXmlStreamWriter>

namespace TestSupport {

// The old folder is saved in the initialiser list, before the body replaces it.
ScopedTranslations::ScopedTranslations() : mPreviousFolder(Loc::translationsFolder())
{
    Loc::setTranslationsFolder(mDir.path());
}

ScopedTranslations::~ScopedTranslations()
{
    QLocale::setDefault(mStartLocale);
    Loc::setTranslationsFolder(mPreviousFolder);
}

bool ScopedTranslations::add(const QString& language, const Texts& texts)
{
    // For "de" this gives tessaline_de.ts as the source and tessaline_de.qm as the compiled file.
    const QString base = QDir(mDir.path()).filePath(QStringLiteral("tessaline_") + language);
    QFile source(base + QStringLiteral(".ts"));
    if (!source.open(QIODevice::WriteOnly)) {
        mError = source.errorString();
        return false;
    }
    QXmlStreamWriter xml(&source);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE TS>"));
    xml.writeStartElement(QStringLiteral("TS"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.1"));
    xml.writeAttribute(QStringLiteral("language"), language);
    xml.writeStartElement(QStringLiteral("context"));
    // Lookups go by context and source text, so the context must be Loc's own and each key stands
    // as the source.
    xml.writeTextElement(QStringLiteral("name"), QString::fromLatin1(Loc::kContext));
    for (const auto& [key, translation] : texts) {
        xml.writeStartElement(QStringLiteral("message"));
        xml.writeTextElement(QStringLiteral("source"), QString::fromUtf8(key));
        xml.writeTextElement(QStringLiteral("translation"), translation);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // Closing flushes the buffered XML, so that lrelease reads a complete file.
    source.close();

    // The build finds lrelease among Qt's tools (Debian: qt6-l10n-tools).
    const QString lrelease = QStringLiteral(TESSALINE_LRELEASE);
    if (lrelease.isEmpty() || lrelease.endsWith(QLatin1String("NOTFOUND"))) {
        mError = QStringLiteral("lrelease was not found when the build was configured (Debian: qt6-l10n-tools)");
        return false;
    }
    QProcess compile;
    compile.setProcessChannelMode(QProcess::MergedChannels);
    compile.start(lrelease,
                  {QStringLiteral("-silent"), source.fileName(), QStringLiteral("-qm"), base + QStringLiteral(".qm")});
    // Also false when lrelease could not be started at all, not only after 60 seconds.
    if (!compile.waitForFinished(60000)) {
        compile.kill();
        compile.waitForFinished(5000);
        mError = QStringLiteral("%1 did not finish: %2").arg(lrelease, compile.errorString());
        return false;
    }
    if (compile.exitStatus() != QProcess::NormalExit || compile.exitCode() != 0
        || !QFile::exists(base + QStringLiteral(".qm"))) {
        mError = QStringLiteral("%1 failed: %2").arg(lrelease, QString::fromLocal8Bit(compile.readAll()));
        return false;
    }
    // The path is unchanged, but a language looked up before its file existed is now read afresh.
    Loc::setTranslationsFolder(mDir.path());
    return true;
}

void ScopedTranslations::setUserLanguage(const QString& language)
{
    // The locale changes first, so lookups after the folder is set again already use the new
    // language.
    QLocale::setDefault(language.isEmpty() ? mStartLocale : QLocale(language));
    Loc::setTranslationsFolder(mDir.path());
}

} // namespace TestSupport
