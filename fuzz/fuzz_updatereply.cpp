// The update check's reading of a reply: any bytes as the service's answer, read as the check reads them (the XML
// tree, the three values at their paths), and the version comparison on the version found. The comparison must
// order versions: a version is never newer than itself, and of two versions at most one is newer than the other.
#include "fuzz/FuzzTarget.h"
#include "net/ModUpdateCheck.h"
#include "xmldict/XmlDocument.h"

#include <QStringList>

#include <cstdlib>

namespace {

void requireOrder(const QString& a, const QString& b)
{
    if (ModUpdateCheck::IsNewer(a, a) || (ModUpdateCheck::IsNewer(a, b) && ModUpdateCheck::IsNewer(b, a)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString version;
    if (const auto document = XMLDictionary::XmlDocument::parse(bytes)) {
        version = ModUpdateCheck::GetXQLValue(*document, QStringLiteral("//updatePackage/currentVersion"));
        ModUpdateCheck::GetXQLValue(*document, QStringLiteral("//updatePackage/versionDate"));
        ModUpdateCheck::GetXQLValue(*document, QStringLiteral("//updatePackage/installWebPage"));
    } else {
        // Not XML: the bytes themselves stand for a version text, so the comparison sees every shape of one.
        version = QString::fromUtf8(bytes);
    }
    for (const QString& running : {QStringLiteral("1.2.3"), QStringLiteral("0.9"), QStringLiteral("10"), QString()})
        requireOrder(running, version);
    // And the version against its own parts shifted by one place.
    requireOrder(version, version.section(u'.', 1));
    return 0;
}
