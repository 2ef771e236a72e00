// zebextract: every attached file of a message, into a directory.
//
//   zebextract MESSAGE DIR
//
// The terminal module's detach command without its dialogs: a message with
// a "MIME-Version" header line (the reader's test) gives each
// application/octet-stream part in base64 or x-uuencode, any other message
// its first uuencoded file. Each file is created in DIR under the name the
// message proposes, made safe (its last path component, without control
// characters), so a message cannot choose where a file lands. Nothing in
// DIR is ever replaced: a file is created only when its name is free
// (O_EXCL); a name taken already gets a numbered suffix ("report.doc" →
// "report-1.doc"), and an empty one becomes "attachment-N", N the file's
// place in the message.
//
// One line a file on standard output: its name in DIR, its size in bytes
// and its SHA-256 in hex, separated by tabs (a safe name holds no tab).
// Exit status: 0 every file written; 1 no attached file found, the message
// or DIR cannot be read, or a file cannot be created or written (the
// files written before it are listed); 2 usage.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/ui/attachment_extraction.h"
#include "terminal/ui/message_view.h"

namespace {

using zeb::terminal::ExtractedFile;
using zeb::terminal::PartTarget;

constexpr char kUsage[] = "usage: zebextract MESSAGE DIR\n";
constexpr char kHelp[] =
    "usage: zebextract MESSAGE DIR\n"
    "Writes every attached file of the mail message MESSAGE into the directory DIR\n"
    "and prints one line a file: name, size in bytes, SHA-256 (separated by tabs).\n"
    "A MIME message gives its application/octet-stream parts in base64 or x-uuencode,\n"
    "any other message its first uuencoded file. No file in DIR is replaced: a name\n"
    "taken gets a numbered suffix (report-1.doc), an empty one is attachment-N.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the program's version\n";
constexpr int kMostSuffixes = 9999;

int Fail(const std::string& why) {
  std::fprintf(stderr, "zebextract: %s\n", why.c_str());
  return 1;
}

std::string Reason(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

bool IsBlank(std::string_view name) {
  return name.find_first_not_of(' ') == name.npos;
}

// "report.doc" as "report-n.doc" ("README-n" without an extension, and
// ".profile-n" for a name that begins with its only dot), cut so that the
// name stays within the longest a safe name may be.
std::string WithSuffix(const std::string& name, int n) {
  const std::size_t dot = name.rfind('.');
  const std::size_t split = dot == std::string::npos || dot == 0 ? name.size() : dot;
  std::string stem = name.substr(0, split);
  std::string extension = name.substr(split);
  const std::string suffix = "-" + std::to_string(n);
  const std::size_t room = zeb::terminal::kMaxProposedName - suffix.size();
  if (extension.size() > room) extension.resize(room);
  if (stem.size() > room - extension.size()) stem.resize(room - extension.size());
  return stem + suffix + extension;
}

// The target of each part: a new file in the directory.
class DirectoryTarget {
 public:
  explicit DirectoryTarget(std::string directory) : directory_(std::move(directory)) {}

  PartTarget operator()(const std::string& proposedName) {
    ++parts_;
    const std::string safe = zeb::terminal::SafeProposedName(proposedName);
    const std::string name = IsBlank(safe) ? "attachment-" + std::to_string(parts_) : safe;
    for (int n = 0; n <= kMostSuffixes; ++n) {
      const std::string path = directory_ + "/" + (n == 0 ? name : WithSuffix(name, n));
      const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

struct Digest {
  std::uint64_t size = 0;
  std::string sha256;  // hex; empty when the file cannot be read
};

Digest DigestOf(const std::string& path) {
  Digest digest;
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (file == nullptr) return digest;
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::array<unsigned char, 64 * 1024> chunk;
  std::size_t got;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
    crypto_hash_sha256_update(&state, chunk.data(), got);
    digest.size += got;
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return digest;
  unsigned char hash[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, hash);
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  digest.sha256 = sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return digest;
}

// Prints the file's line; false when it cannot be read back.
bool PrintFile(const ExtractedFile& file) {
  const Digest digest = DigestOf(file.path);
  if (digest.sha256.empty()) return false;
  const std::string name = file.path.substr(file.path.rfind('/') + 1);
  std::printf("%s\t%llu\t%s\n", name.c_str(), static_cast<unsigned long long>(digest.size),
              digest.sha256.c_str());
  return true;
}

bool IsDirectory(const char* path) {
  struct stat status;
  if (::stat(path, &status) != 0) return false;
  if (!S_ISDIR(status.st_mode)) errno = ENOTDIR;
  return S_ISDIR(status.st_mode);
}

int Extract(const char* message, const char* directory) {
  if (!IsDirectory(directory)) return Fail(Reason(directory));
  zeb::terminal::MessageView view;
  if (!zeb::terminal::BuildMessageView(message, false, view)) return Fail(Reason(message));
  if (sodium_init() < 0) return Fail("libsodium cannot start");

  DirectoryTarget target(directory);
  const zeb::terminal::OpenTarget open = std::ref(target);
  const std::vector<ExtractedFile> files = view.mime
                                               ? zeb::terminal::ExtractMimeParts(message, open)
                                               : zeb::terminal::ExtractUuencodedFile(message, open);
  int status = 0;
  for (const ExtractedFile& file : files) {
    if (!file.complete) {
      status = Fail(file.path + ": write failed");
    } else if (!PrintFile(file)) {
      status = Fail(Reason(file.path));
    }
  }
  if (!target.error().empty()) status = Fail(target.error());
  if (files.empty() && status == 0) status = Fail(std::string(message) + ": no attached file");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("zebextract (ZEB Mail) %s\n", ZEB_VERSION);
    return 0;
  }
  if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return Extract(argv[1], argv[2]);
}
