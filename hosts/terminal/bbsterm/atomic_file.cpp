// Atomic file replacement; see atomic_file.h. QSaveFile writes the temporary
// beside the file and renames it on commit; the fsync before the commit is
// ours, so the rename never makes a file visible whose bytes are not on disk.
#include "hosts/terminal/bbsterm/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace zeb::bbsterm {
namespace {

bool Failed(QString* error, const QString& path, const QString& reason) {
  if (error != nullptr) *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
  return false;
}

}  // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
  const QString dir = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(dir)) return Failed(error, path, QStringLiteral("cannot make ") + dir);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return Failed(error, path, file.errorString());
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return Failed(error, path, reason);
  }
  if (::fsync(file.handle()) != 0) {
    file.cancelWriting();
    return Failed(error, path, QStringLiteral("cannot force the data to disk"));
  }
  if (!file.commit()) return Failed(error, path, file.errorString());
  return true;
}

}  // namespace zeb::bbsterm
