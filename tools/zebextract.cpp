// zebextract: the attached files of a mail message, listed or saved into a
// directory, as the reader's "Detach attached file" offers and saves them.
//
//   zebextract MESSAGE DIR            every attachment into DIR
//   zebextract --list MESSAGE         one line an attachment, nothing written
//   zebextract --literal MESSAGE DIR  the description's extraction
//
// The attachments are the mail library's (mail/mail_message.h): every part
// that is not the text a reader sees, in any type and transfer encoding,
// forwarded messages as .eml files, the uuencoded blocks of a plain text.
// With --literal a message with a "MIME-Version" header line gives its
// application/octet-stream parts in base64 or x-uuencode, any other message
// its first uuencoded file: the terminal's extraction as the system first
// had it.
//
// Each file is created in DIR under the name the message gives it, made safe
// (its last path component, without control characters or leading dots), so
// a message cannot choose where a file lands. Nothing in DIR is ever
// replaced: a file is created only when its name is free (O_EXCL); a name
// taken gets a number ("report.doc" -> "report (2).doc").
//
// Saving prints one line a file: its name in DIR, its size in bytes and its
// SHA-256 in hex, separated by tabs. --list prints NUMBER, NAME (as it would
// be saved), TYPE, BYTES and SHA-256, separated by tabs. A safe name holds no
// tab. Exit status: 0 done; 1 no attached file, the message or DIR cannot be
// read, or a file cannot be created or written (the files written before it
// are listed); 2 usage.
#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/attachment_files.h"
#include "mail/mail_message.h"
#include "terminal/ui/attachment_extraction.h"
#include "terminal/ui/message_view.h"

namespace {

using zeb::terminal::ExtractedFile;
using zeb::terminal::PartTarget;

constexpr char kUsage[] =
    "usage: zebextract MESSAGE DIR\n"
    "       zebextract --list MESSAGE\n"
    "       zebextract --literal MESSAGE DIR\n";
constexpr char kHelp[] =
    "usage: zebextract MESSAGE DIR\n"
    "       zebextract --list MESSAGE\n"
    "       zebextract --literal MESSAGE DIR\n"
    "Saves every attached file of the mail message MESSAGE into the directory DIR and\n"
    "prints one line a file: name, size in bytes, SHA-256 (separated by tabs). The\n"
    "attachments are what the reader's \"Detach attached file\" offers: every part\n"
    "that is not the text shown, forwarded messages as .eml files, uuencoded blocks.\n"
    "No file in DIR is replaced: a name taken gets a number (report (2).doc).\n"
    "\n"
    "  --list     list the attachments, saving nothing: number, name, type, bytes,\n"
    "             SHA-256 (separated by tabs)\n"
    "  --literal  only application/octet-stream parts in base64 or x-uuencode of a\n"
    "             MIME message, else the first uuencoded file\n"
    "  --help     this text\n"
    "  --version  the program's version\n";
constexpr int kMostNumbers = 9999;

int Fail(const std::string& why) {
  std::fprintf(stderr, "zebextract: %s\n", why.c_str());
  return 1;
}

std::string Reason(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

class Sha256 {
 public:
  Sha256() { crypto_hash_sha256_init(&state_); }
  void Add(const void* bytes, std::size_t n) {
    crypto_hash_sha256_update(&state_, static_cast<const unsigned char*>(bytes), n);
  }
  std::string Hex() {
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state_, hash);
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    return sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  }

 private:
  crypto_hash_sha256_state state_;
};

struct Digest {
  std::uint64_t size = 0;
  std::string sha256;  // hex; empty when the file cannot be read
};

// Size and SHA-256 of what the descriptor holds from its start.
Digest DigestOf(int fd) {
  Digest digest;
  if (::lseek(fd, 0, SEEK_SET) != 0) return digest;
  Sha256 sha;
  std::array<unsigned char, 64 * 1024> chunk;
  ssize_t got;
  while ((got = ::read(fd, chunk.data(), chunk.size())) > 0) {
    sha.Add(chunk.data(), static_cast<std::size_t>(got));
    digest.size += static_cast<std::uint64_t>(got);
  }
  if (got < 0) return digest;
  digest.sha256 = sha.Hex();
  return digest;
}

Digest DigestOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const Digest digest = DigestOf(fd);
  ::close(fd);
  return digest;
}

std::string NameIn(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// Prints the saved file's line; false when it cannot be read back.
bool PrintSaved(const std::string& path) {
  const Digest digest = DigestOf(path);
  if (digest.sha256.empty()) return false;
  std::printf("%s\t%llu\t%s\n", NameIn(path).c_str(), static_cast<unsigned long long>(digest.size),
              digest.sha256.c_str());
  return true;
}

bool IsDirectory(const char* path) {
  struct stat status;
  if (::stat(path, &status) != 0) return false;
  if (!S_ISDIR(status.st_mode)) errno = ENOTDIR;
  return S_ISDIR(status.st_mode);
}

std::optional<zeb::mail::Message> Read(const char* message) {
  std::optional<zeb::mail::Message> read = zeb::mail::Message::FromFile(message);
  if (!read) Fail(Reason(message));
  return read;
}

int List(const char* path) {
  const std::optional<zeb::mail::Message> message = Read(path);
  if (!message) return 1;
  const auto& attachments = message->reading().attachments;
  if (attachments.empty()) return Fail(std::string(path) + ": no attached file");
  for (const zeb::mail::Attachment& attachment : attachments) {
    const int fd = ::memfd_create("zebextract", MFD_CLOEXEC);
    if (fd < 0) return Fail(std::string("memfd_create: ") + std::strerror(errno));
    const bool written = message->WriteAttachment(attachment.number, fd);
    const Digest digest = DigestOf(fd);
    ::close(fd);
    if (!written || digest.sha256.empty()) {
      return Fail(std::string(path) + ": attachment " + std::to_string(attachment.number) +
                  " cannot be read");
    }
    std::printf("%d\t%s\t%s\t%llu\t%s\n", attachment.number, attachment.name.c_str(),
                attachment.type.c_str(), static_cast<unsigned long long>(digest.size),
                digest.sha256.c_str());
  }
  return 0;
}

int Save(const char* path, const char* directory) {
  if (!IsDirectory(directory)) return Fail(Reason(directory));
  const std::optional<zeb::mail::Message> message = Read(path);
  if (!message) return 1;
  const auto& attachments = message->reading().attachments;
  if (attachments.empty()) return Fail(std::string(path) + ": no attached file");
  for (const zeb::mail::Attachment& attachment : attachments) {
    const zeb::mail::SavedFile saved =
        zeb::mail::SaveAttachment(*message, attachment.number, directory);
    if (saved.path.empty()) return Fail(saved.error);
    if (!PrintSaved(saved.path)) return Fail(Reason(saved.path));
  }
  return 0;
}

// The target of each part of the literal extraction: a new file in the
// directory, numbered as the library numbers its own.
class DirectoryTarget {
 public:
  explicit DirectoryTarget(std::string directory) : directory_(std::move(directory)) {}

  PartTarget operator()(const std::string& proposedName) {
    ++parts_;
    std::string name = zeb::mail::SafeFileName(proposedName);
    if (name.empty()) name = "attachment-" + std::to_string(parts_);
    for (int n = 1; n <= kMostNumbers; ++n) {
      const std::string path =
          directory_ + "/" + (n == 1 ? name : zeb::mail::NumberedName(name, n));
      const int file =
          ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (file >= 0) return {.file = file, .path = path};
      if (errno != EEXIST) {
        error_ = Reason(path);
        return {};
      }
    }
    error_ = directory_ + "/" + name + ": every numbered name is taken";
    return {};
  }
  // Why the last file could not be created; empty when every one was.
  const std::string& error() const { return error_; }

 private:
  std::string directory_;
  int parts_ = 0;
  std::string error_;
};

int SaveLiteral(const char* message, const char* directory) {
  if (!IsDirectory(directory)) return Fail(Reason(directory));
  zeb::terminal::MessageView view;
  if (!zeb::terminal::BuildMessageView(message, false, view)) return Fail(Reason(message));
  DirectoryTarget target(directory);
  const zeb::terminal::OpenTarget open = std::ref(target);
  const std::vector<ExtractedFile> files = view.mime
                                               ? zeb::terminal::ExtractMimeParts(message, open)
                                               : zeb::terminal::ExtractUuencodedFile(message, open);
  int status = 0;
  for (const ExtractedFile& file : files) {
    if (!file.complete) {
      status = Fail(file.path + ": write failed");
    } else if (!PrintSaved(file.path)) {
      status = Fail(Reason(file.path));
    }
  }
  if (!target.error().empty()) status = Fail(target.error());
  if (files.empty() && status == 0) status = Fail(std::string(message) + ": no attached file");
  return status;
}

bool IsOption(const char* argument) {
  return argument[0] == '-';
}

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (argc == 2 && first == "--help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && first == "--version") {
    std::printf("zebextract (ZEB Mail) %s\n", ZEB_VERSION);
    return 0;
  }
  if (sodium_init() < 0) return Fail("libsodium cannot start");
  if (argc == 3 && first == "--list" && !IsOption(argv[2])) return List(argv[2]);
  if (argc == 4 && first == "--literal" && !IsOption(argv[2]) && !IsOption(argv[3])) {
    return SaveLiteral(argv[2], argv[3]);
  }
  if (argc == 3 && !IsOption(argv[1]) && !IsOption(argv[2])) return Save(argv[1], argv[2]);
  return Usage();
}
