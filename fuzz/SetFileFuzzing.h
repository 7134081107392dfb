#pragma once
// Shared by the set-file targets: a private standards store in a temporary folder, made on first use, and the
// import the main window runs on a set file's content.
#include <QByteArray>

namespace SetFileFuzzing {
// Writes the bytes to an in-memory file and runs the window's import road on it: the file unpacked as it is
// read, the set-ID pass, the overwrite check and the import. The program's own failures (RuntimeException) are expected answers.
void ImportSetFileBytes(const QByteArray& fileBytes);
// gzip (RFC 1952) of the bytes, as a set file holds its XML.
QByteArray Gzip(const QByteArray& bytes);
}
