// Safe names and exclusive creation for saved attachments; see
// attachment_files.h.
#include "mail/attachment_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "mail/file_types.h"
#include "platform/text/utf8.h"

namespace zeb::mail {
namespace {

// Makes names from messages fit for a directory and writes one attachment to a new file.
// SafeFileName decodes the name, takes its last component, drops controls, trims both ends and
// fits the length, in that order, since the later steps work on what the earlier ones leave.
// SaveAttachment does none of this: it uses the name in the Reading as it stands and asks
// NumberedName for another while names are taken. ExtensionStart and FittedName serve both paths,
// so cutting and numbering agree on where the extension begins.
constexpr int kLastNumber = 9999;

// Controls and the marks that reorder or hide what a name shows
// ("report\u202Efdp.exe" reads as "reportexe.pdf").
bool IsControl(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x200E || code == 0x200F ||
         (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

// After the last '/' or '\', and after a drive ("C:", as a Windows mailer
// names "C:\\x.doc" and a quoted string then reads it as "C:x.doc").
std::string_view LastComponent(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // The colon must be the second byte and follow a letter, so "Re: minutes.txt" stays whole.
  // isalpha is undefined for negative values, which a plain char holding a UTF-8 byte can have,
  // hence the cast.
  const bool drive =
      name.size() > 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])) != 0;
  return drive ? name.substr(2) : name;
}

std::string WithoutControls(std::string_view name) {
  std::string kept;
  for (std::size_t at = 0; at < name.size();) {
    char32_t code;
    // The character's own bytes are copied, not encoded again. The loop ends only if each decode
    // reports at least one byte taken.
    const std::size_t length = DecodeUtf8At(name, at, &code);
    if (!IsControl(code)) kept.append(name.substr(at, length));
    at += length;
  }
  return kept;
}

bool IsDotOrBlank(char c) {
  return c == '.' || c == ' ';
}

// The result is a view into the argument's storage, which must outlive it. Trimming the front is
// what turns ".." into nothing and ".bashrc" into "bashrc".
std::string_view TrimmedOfDotsAndBlanks(std::string_view name) {
  while (!name.empty() && IsDotOrBlank(name.front())) name.remove_prefix(1);
  while (!name.empty() && IsDotOrBlank(name.back())) name.remove_suffix(1);
  return name;
}

bool IsCompression(std::string_view extension) {
  static constexpr std::string_view kCompressions[] = {".gz", ".bz2", ".xz",   ".zst",
                                                       ".Z",  ".lz",  ".lzma", ".br"};
  for (const std::string_view c : kCompressions) {
    if (extension == c) return true;
  }
  return false;
}

// Where the extension begins: ".pdf", ".tar.gz"; the name's size when it has none.
std::size_t ExtensionStart(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A dot in first place has no stem before it, and an ending over 32 bytes, dot included, counts
  // as part of the name.
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > 32) return name.size();
  // In "archive.tar.gz" the last dot is at 11 and ".tar" starts at 7, so 7 is returned. A bare
  // ".tar.gz" has its last dot at 4, which leaves no stem, so 4 is returned.
  if (IsCompression(name.substr(dot)) && dot >= 4 && name.substr(dot - 4, 4) == ".tar" && dot > 4) {
    return dot - 4;
  }
  return dot;
}

// The stem cut so that stem and extension take at most kMaxFileName bytes.
std::string FittedName(std::string_view stem, std::string_view extension) {
  if (stem.size() + extension.size() <= kMaxFileName) {
    return std::string(stem) + std::string(extension);
  }
  // Past this point the extension is shorter than the limit, so the unsigned subtraction below
  // cannot wrap.
  if (extension.size() >= kMaxFileName / 2) {
    return std::string(CutUtf8(std::string(stem) + std::string(extension), kMaxFileName));
  }
  // With ".pdf" the stem gets 255 - 4 = 251 bytes, or 250 when it is all two-byte characters. The
  // cut can expose a dot or blank, which the next line drops before the extension is joined on.
  std::string_view cut = CutUtf8(stem, kMaxFileName - extension.size());
  while (!cut.empty() && IsDotOrBlank(cut.back())) cut.remove_suffix(1);
  return std::string(cut) + std::string(extension);
}

std::string Failure(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

}  // namespace

std::string SafeFileName(std::string_view name) {
  const std::string utf8 = IsValidUtf8(name) ? std::string(name) : Utf8FromWindows1252(name);
  const std::string kept = WithoutControls(LastComponent(utf8));
  // Trimming waits until the controls are gone, because a dot hidden behind one becomes the first
  // character only then.
  const std::string_view trimmed = TrimmedOfDotsAndBlanks(kept);
  const std::size_t extension = ExtensionStart(trimmed);
  std::string fitted = FittedName(trimmed.substr(0, extension), trimmed.substr(extension));
  return std::string(TrimmedOfDotsAndBlanks(fitted));
}

std::string NameByType(int number, std::string_view type) {
  const std::string_view extension = ExtensionOfType(type);
  std::string name = "attachment-" + std::to_string(number);
  if (!extension.empty()) name += "." + std::string(extension);
  return name;
}

std::string NumberedName(std::string_view name, int n) {
  const std::size_t extension = ExtensionStart(name);
  const std::string stem = std::string(name.substr(0, extension)) + " (" + std::to_string(n) + ")";
  const std::string_view ext = name.substr(extension);
  if (stem.size() + ext.size() <= kMaxFileName) return stem + std::string(ext);
  const std::string suffix = " (" + std::to_string(n) + ")";
  // The number travels as part of the extension, so the cut falls on the stem alone. For 251
  // letters, ".pdf" and 9999, suffix and extension take 7 + 4 = 11 bytes and the stem keeps 244.
  // When the two would reach half the limit, the number stays and the extension goes.
  return FittedName(name.substr(0, extension), suffix.size() + ext.size() < kMaxFileName / 2
                                                   ? suffix + std::string(ext)
                                                   : suffix);
}

SavedFile SaveAttachment(const Message& message, int number, const std::string& directory) {
  SavedFile saved;
  const Attachment* attachment = nullptr;
  for (const Attachment& a : message.reading().attachments) {
    if (a.number == number) attachment = &a;
  }
  if (attachment == nullptr) {
    saved.error = "the message has no attachment " + std::to_string(number);
    return saved;
  }
  // Creating and unlinking both go through this descriptor, so they act on the same directory even
  // if its path is renamed meanwhile.
  const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    saved.error = Failure("cannot open the directory " + directory, errno);
    return saved;
  }
  std::string name;
  int fd = -1;
  for (int n = 1; n <= kLastNumber && fd < 0; ++n) {
    name = n == 1 ? attachment->name : NumberedName(attachment->name, n);
    // With O_EXCL a symbolic link at the name also gives EEXIST, even a dangling one, so it counts
    // as taken and the next number is tried.
    fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Other errors, such as a directory without write permission, end the search at once instead
    // of running through the numbers.
    if (fd < 0 && errno != EEXIST) {
      saved.error = Failure("cannot create " + directory + "/" + name, errno);
      close(dir);
      return saved;
    }
  }
  if (fd < 0) {
    saved.error = "no free name for " + attachment->name + " in " + directory + " (up to " +
                  NumberedName(attachment->name, kLastNumber) + " all taken)";
    close(dir);
    return saved;
  }
  // Cleared so that a failed write which sets no errno can be told apart; it is then reported as
  // EIO.
  errno = 0;
  bool written = message.WriteAttachment(number, fd);
  int error = errno;
  // close can report a delayed write error, which makes the save a failure. The error of an
  // earlier failed write is kept instead.
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    // O_EXCL made this name a new file, so removing the partial copy takes away nothing that stood
    // there before.
    unlinkat(dir, name.c_str(), 0);
    saved.error = Failure("cannot write " + directory + "/" + name, error != 0 ? error : EIO);
    close(dir);
    return saved;
  }
  close(dir);
  saved.path = directory + "/" + name;
  return saved;
}

}  // namespace zeb::mail
