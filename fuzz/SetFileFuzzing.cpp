/*
 * Turns raw bytes into a file the set-file reader can open by path and imports it into a throwaway
 * standards database. The first import builds that database, and later ones in the same process
 * reuse it without a reset, so an input can meet sets left by earlier ones. Gzip stands apart from
 * the store and lets a caller wrap plain XML before importing it.
 */
#include "fuzz/SetFileFuzzing.h"

#include "base/MachineSettings.h"
#include "platform/RuntimeException.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Xml.h"
#include "standards/SetFile.h"

#include <QDir>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

namespace SetFileFuzzing {
namespace {

// The store lives for the process in a folder of its own, removed at exit.
struct Store {
    QString folder;
    Store()
    {
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/tessaline-fuzz.XXXXXX";
        // mkdtemp replaces the X's in place, so the folder name can be read from pattern only
        // after this call.
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = QString::fromLocal8Bit(pattern);
        MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), folder);
        MachineSettings::setOverride(QStringLiteral("StandardsDatabaseKey"),
                                     QString::fromLatin1(QByteArray("FuzzKey#1").toBase64().toBase64()));
        // Both overrides must be set before the database is first asked for below.
        ModStandardsDb::ResetForTesting();
        if (!ModStandardsDb::GetStandardsDatabase()) {
            std::fprintf(stderr, "fuzz: no standards database in %s\n", pattern.constData());
            std::abort();
        }
    }
    ~Store()
    {
        ModStandardsDb::ResetForTesting();
        QDir(folder).removeRecursively();
    }
};

} // namespace

void ImportSetFileBytes(const QByteArray& fileBytes)
{
    static Store store;
    const int fd = ::memfd_create("set-file", MFD_CLOEXEC);
    // A short write aborts too; an empty input writes 0 of 0 bytes and goes on.
    if (fd < 0 || ::write(fd, fileBytes.constData(), size_t(fileBytes.size())) != fileBytes.size())
        std::abort();
    // Opening this path starts at offset 0, although fd itself now stands at the end. The path
    // works only while fd is open, so the close comes after the reader is gone.
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    try {
        // As the window imports: one reading, unpacked as it is read, the overwrite check asked once the Set ID
        // is known.
        SetFile::Reader file(path);
        const ModXML::KorvathXMLReader::PieceSource xml = [&file] { return file.ReadPiece(); };
        QString setId;
        ModStandardsDb::LoadStandardsFromXml(
            xml,
            [](const QString& id) {
                if (!id.isEmpty() && ModStandardsDb::HasSetForId(id))
                    ModStandardsDb::GetSetName(id);
                // Every set is accepted, known or not; the name lookup above only exercises that
                // code.
                return true;
            },
            setId);
    } catch (const RuntimeException&) {
    }
    ::close(fd);
}

QByteArray Gzip(const QByteArray& bytes)
{
    z_stream stream{};
    // 16 + 15 window bits: a gzip wrapper around the deflate stream.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    // deflateBound gives the worst-case size, so one deflate call with Z_FINISH must reach the end
    // of the stream.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        std::abort();
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace SetFileFuzzing
