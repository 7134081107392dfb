#pragma once
// Folders that stop root: a read-only bind mount or a small, full tmpfs, seen only by this test program. Linking a
// test against these functions puts the program in a mount namespace of its own before main() runs (while it has
// one thread, as unshare() wants), so nothing it mounts reaches the machine, and all of it goes when it ends.
#include <QString>

namespace TestSupport {

// Empty when the program has its own mount namespace; else why not (not root, or a container without the right to
// mount). A test that needs the mounts skips with this reason.
QString PrivateMountsUnavailable();
// Each answers an empty text on success, else what failed.
// The folder becomes read-only, for root as well.
QString MountReadOnly(const QString& folder);
// The folder becomes an empty file system of that many bytes, then filled to the last byte.
QString MountFull(const QString& folder, qint64 bytes);
// Takes back what was mounted on the folder.
QString Unmount(const QString& folder);

} // namespace TestSupport
