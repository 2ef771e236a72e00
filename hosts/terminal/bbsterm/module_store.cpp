// One site's store of signed terminal modules; see module_store.h.
#include "hosts/terminal/bbsterm/module_store.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>

#include "hosts/link/module_signature.h"
#include "hosts/link/module_version.h"
#include "hosts/link/site_file_names.h"
#include "hosts/terminal/bbsterm/atomic_file.h"
#include "platform/files/files.h"

namespace zeb::bbsterm {
namespace {

// The whole file, when it is there and at most `limit` bytes long.
std::optional<QByteArray> ReadAtMost(const QString& path, qint64 limit) {
  // Nothing is returned when the file cannot be opened or is over the limit, and the size is
  // tested before reading so that an oversized file is not pulled into memory.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > limit) return std::nullopt;
  QByteArray bytes = file.readAll();
  // Tested again on what was read, since the file can grow between the size query and the read.
  if (bytes.size() > limit) return std::nullopt;
  return bytes;
}

// A view, not a copy: it is valid only while the QByteArray lives and is left unmodified.
std::span<const std::uint8_t> BytesOf(const QByteArray& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
          static_cast<std::size_t>(bytes.size())};
}

// Makes a deep copy, so the result does not depend on the lifetime of the span.
QByteArray ArrayOf(std::span<const std::uint8_t> bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
}

// Reads the name as UTF-8, as QString::fromStdString does.
QString NameOf(const std::string& name) {
  return QString::fromStdString(name);
}

}  // namespace

QString UnusableNameMessage(const std::string& name) {
  return QStringLiteral(
             "The site named a module \"%1\" that is not a plain file name. "
             "Nothing was stored or loaded.")
      .arg(NameOf(name));
}

// Joins the name on unchecked, so a name holding "../" would lead out of the directory. The
// methods here that read, write or remove files test the name first, or take it from the fixed
// list of site files.
QString ModuleStore::ModulePath(const std::string& name) const {
  return dir_ + '/' + NameOf(name);
}

QString ModuleStore::SignaturePath(const std::string& name) const {
  return ModulePath(name) + QStringLiteral(".sig");
}

// Missing means that either file could not be read within its limit, so an oversized module or a
// signature file of 65 bytes counts as Missing too. Changed means that both were read but do not
// belong together. The caller passes the limit because modules and site files have different ones.
ModuleStore::Copy ModuleStore::Check(const std::string& name, std::uint32_t limit) const {
  const std::optional<QByteArray> module = ReadAtMost(ModulePath(name), limit);
  const std::optional<QByteArray> signature =
      ReadAtMost(SignaturePath(name), link::kSignatureLength);
  if (!module || !signature) return Copy::Missing;
  // A short file, say 63 bytes, gets past the limit above but must stop here: the copy below takes
  // a full signature's length and would read past its end.
  if (signature->size() != static_cast<qsizetype>(link::kSignatureLength)) return Copy::Changed;
  link::Signature sig{};
  std::copy_n(BytesOf(*signature).begin(), sig.size(), sig.begin());
  return link::VerifyModule(BytesOf(*module), sig, key_) ? Copy::Good : Copy::Changed;
}

link::ModuleReport ModuleStore::Report(const std::string& name) const {
  link::ModuleReport report{.name = name};
  // The name is tested before a path is built from it, and the signature before the file's version
  // block is parsed. Each early return hands back a report holding the name alone, which the site
  // reads as no copy.
  if (!IsPlainFileName(name) || Check(name, link::kMaxModuleSize) != Copy::Good) return report;
  const std::optional<link::ModuleVersion> version =
      link::ReadModuleVersion(ModulePath(name).toStdString());
  if (!version) return report;
  report.present = true;
  report.fixedVersion = version->fixedVersion;
  report.company = version->company;
  report.module = version->module;
  report.version = version->version;
  report.product = version->product;
  return report;
}

bool ModuleStore::Store(const std::string& name, std::span<const std::uint8_t> module,
                        const link::Signature& signature, QString* error) const {
  // Both refusals come before the first write, so a bad name or signature leaves an earlier stored
  // copy as it was.
  if (!IsPlainFileName(name)) {
    *error = UnusableNameMessage(name);
    return false;
  }
  if (!link::VerifyModule(module, signature, key_)) {
    *error = QStringLiteral(
        "The site sent a terminal module whose signature does not verify with the site's key. "
        "It was not loaded.");
    return false;
  }
  QString why;
  if (!StoreSigned(name, module, signature, &why)) {
    *error = QStringLiteral("The terminal module the site sent could not be stored (%1).").arg(why);
    return false;
  }
  return true;
}

// Writes the file first and its signature second, and skips the signature if the file failed. Each
// write is atomic but the pair is not: if the second one does not happen, the new file stands
// beside the old signature or none, and Check will not call that Good. Callers must have checked
// the name and verified the bytes.
bool ModuleStore::StoreSigned(const std::string& name, std::span<const std::uint8_t> bytes,
                              const link::Signature& signature, QString* why) const {
  return WriteFileAtomically(ModulePath(name), ArrayOf(bytes), why) &&
         WriteFileAtomically(SignaturePath(name), ArrayOf(signature), why);
}

link::SiteFileReport ModuleStore::ReportSiteFile(const std::string& name) const {
  link::SiteFileReport report{.name = name};
  if (!link::IsSiteFileName(name)) {
    report.copy = link::SiteFileCopy::NotTaken;
    return report;
  }
  // No file under this name may mean that the module took it over. Check would call that Missing,
  // so it is skipped in that case and the signature alone decides.
  const bool takenOver = !QFile::exists(ModulePath(name));
  // The file is there, so it has to verify; a changed one is reported as none, without its
  // signature.
  if (!takenOver && Check(name, link::kMaxSiteFileSize) != Copy::Good) return report;
  // Reached with a verified pair or with no file at all. In the second case there is nothing to
  // verify against, and a signature that is absent or of the wrong length means that no copy is
  // held.
  const std::optional<QByteArray> signature =
      ReadAtMost(SignaturePath(name), link::kSignatureLength);
  if (!signature || signature->size() != static_cast<qsizetype>(link::kSignatureLength)) {
    return report;
  }
  report.copy = link::SiteFileCopy::Held;
  std::copy_n(BytesOf(*signature).begin(), report.signature.size(), report.signature.begin());
  return report;
}

bool ModuleStore::StoreSiteFile(const std::string& name, std::span<const std::uint8_t> file,
                                const link::Signature& signature, QString* error) const {
  if (!link::IsSiteFileName(name)) {
    *error = QStringLiteral(
                 "The site sent a file \"%1\" that bbsterm does not take. It was not "
                 "stored.")
                 .arg(NameOf(name));
    return false;
  }
  if (!link::VerifyModule(file, signature, key_)) {
    *error = QStringLiteral(
                 "The site sent %1 with a signature that does not verify with the site's key. "
                 "It was not stored.")
                 .arg(NameOf(name));
    return false;
  }
  QString why;
  if (!StoreSigned(name, file, signature, &why)) {
    *error = QStringLiteral("The site's %1 could not be stored (%2).").arg(NameOf(name), why);
    return false;
  }
  return true;
}

// Walks the fixed list of site file names, not the directory, so the module and the caller's files
// are out of its reach whatever `offered` holds. The result follows the order of that list.
std::vector<std::string> ModuleStore::RemoveSiteFilesExcept(
    const std::vector<std::string>& offered) const {
  std::vector<std::string> removed;
  for (std::string_view known : link::kSiteFileNames) {
    const std::string name(known);
    if (std::find(offered.begin(), offered.end(), name) != offered.end()) continue;
    if (!QFile::exists(SignaturePath(name))) continue;
    QFile::remove(ModulePath(name));
    // The signature goes last because it marks the file as the site's: if the work stops in
    // between, the next call still finds the mark and finishes. A name whose file was already
    // taken over is returned too, as only the signature's removal counts.
    if (QFile::remove(SignaturePath(name))) removed.push_back(name);
  }
  return removed;
}

std::optional<QString> ModuleStore::Verified(const std::string& name, QString* error) const {
  if (!IsPlainFileName(name)) {
    *error = UnusableNameMessage(name);
    return std::nullopt;
  }
  // Missing and Changed get different texts, and only Changed goes on to the message below the
  // switch.
  switch (Check(name, link::kMaxModuleSize)) {
    case Copy::Good:
      return ModulePath(name);
    case Copy::Missing:
      *error = QStringLiteral("There is no copy of %1 for this site, and the site sent none.")
                   .arg(NameOf(name));
      return std::nullopt;
    case Copy::Changed:
      break;
  }
  *error = QStringLiteral(
               "The stored copy of %1 does not match its signature: it was changed on disk. "
               "It was not loaded. Connect again to receive a fresh copy from the site.")
               .arg(ModulePath(name));
  return std::nullopt;
}

std::optional<ModuleTransfer> ModuleTransfer::Begin(std::string name, std::uint32_t size) {
  // The size is the site's claim, so it is bounded before memory is reserved for it.
  if (size == 0 || size > link::kMaxModuleSize) return std::nullopt;
  ModuleTransfer transfer(std::move(name), size);
  transfer.bytes_.reserve(size);
  return transfer;
}

bool ModuleTransfer::Add(std::span<const std::uint8_t> piece) {
  // Add keeps received() at or below size_, so the subtraction cannot wrap, and no sum is formed
  // that could overflow. With size 5 and 3 received, 2 are left: a piece of 3 is refused whole, a
  // piece of 2 completes the transfer.
  if (piece.size() > size_ - received()) return false;
  bytes_.insert(bytes_.end(), piece.begin(), piece.end());
  return true;
}

}  // namespace zeb::bbsterm
