// Replacing a file that others read, so that a crash at any moment leaves
// either the old content or the new: the bytes go to a temporary file in the
// same directory, are forced to the disk, and the temporary is renamed over
// the file; on failure the temporary is removed and the file is untouched.
// The directory is made when it is missing.
#pragma once

#include <QByteArray>
#include <QString>

namespace zeb::bbsterm {

// False with "cannot write <path>: <reason>" in *error (when given).
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error);

}  // namespace zeb::bbsterm
