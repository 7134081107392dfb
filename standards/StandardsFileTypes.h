#pragma once
// The two kinds of document file the application handles. On Linux the desktop learns them from the installed
// tessaline.desktop and tessaline-kvcs.xml (shared-mime-info); the program uses them for its file choosers and
// to recognise dropped and opened files.
#include <QString>
#include <QStringList>

namespace StandardsFileTypes {

class FileType {
public:
    FileType(QString name, QString extension, QString macType, QString macCreator, QString mimeType)
        : Name(std::move(name)), Extension(std::move(extension)), MacType(std::move(macType)),
          MacCreator(std::move(macCreator)), MimeType(std::move(mimeType)) {}

    const QString Name;       // display name
    const QString Extension;  // with its leading point: ".kvcs"
    const QString MacType;
    const QString MacCreator;
    const QString MimeType;

    // For a file chooser: "Korvath Custom Standards Set (*.kvcs)".
    QString NameFilter() const;
    // True when the file name carries this type's extension (letter case ignored).
    bool Matches(const QString& fileName) const;
    // The name with the extension appended unless it already ends with it.
    QString WithExtension(const QString& fileName) const;
};

// Makes both types; the accessors do it on first use too, so calling this early only fixes the moment.
void Initialize();
const FileType& KorvathCustomStandardsSet();
const FileType& Skelda3MasterStandardsList();

} // namespace StandardsFileTypes
