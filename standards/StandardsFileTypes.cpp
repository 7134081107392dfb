// The custom standards set file and the Skelda 3 master standards list file.
#include "standards/StandardsFileTypes.h"

namespace StandardsFileTypes {

QString FileType::NameFilter() const { return QStringLiteral("%1 (*%2)").arg(Name, Extension); }

// The extension includes its point, so "Set.KVCS" matches ".kvcs" but "setkvcs" does not; the
// content is never looked at.
bool FileType::Matches(const QString& fileName) const { return fileName.endsWith(Extension, Qt::CaseInsensitive); }

QString FileType::WithExtension(const QString& fileName) const
{
    // Another extension is kept, not replaced: for ".kvcs", "list.bin" becomes "list.bin.kvcs",
    // while "SET.KVCS" comes back unchanged.
    return Matches(fileName) ? fileName : fileName + Extension;
}

const FileType& KorvathCustomStandardsSet()
{
    // Built once, on the first call, even when threads race for it; every caller shares this one
    // object.
    static const FileType type(QStringLiteral("Korvath Custom Standards Set"), QStringLiteral(".kvcs"),
                               QStringLiteral("KVCS"), QStringLiteral("KVCS"),
                               QStringLiteral("application/x-korvath-kvcs"));
    return type;
}

const FileType& Skelda3MasterStandardsList()
{
    // Five-character codes, as the type has always carried them.
    static const FileType type(QStringLiteral("Skelda 3 Master Standards List"), QStringLiteral(".bin"),
                               QStringLiteral("KVMSL"), QStringLiteral("KVMSL"),
                               QStringLiteral("application/octet-stream"));
    return type;
}

void Initialize()
{
    // The returned references are dropped: the calls matter only for constructing the statics, so
    // repeating them does nothing more.
    KorvathCustomStandardsSet();
    Skelda3MasterStandardsList();
}

} // namespace StandardsFileTypes
