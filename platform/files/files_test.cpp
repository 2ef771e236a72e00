// Files on a real disk in a temporary directory: handles and their reads and
// writes, creation and replacement, backslash paths, one-level directories,
// plain-name checks, flock locks between handles and between processes, the
// module's own file name and where module names are looked up.
#include "platform/files/files.h"

#include <fcntl.h>
#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/test_support.h"

namespace zeb {
namespace {

using zeb::testing::ReadText;
using zeb::testing::ScopedEnv;
using zeb::testing::TempDir;
using zeb::testing::WriteText;

// Checks the file functions by their effect on a real disk, mostly by making a change one way and
// looking at it another: what a handle wrote is read back with ReadText, and the mode of a new
// file is asked of stat. The fixture holds a temporary directory, and Path turns a short name into
// a path inside it. LockTest adds two handles open on one file and forks a child where a lock must
// be met from another process. The tests for module names need no fixture; they work on loaded
// code, the environment and the working directory.
class FilesTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return dir_ / name; }

  TempDir dir_;
};

// Failures come back as text, so they show up in the caller's comparison. The seek is absolute, so
// earlier calls on the handle don't matter; afterwards the position stands behind the last byte
// read.
std::string ReadAt(FileHandle file, std::int64_t offset, std::uint32_t n) {
  std::string data(n, '\0');
  // Seeking beyond the end is no failure: offset 50 in a ten-byte file passes here, and the read
  // then gives 0 bytes.
  if (SeekFile(file, offset, SeekFrom::Start) != offset) return "(seek failed)";
  const std::int32_t got = ReadFile(file, data.data(), n);
  if (got < 0) return "(read failed)";
  // Without the cut, a short read would leave NULs behind the data: 100 bytes asked at offset 7 of
  // ten leave a string of 3.
  data.resize(static_cast<std::size_t>(got));
  return data;
}

// --- Handles ---

TEST_F(FilesTest, CreateWriteSeekReadAndLength) {
  FileHandle file = CreateFile(Path("a.dat").c_str());
  ASSERT_NE(file, kNoFile);
  EXPECT_EQ(WriteFile(file, "hello world", 11), 11);
  EXPECT_EQ(FileLength(file), 11);
  EXPECT_EQ(SeekFile(file, 0, SeekFrom::Current), 11);  // length left the position alone
  EXPECT_EQ(ReadAt(file, 6, 5), "world");
  // ReadAt left the position at 11. Five back from the end is 11 - 5 = 6, and the next seek goes
  // on from there: 6 + 2 = 8.
  EXPECT_EQ(SeekFile(file, -5, SeekFrom::End), 6);
  EXPECT_EQ(SeekFile(file, 2, SeekFrom::Current), 8);
  EXPECT_TRUE(FlushFile(file));
  CloseFile(file);
  EXPECT_EQ(file, kNoFile);
  EXPECT_EQ(ReadText(Path("a.dat")), "hello world");
}

TEST_F(FilesTest, ReadingPastTheEndGivesWhatIsLeftThenNothing) {
  WriteText(Path("a.dat"), "0123456789");
  FileHandle file = OpenFile(Path("a.dat").c_str(), FileAccess::Read);
  ASSERT_NE(file, kNoFile);
  EXPECT_EQ(ReadAt(file, 7, 100), "789");
  char byte;
  // The position is now 10, the end of the file, so the first read gives nothing and the result is
  // 0, not -1.
  EXPECT_EQ(ReadFile(file, &byte, 1), 0);
  EXPECT_EQ(ReadAt(file, 50, 4), "");
  CloseFile(file);
}

TEST_F(FilesTest, OpenFileOfMissingFileFails) {
  // Cleared first, so the ENOENT checked below must come from this open.
  errno = 0;
  EXPECT_EQ(OpenFile(Path("missing").c_str(), FileAccess::ReadWrite), kNoFile);
  EXPECT_EQ(errno, ENOENT);
  // Opening for reading and writing must not create the file, which OpenOrCreateFile would do.
  EXPECT_FALSE(FileExists(Path("missing").c_str()));
}

TEST_F(FilesTest, ReadOnlyHandleRefusesWrites) {
  WriteText(Path("a.dat"), "keep");
  FileHandle file = OpenFile(Path("a.dat").c_str(), FileAccess::Read);
  ASSERT_NE(file, kNoFile);
  // The system refuses a write on a descriptor opened with O_RDONLY, and WriteFile turns that into
  // -1.
  EXPECT_EQ(WriteFile(file, "x", 1), -1);
  CloseFile(file);
  EXPECT_EQ(ReadText(Path("a.dat")), "keep");
}

TEST_F(FilesTest, CreateFileEmptiesAnExistingFile) {
  WriteText(Path("a.dat"), "old content");
  FileHandle file = CreateFile(Path("a.dat").c_str());
  ASSERT_NE(file, kNoFile);
  EXPECT_EQ(FileLength(file), 0);
  CloseFile(file);
  EXPECT_EQ(ReadText(Path("a.dat")), "");
}

TEST_F(FilesTest, OpenOrCreateKeepsContentAndCreatesWhenMissing) {
  WriteText(Path("a.dat"), "old content");
  FileHandle file = OpenOrCreateFile(Path("a.dat").c_str());
  ASSERT_NE(file, kNoFile);
  EXPECT_EQ(FileLength(file), 11);
  EXPECT_EQ(WriteFile(file, "new", 3), 3);  // writes from the start
  CloseFile(file);
  // Three bytes replaced "old" and the other eight stayed, since OpenOrCreateFile neither empties
  // the file nor appends.
  EXPECT_EQ(ReadText(Path("a.dat")), "new content");

  FileHandle fresh = OpenOrCreateFile(Path("b.dat").c_str());
  ASSERT_NE(fresh, kNoFile);
  EXPECT_EQ(FileLength(fresh), 0);
  CloseFile(fresh);
  EXPECT_TRUE(FileExists(Path("b.dat").c_str()));
}

TEST_F(FilesTest, TruncateCutsTheFileAndKeepsThePosition) {
  WriteText(Path("index.fld"), "0123456789");
  FileHandle file = OpenFile(Path("index.fld").c_str(), FileAccess::ReadWrite);
  ASSERT_NE(file, kNoFile);
  // Position 6 lies beyond the new length of 4, so a truncation that pulled the position back to
  // the end would be noticed.
  ASSERT_EQ(SeekFile(file, 6, SeekFrom::Start), 6);
  EXPECT_TRUE(TruncateFile(file, 4));
  EXPECT_EQ(FileLength(file), 4);
  EXPECT_EQ(SeekFile(file, 0, SeekFrom::Current), 6);
  EXPECT_EQ(ReadText(Path("index.fld")), "0123");
  EXPECT_TRUE(TruncateFile(file, 0));
  CloseFile(file);
  EXPECT_EQ(ReadText(Path("index.fld")), "");
}

TEST_F(FilesTest, NewFilesTakeTheirModeFromTheUmask) {
  // The umask belongs to the whole process. It is put back before the first assertion, because a
  // failing ASSERT leaves the test at once and later tests would run with 027.
  const mode_t old = ::umask(027);
  FileHandle file = CreateFile(Path("a.dat").c_str());
  const bool made = MakeDirectory(Path("d").c_str());
  ::umask(old);
  ASSERT_NE(file, kNoFile);
  ASSERT_TRUE(made);
  CloseFile(file);
  struct stat st;
  ASSERT_EQ(::stat(Path("a.dat").c_str(), &st), 0);
  // 0666 without the bits of 027 is 0640. Masking with 0777 drops the file type, which st_mode
  // holds as well.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(::stat(Path("d").c_str(), &st), 0);
  // Directories start from 0777, so the same umask leaves 0750.
  EXPECT_EQ(st.st_mode & 0777, 0750u);
}

TEST_F(FilesTest, HandlesAreNotInheritedByPrograms) {
  FileHandle file = CreateFile(Path("a.dat").c_str());
  ASSERT_NE(file, kNoFile);
  // The flag is read back instead of starting a program. A bad descriptor would give -1, which has
  // this bit set too, so the ASSERT_NE above is needed.
  EXPECT_NE(::fcntl(file, F_GETFD) & FD_CLOEXEC, 0);
  CloseFile(file);
}

TEST(CloseFile, IgnoresNoFile) {
  FileHandle none = kNoFile;
  CloseFile(none);
  EXPECT_EQ(none, kNoFile);
}

// --- Names and directories ---

TEST_F(FilesTest, RenameReplacesTheTarget) {
  WriteText(Path("new.tmp"), "new");
  WriteText(Path("index.fld"), "old");
  ASSERT_TRUE(RenameFile(Path("new.tmp").c_str(), Path("index.fld").c_str()));
  EXPECT_FALSE(FileExists(Path("new.tmp").c_str()));
  EXPECT_EQ(ReadText(Path("index.fld")), "new");
  // The first rename took the old name away, so there is nothing left to move.
  EXPECT_FALSE(RenameFile(Path("new.tmp").c_str(), Path("other").c_str()));
}

TEST_F(FilesTest, FileIdTellsAReplacedFileFromTheSameOne) {
  WriteText(Path("list"), "old");
  FileHandle first = OpenFile(Path("list").c_str(), FileAccess::Read);
  // Opened with another access on purpose: the id must depend on the file, not on how it was
  // opened.
  FileHandle again = OpenFile(Path("list").c_str(), FileAccess::ReadWrite);
  FileId a, b, c;
  ASSERT_TRUE(FileIdOf(first, &a));
  ASSERT_TRUE(FileIdOf(again, &b));
  EXPECT_EQ(a, b);
  // The old file still exists here, and two handles keep it open after the rename, so the file
  // system cannot give its inode number to the new one.
  WriteText(Path("list.tmp"), "new");
  ASSERT_TRUE(RenameFile(Path("list.tmp").c_str(), Path("list").c_str()));
  FileHandle replaced = OpenFile(Path("list").c_str(), FileAccess::Read);
  ASSERT_TRUE(FileIdOf(replaced, &c));
  EXPECT_FALSE(a == c);
  FileHandle none = kNoFile;
  EXPECT_FALSE(FileIdOf(none, &c));
  // Pointers, because CloseFile sets the caller's own variable to kNoFile; a loop over copies
  // would leave the old numbers in the three handles.
  for (FileHandle* f : {&first, &again, &replaced}) CloseFile(*f);
}

// One handle stays open while names change around it; the answer must follow the file, not the
// name it was opened under.
TEST_F(FilesTest, IsFileAtFollowsRenamesAndRemovals) {
  FileHandle file = CreateFile(Path("netid.dat.new").c_str());
  ASSERT_NE(file, kNoFile);
  EXPECT_TRUE(IsFileAt(file, Path("netid.dat.new").c_str()));
  WriteText(Path("other"), "x");
  EXPECT_FALSE(IsFileAt(file, Path("other").c_str())) << "another file of its own";
  ASSERT_TRUE(RenameFile(Path("netid.dat.new").c_str(), Path("netid.dat").c_str()));
  EXPECT_FALSE(IsFileAt(file, Path("netid.dat.new").c_str())) << "renamed away";
  EXPECT_TRUE(IsFileAt(file, Path("netid.dat").c_str()));
  WriteText(Path("netid.dat.new"), "");
  EXPECT_FALSE(IsFileAt(file, Path("netid.dat.new").c_str())) << "a new file took the name";
  // Removing the last name leaves the open file alive behind the handle, so only the lookup by
  // name can give false here.
  ASSERT_TRUE(RemoveFile(Path("netid.dat").c_str()));
  EXPECT_FALSE(IsFileAt(file, Path("netid.dat").c_str())) << "removed";
  CloseFile(file);
}

TEST_F(FilesTest, RemoveFileRemovesOnlyWhatExists) {
  WriteText(Path("a.dat"), "x");
  EXPECT_TRUE(RemoveFile(Path("a.dat").c_str()));
  EXPECT_FALSE(FileExists(Path("a.dat").c_str()));
  EXPECT_FALSE(RemoveFile(Path("a.dat").c_str()));
}

TEST_F(FilesTest, MakeDirectoryCreatesOneLevel) {
  EXPECT_TRUE(MakeDirectory(Path("usr").c_str()));
  struct stat st;
  ASSERT_EQ(::stat(Path("usr").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(MakeDirectory(Path("usr").c_str()));  // existing: success
  // With the parent missing, mkdir fails with something other than EEXIST, so MakeDirectory gives
  // up without a stat.
  EXPECT_FALSE(MakeDirectory(Path("no/such/parent").c_str()));
  EXPECT_FALSE(FileExists(Path("no").c_str()));
  WriteText(Path("plain"), "");
  // mkdir answers EEXIST here just as for a directory; the S_ISDIR check in MakeDirectory tells
  // the two apart.
  EXPECT_FALSE(MakeDirectory(Path("plain").c_str()));  // a file in the way
}

TEST_F(FilesTest, BackslashPathsAreOpenedNatively) {
  const std::string base = dir_.path();
  ASSERT_TRUE(MakeDirectory((base + "\\usr").c_str()));
  // Each level needs its own call, since MakeDirectory makes only the last one.
  ASSERT_TRUE(MakeDirectory((base + "\\usr\\caller").c_str()));
  const std::string formed = base + "\\usr\\caller\\zeb00001.fld";
  FileHandle file = CreateFile(formed.c_str());
  ASSERT_NE(file, kNoFile);
  EXPECT_EQ(WriteFile(file, "rec", 3), 3);
  CloseFile(file);
  // Read back with slashes: this finds the file only if real directories were made, not one entry
  // with backslashes in its name.
  EXPECT_EQ(ReadText(base + "/usr/caller/zeb00001.fld"), "rec");
  EXPECT_TRUE(FileExists(formed.c_str()));
  EXPECT_TRUE(RenameFile(formed.c_str(), (base + "\\usr\\caller\\zeb00002.fld").c_str()));
  EXPECT_TRUE(RemoveFile((base + "\\usr\\caller\\zeb00002.fld").c_str()));
}

TEST(NativePath, TurnsBackslashesAndNothingElse) {
  EXPECT_EQ(NativePath("\\srv\\uucp\\usr\\bob\\zeb00001.fld"), "/srv/uucp/usr/bob/zeb00001.fld");
  EXPECT_EQ(NativePath("C:\\AUTOEXEC.BAT"), "C:/AUTOEXEC.BAT");
  EXPECT_EQ(NativePath("Mixed/Case Name.TXT"), "Mixed/Case Name.TXT");
  EXPECT_EQ(NativePath(""), "");
}

TEST(IsPlainFileName, AcceptsOnlyNamesWithoutDirectoryParts) {
  struct Case {
    const char* name;
    bool plain;
  };
  // Only the exact names "." and ".." are refused as dots, so "..." and ".hidden" pass;
  // "..\netid.dat" fails for its backslash and "a:b" for its colon.
  const Case cases[] = {
      {"ok.txt", true},
      {"", false},
      {".", false},
      {"..", false},
      {"..\\netid.dat", false},
      {"C:\\AUTOEXEC.BAT", false},
      {"a/b", false},
      {"a:b", false},
      {"...", true},
      {".hidden", true},
      {"zeb00001.fld", true},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, as all rows share one EXPECT.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPlainFileName(c.name), c.plain);
  }
}

// --- Locks ---

class LockTest : public FilesTest {
 protected:
  void SetUp() override {
    WriteText(Path("netid.dat"), "");
    // Two separate opens, because a flock lock belongs to the open file: a duplicated descriptor
    // would share the first one's lock instead of meeting it.
    first_ = OpenFile(Path("netid.dat").c_str(), FileAccess::ReadWrite);
    second_ = OpenFile(Path("netid.dat").c_str(), FileAccess::ReadWrite);
    ASSERT_NE(first_, kNoFile);
    ASSERT_NE(second_, kNoFile);
  }
  // gtest runs this even when SetUp or the test failed. A handle that never opened, or that the
  // test closed itself, is kNoFile and is passed over.
  void TearDown() override {
    CloseFile(first_);
    CloseFile(second_);
  }

  // Whether a forked child, on a handle of its own, gets the lock at once.
  bool ChildGetsLock(LockKind kind) {
    const std::string path = Path("netid.dat");
    const pid_t child = ::fork();
    if (child == 0) {
      // The child needs an open of its own: the handles it inherits share the parent's open files,
      // and locking through them would act on the parent's lock. It leaves by _exit, so it neither
      // runs on into the test nor flushes inherited output twice.
      FileHandle own = OpenFile(path.c_str(), FileAccess::ReadWrite);
      ::_exit(own != kNoFile && LockFile(own, kind, /*wait=*/false) ? 0 : 1);
    }
    int status = 0;
    // Waiting also makes sure that the child's own lock is gone before the test goes on, since its
    // handle closes when it ends.
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  FileHandle first_ = kNoFile;
  FileHandle second_ = kNoFile;
};

TEST_F(LockTest, ExclusiveLockExcludesAnotherHandleOfTheSameProcess) {
  ASSERT_TRUE(LockFile(first_, LockKind::Exclusive, /*wait=*/false));
  errno = 0;
  // Waiting here would never end, as the holder of the lock is this same thread.
  EXPECT_FALSE(LockFile(second_, LockKind::Exclusive, /*wait=*/false));
  // LockFile retries only EINTR, so the reason flock gives reaches the caller.
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_FALSE(LockFile(second_, LockKind::Shared, /*wait=*/false));
  ASSERT_TRUE(UnlockFile(first_));
  EXPECT_TRUE(LockFile(second_, LockKind::Exclusive, /*wait=*/false));
}

TEST_F(LockTest, ExclusiveLockExcludesAnotherProcess) {
  ASSERT_TRUE(LockFile(first_, LockKind::Exclusive));
  EXPECT_FALSE(ChildGetsLock(LockKind::Exclusive));
  EXPECT_FALSE(ChildGetsLock(LockKind::Shared));
  ASSERT_TRUE(UnlockFile(first_));
  EXPECT_TRUE(ChildGetsLock(LockKind::Exclusive));
}

TEST_F(LockTest, ClosingOneHandleKeepsAnotherHandlesLock) {
  ASSERT_TRUE(LockFile(first_, LockKind::Exclusive));
  // A handle that never held the lock. With fcntl record locks, closing it would drop every lock
  // the process has on the file; flock must not do so.
  FileHandle third = OpenFile(Path("netid.dat").c_str(), FileAccess::Read);
  ASSERT_NE(third, kNoFile);
  CloseFile(third);
  EXPECT_FALSE(LockFile(second_, LockKind::Exclusive, /*wait=*/false));
  EXPECT_FALSE(ChildGetsLock(LockKind::Exclusive));
  // The child is already gone, so no inherited copy of this handle keeps the open file, and its
  // lock, alive.
  CloseFile(first_);  // closing the holder drops its lock
  EXPECT_TRUE(LockFile(second_, LockKind::Exclusive, /*wait=*/false));
}

TEST_F(LockTest, SharedLocksCoexistAndKeepWritersOut) {
  ASSERT_TRUE(LockFile(first_, LockKind::Shared, /*wait=*/false));
  EXPECT_TRUE(LockFile(second_, LockKind::Shared, /*wait=*/false));
  EXPECT_TRUE(ChildGetsLock(LockKind::Shared));
  // The earlier child gave up its shared lock on ending; the two handles here are what keeps the
  // exclusive one out.
  EXPECT_FALSE(ChildGetsLock(LockKind::Exclusive));
}

// --- The module's file and where module names are looked up ---

int FunctionInTheTestProgram() {
  // Only this function's address matters, as code that lies in the main program; no check looks at
  // the value.
  return 1;
}

// realpath allocates the result when given no buffer, so it is freed here. A failure gives an
// empty string.
std::string RealPath(const char* path) {
  char* resolved = ::realpath(path, nullptr);
  std::string result = resolved != nullptr ? resolved : "";
  std::free(resolved);
  return result;
}

TEST(ModuleFileName, NamesTheTestProgramForItsOwnCode) {
  char name[PATH_MAX];
  ASSERT_TRUE(
      ModuleFileName(reinterpret_cast<const void*>(&FunctionInTheTestProgram), name, sizeof name));
  EXPECT_EQ(name[0], '/');
  EXPECT_EQ(std::string(name), RealPath("/proc/self/exe"));
  // The part after the last slash must be the program's own name, so the test depends on the
  // binary being called files_test.
  EXPECT_EQ(std::string(name).substr(std::string(name).rfind('/') + 1), "files_test");
}

TEST(ModuleFileName, NamesTheSharedObjectThatHoldsTheAddress) {
  char name[PATH_MAX];
  ASSERT_TRUE(
      ModuleFileName(reinterpret_cast<const void*>(&gnu_get_libc_version), name, sizeof name));
  const std::string path = name;
  EXPECT_EQ(path[0], '/');
  EXPECT_NE(path, RealPath("/proc/self/exe"));
  EXPECT_NE(path.find("libc"), std::string::npos) << path;
  // Resolving the path again changes nothing, which shows that no symbolic link was left in it.
  EXPECT_EQ(RealPath(name), path);  // already resolved
}

TEST(ModuleFileName, FailsWhenThePathDoesNotFit) {
  char name[4];
  EXPECT_FALSE(
      ModuleFileName(reinterpret_cast<const void*>(&FunctionInTheTestProgram), name, sizeof name));
  // Four bytes hold three characters and the NUL. The array starts uninitialised, so the NUL must
  // come from the call: even a path that is cut short is terminated.
  EXPECT_EQ(name[3], '\0');
}

TEST(ResolveModuleFile, LooksBareNamesUpInTheModuleDirectory) {
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  const std::string here = std::string(cwd) + "/zebterm.dll";
  struct Case {
    const char* moduleDir;  // nullptr: unset
    const char* name;
    std::string path;
  };
  // A directory ending in a slash gets no second one, and an empty variable counts as unset. A
  // name with a directory part skips the variable: "mods\zebterm.dll" only has its backslash
  // turned and stays relative.
  const Case cases[] = {
      {"/srv/bbs/modules", "zebterm.dll", "/srv/bbs/modules/zebterm.dll"},
      {"/srv/bbs/modules/", "zebterm.dll", "/srv/bbs/modules/zebterm.dll"},
      {"", "zebterm.dll", here},
      {nullptr, "zebterm.dll", here},
      {"/srv/bbs/modules", "mods\\zebterm.dll", "mods/zebterm.dll"},
      {"/srv/bbs/modules", "/opt/zeb/zebserv.dll", "/opt/zeb/zebserv.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.moduleDir ? c.moduleDir : "(unset)") + " " + c.name);
    ScopedEnv env("ZEB_MODULE_DIR",
                  c.moduleDir ? std::optional<std::string>(c.moduleDir) : std::nullopt);
    EXPECT_EQ(ResolveModuleFile(c.name), c.path);
  }
}

}  // namespace
}  // namespace zeb

namespace zeb {
namespace {

TEST(CreateNewFile, CreatesOnlyWhereNoFileIs) {
  zeb::testing::TempDir dir;
  const std::string path = dir / "new";
  FileHandle file = CreateNewFile(path.c_str());
  ASSERT_NE(file, kNoFile);
  EXPECT_EQ(WriteFile(file, "first", 5), 5);
  CloseFile(file);

  // The same name again: the file made above must now make the call fail, not be opened or
  // emptied.
  file = CreateNewFile(path.c_str());
  EXPECT_EQ(file, kNoFile);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(zeb::testing::ReadText(path), "first") << "the file there is left as it is";
}

TEST(FlushDirectory, FlushesADirectoryAndSaysWhyNot) {
  zeb::testing::TempDir dir;
  EXPECT_TRUE(FlushDirectory(dir.path().c_str()));
  const std::string missing = dir / "missing";
  EXPECT_FALSE(FlushDirectory(missing.c_str()));
  EXPECT_EQ(errno, ENOENT);
  const std::string file = dir / "file";
  // This path exists, so the refusal below has to come from its not being a directory.
  zeb::testing::WriteText(file, "");
  EXPECT_FALSE(FlushDirectory(file.c_str())) << "a file is no directory";
}

TEST(RenameFileNoReplace, MovesOnlyOntoAFreeName) {
  zeb::testing::TempDir dir;
  const std::string from = dir / "from";
  const std::string to = dir / "to";
  zeb::testing::WriteText(from, "moved");
  EXPECT_TRUE(RenameFileNoReplace(from.c_str(), to.c_str()));
  EXPECT_EQ(zeb::testing::ReadText(to), "moved");
  EXPECT_FALSE(zeb::testing::Exists(from));

  // Different text from what the target holds, so a replacement would show in either file.
  zeb::testing::WriteText(from, "second");
  EXPECT_FALSE(RenameFileNoReplace(from.c_str(), to.c_str()));
  EXPECT_EQ(zeb::testing::ReadText(from), "second") << "both files stay as they are";
  EXPECT_EQ(zeb::testing::ReadText(to), "moved");
}

TEST(RenameFileNoReplace, WhereTheKernelCannotRefuseATargetALinkDoesIt) {
  zeb::testing::TempDir dir;
  const std::string from = dir / "from";
  const std::string to = dir / "to";
  zeb::testing::WriteText(from, "moved");
  // Each step's failure is one bit of the child's exit code.
  const int failed = zeb::testing::WithRenameat2Failing([&] {
    // The steps run in a child process, where a failed EXPECT would not reach the parent's
    // results, so each one is noted as a bit.
    int bits = 0;
    // Calls the system directly first, to prove that the failure is in force. EINVAL is one of the
    // errors that send RenameFileNoReplace on to link and unlink.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ||
        errno != EINVAL) {
      bits |= 1;  // the call does fail here
    }
    if (!RenameFileNoReplace(from.c_str(), to.c_str())) bits |= 2;
    // Both halves are needed: the link gives the new name its content, and the unlink takes the
    // old name away.
    if (zeb::testing::ReadText(to) != "moved" || zeb::testing::Exists(from)) bits |= 4;
    zeb::testing::WriteText(from, "second");
    // link refuses an existing name, so the function returns false before it reaches the unlink,
    // and the source survives.
    if (RenameFileNoReplace(from.c_str(), to.c_str())) bits |= 8;
    if (zeb::testing::ReadText(from) != "second" || zeb::testing::ReadText(to) != "moved") {
      bits |= 16;
    }
    // The bits add up: a move that never happened would give 2 + 4 = 6 from the first half.
    return bits;
  });
  EXPECT_EQ(failed, 0) << "1: renameat2 worked, 2: no move, 4: not moved whole, 8: an existing "
                          "target was replaced, 16: the files changed";
}

}  // namespace
}  // namespace zeb
