// Files as the modules use them: paths formed with backslashes in the
// system's formats ("%s\usr\%s\zeb%05ld.fld"), turned native at the moment a
// file is opened; integer file handles that a plain record such as the
// session block can keep; one-level directory creation; advisory locks;
// text-mode line reading; and the one check that a name which arrives from
// the peer is a plain file name before it becomes part of a path.
//
// Failure is reported once per call, never thrown: handle operations return
// kNoFile or -1, the others false. errno tells the reason where a caller logs
// it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace zeb {

using FileHandle = std::int32_t;
inline constexpr FileHandle kNoFile = -1;

enum class FileAccess { Read, Write, ReadWrite };
enum class SeekFrom { Start, Current, End };
enum class LockKind { Shared, Exclusive };

// The native form of a system path: every backslash becomes the native
// separator. Nothing else is changed (a drive letter stays part of the name).
std::string NativePath(std::string_view systemPath);

// Opens an existing file; other processes are not denied access.
FileHandle OpenFile(const char* path, FileAccess access);
// Creates a file for reading and writing, emptying one that exists.
FileHandle CreateFile(const char* path);
// Opens for reading and writing, creating the file when it does not exist
// (an existing file keeps its content).
FileHandle OpenOrCreateFile(const char* path);

// Reads up to n bytes; fewer only at the end of the file. -1 on error.
std::int32_t ReadFile(FileHandle file, void* buffer, std::uint32_t n);
// Writes all n bytes or reports -1.
std::int32_t WriteFile(FileHandle file, const void* buffer, std::uint32_t n);
// Moves the file position; returns the new position or -1.
std::int64_t SeekFile(FileHandle file, std::int64_t offset, SeekFrom from);
// Length in bytes, the position unchanged; -1 on error.
std::int64_t FileLength(FileHandle file);
// Cuts (or extends with zero bytes) the file to `length`; the position is
// unchanged.
bool TruncateFile(FileHandle file, std::int64_t length);
// Forces written data to the disk.
bool FlushFile(FileHandle file);
// Closes the file and sets the handle to kNoFile; kNoFile is ignored.
void CloseFile(FileHandle& file);

bool RemoveFile(const char* path);
// Renames, replacing an existing file of the new name in one step.
bool RenameFile(const char* from, const char* to);
// Renames only when no file of the new name exists; otherwise fails and
// leaves both files as they are. On file systems where the kernel cannot
// rename so, the file is linked to the new name and unlinked from the old.
bool RenameFileNoReplace(const char* from, const char* to);
bool FileExists(const char* path);
// Creates one directory level; a directory that exists already is success.
bool MakeDirectory(const char* path);

// Advisory whole-file locks, shared between processes and between handles of
// one process alike (two sessions of one host exclude each other too).
// With wait false the call fails at once when another holder has the lock.
// A lock belongs to the open file, not the process: closing one handle never
// drops the lock another handle holds, and a handle inherited over fork
// shares its lock with the parent's.
bool LockFile(FileHandle file, LockKind kind, bool wait = true);
bool UnlockFile(FileHandle file);

// A name that may become part of a path: not empty, no backslash, slash or
// colon, and neither "." nor "..".
bool IsPlainFileName(std::string_view name);

// Absolute native path of the shared object (or program) that holds
// `address`, symbolic links resolved. False when no loaded object holds it or
// the path does not fit in `size`.
bool ModuleFileName(const void* address, char* out, std::size_t size);

// Where a bare file name (no slash or backslash) lies: joined to the directory in
// the environment variable `dirVariable` when it is set and not empty, else
// to the working directory (absolute, as getcwd names it; the bare name when
// the working directory cannot be named). A name with a directory part is
// returned as NativePath(name).
std::string LocateFile(std::string_view name, const char* dirVariable);

// Where a module file name ("zebterm.dll") is looked up: LocateFile with
// ZEB_MODULE_DIR.
std::string ResolveModuleFile(std::string_view name);

// Reads a text file line by line in text mode: CR LF becomes LF, and each
// read returns at most kMaxLineRead characters (a longer line comes in several
// reads), the LF included when it fits.
class TextReader {
 public:
  static constexpr std::size_t kMaxLineRead = 511;

  TextReader() = default;
  explicit TextReader(const char* path) { Open(path); }
  ~TextReader() { Close(); }
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  bool Open(const char* path);
  bool IsOpen() const { return file_ != nullptr; }
  void Close();

  // Reads the next piece of a line into `out` (size bytes, at most
  // min(size - 1, kMaxLineRead) characters) and terminates it. Returns the
  // number of characters, 0 at the end of the file (and when size < 2 or
  // the reader is not open). A CR not followed by LF is kept as it is.
  std::size_t ReadLine(char* out, std::size_t size);

 private:
  int Next();  // next byte after CR LF translation, or EOF
  std::FILE* file_ = nullptr;
  int pending_ = -1;  // a byte read ahead after a CR
};

}  // namespace zeb
