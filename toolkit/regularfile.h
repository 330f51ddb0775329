// Reading a whole file that must be a plain file of bounded size: never blocks on a pipe or device.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace toolkit {

// The file's bytes when the path names a regular file of at most maxBytes bytes; nothing otherwise
// (missing, unreadable, a folder, a FIFO, a device, a socket or larger than allowed).
std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes);

// True when path, with every link resolved, lies inside folder (itself resolved) or one of its subfolders.
bool isInsideFolder(const QString &path, const QString &folder);

} // namespace toolkit
