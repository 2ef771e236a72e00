// One site's store of terminal modules, in the directory
// TerminalPaths::SiteStoreDir(site key):
//
//   zebterm.dll       the module as the site sent it
//   zebterm.dll.sig   64 bytes: its Ed25519 signature by the site's key
//   zebaddrs.dat      the site's own files, each as the site sent it
//   zebsig.txt        (hosts/link/site_file_names.h), when the site has it;
//   zebaddrs.txt      the terminal module finds them here, its module
//                     directory
//   <site file>.sig   64 bytes: its signature by the site's key
//
// The terminal module keeps the caller's mail, address book and signature
// for the site beside its own file, so the directory holds those too: the
// store only ever replaces the two files of a module or of a site file, and
// removes nothing but a site file and its signature once the site no
// longer has it. The caller's own book and signature are other files, never
// touched here; the module takes the site's over only for a caller who has
// none (terminal/ui/address_book.h, signature_file.h), which moves the site
// file away and leaves its signature behind: that copy counts as held, so
// the site sends the file again only once it has changed.
//
// Nothing here trusts the disk: a stored copy counts only while its
// signature verifies with the key pinned for the site. Report tells the site
// of no copy when it does not verify (the site then sends a fresh one), and
// Verified checks it again right before every load, so a copy changed on
// disk is never loaded. A received module or site file is verified before
// it touches the disk; each file and its signature are replaced atomically
// (atomic_file.h).
//
// Names come from the site; every call refuses a name that
// zeb::IsPlainFileName does not accept, and the site-file calls any name but
// the three site files. Errors are texts for the caller.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hosts/link/messages.h"

namespace zeb::bbsterm {

class ModuleStore {
 public:
  // REQUIRES: link::StartSodium() succeeded.
  ModuleStore(QString dir, const link::SigningKey& key) : dir_(std::move(dir)), key_(key) {}

  const QString& dir() const { return dir_; }
  QString ModulePath(const std::string& name) const;
  QString SignaturePath(const std::string& name) const;

  // What to tell the site of the stored copy: present, with its version,
  // when it is there, verifies and has a version block; absent otherwise.
  link::ModuleReport Report(const std::string& name) const;

  // Verifies a received module and stores it with its signature. False with
  // the reason in *error; a module that does not verify is not stored.
  bool Store(const std::string& name, std::span<const std::uint8_t> module,
             const link::Signature& signature, QString* error) const;

  // The stored copy's path for loading, when its signature verifies now;
  // nothing, with the reason in *error, otherwise.
  std::optional<QString> Verified(const std::string& name, QString* error) const;

  // What to tell the site of a site file: held, with its signature, when the
  // copy is there and verifies, or when only its signature is left (the
  // module took the file over, so the caller has what the site sent); not
  // taken for a name that is no site file; none otherwise.
  link::SiteFileReport ReportSiteFile(const std::string& name) const;
  // Verifies a received site file and stores it with its signature; false
  // with the reason in *error, and nothing stored, otherwise.
  bool StoreSiteFile(const std::string& name, std::span<const std::uint8_t> file,
                     const link::Signature& signature, QString* error) const;
  // Removes the site's copy and signature of every site file not in
  // `offered`; a file without a signature beside it is not the site's and
  // stays. The names removed.
  std::vector<std::string> RemoveSiteFilesExcept(const std::vector<std::string>& offered) const;

 private:
  enum class Copy { Missing, Changed, Good };
  Copy Check(const std::string& name, std::uint32_t limit) const;
  bool StoreSigned(const std::string& name, std::span<const std::uint8_t> bytes,
                   const link::Signature& signature, QString* why) const;

  QString dir_;
  link::SigningKey key_;
};

// The bytes of one module transfer, counted against the size the site
// announced in its verdict.
class ModuleTransfer {
 public:
  // Nothing when the size is 0 or larger than link::kMaxModuleSize.
  static std::optional<ModuleTransfer> Begin(std::string name, std::uint32_t size);

  // False, keeping nothing of the piece, when it goes past the size.
  bool Add(std::span<const std::uint8_t> piece);

  const std::string& name() const { return name_; }
  std::uint32_t size() const { return size_; }
  std::uint32_t received() const { return static_cast<std::uint32_t>(bytes_.size()); }
  bool complete() const { return received() == size_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  ModuleTransfer(std::string name, std::uint32_t size) : name_(std::move(name)), size_(size) {}

  std::string name_;
  std::uint32_t size_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// "The site named a module ... that is not a plain file name.", for a name
// IsPlainFileName refuses.
QString UnusableNameMessage(const std::string& name);

}  // namespace zeb::bbsterm
