// zebextract as a separate process on real files: every part lands inside
// DIR under a safe name, never over a file that is there; files packed by
// mpack and GNU uuencode (every byte value, none, 100 KB) come back whole;
// the lines it prints (saving and --list) agree with sha256sum; the literal
// extraction takes only what the description's reader took; and its exit
// status says what happened.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "terminal/ui/attachment_test_support.h"

namespace zeb::testing {
namespace {

// One line as extraction prints it, split at its tabs. The size stays text, so a test compares it
// with std::to_string of a byte count.
struct Listed {
  std::string name;
  std::string size;
  std::string sha256;
};

CommandResult Extract(const std::vector<std::string>& arguments) {
  return RunCommand(ZEB_EXTRACT_PROGRAM, arguments);
}

// A field missing from a line is left empty and anything past the third is dropped, so callers
// check the number of lines and then each field. This fits the output of saving; --list puts a
// number first and a type in the middle, and its test splits its own lines.
std::vector<Listed> LinesOf(const std::string& out) {
  std::vector<Listed> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    Listed listed;
    std::istringstream fields(line);
    std::getline(fields, listed.name, '\t');
    std::getline(fields, listed.size, '\t');
    std::getline(fields, listed.sha256, '\t');
    lines.push_back(listed);
  }
  return lines;
}

// sha256sum prints 64 hex digits, then the file's name; the cut keeps the digits alone.
std::string Sha256sum(const std::string& path) {
  return RunPeer("sha256sum", {path}).out.substr(0, 64);
}

// Every file below the directory, by its path relative to it.
std::set<std::string> FilesBelow(const std::string& directory) {
  std::set<std::string> files;
  // The iterator does not descend through links to directories, but is_regular_file follows a
  // link: one that leads to a file is counted, a dangling one is not. Empty directories leave no
  // trace in the result.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    if (entry.is_regular_file()) {
      files.insert(std::filesystem::relative(entry.path(), directory).string());
    }
  }
  return files;
}

TEST(ZebExtract, EveryPartLandsInsideDirUnderASafeName) {
  TempDir base;
  // DIR sits three levels below the base so that a part escaping it is still seen: "../x" would
  // land in a/b and "../../../x" in the base itself, both covered by the listing from base.path().
  const std::string dir = base / "a/b/out";
  MakeDirs(dir);
  const CommandResult run = Extract({Fixture("several_parts.eml"), dir});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // In the order of the parts, which the printed lines must follow; the set compared below is
  // sorted and says nothing about order.
  const char* names[] = {"report.doc", "report (2).doc", "attachment-3", "profile", "AUTOEXEC.BAT"};
  EXPECT_EQ(
      FilesBelow(base.path()),
      (std::set<std::string>{"a/b/out/report.doc", "a/b/out/report (2).doc", "a/b/out/attachment-3",
                             "a/b/out/profile", "a/b/out/AUTOEXEC.BAT"}))
      << "the names taken, the unnamed part, no hidden file, and nothing outside DIR";
  EXPECT_EQ(ReadText(dir + "/report (2).doc"), "Report, second draft.\n");

  const std::vector<Listed> lines = LinesOf(run.out);
  // This has to stop the test on a mismatch, since a sixth line would index past the end of names.
  ASSERT_EQ(lines.size(), 5u) << run.out;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE(names[k]);
    const std::string path = dir + "/" + names[k];
    EXPECT_EQ(lines[k].name, names[k]);
    // Size and digest are taken from the file on disk, so the printed line is held to what was
    // really written.
    EXPECT_EQ(lines[k].size, std::to_string(ReadBytes(path).size()));
    EXPECT_EQ(lines[k].sha256, Sha256sum(path));
  }
}

TEST(ZebExtract, NeverReplacesAFileInDir) {
  TempDir dir;
  WriteText(dir / "report.doc", "mine");
  WriteText(dir / "report (2).doc", "mine too");
  // The link dangles. A check that follows links would find the name "profile" free, and writing
  // to it would create "elsewhere".
  std::filesystem::create_symlink(dir / "elsewhere", dir / "profile");
  const CommandResult run = Extract({Fixture("several_parts.eml"), dir.path()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadText(dir / "report.doc"), "mine");
  EXPECT_EQ(ReadText(dir / "report (2).doc"), "mine too");
  // Two names are taken beforehand, so numbering goes on from there in part order: the first draft
  // gets (3), the second (4).
  EXPECT_EQ(ReadText(dir / "report (3).doc"), "Report, first draft.\n");
  EXPECT_EQ(ReadText(dir / "report (4).doc"), "Report, second draft.\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere")) << "nothing written through a link";
  EXPECT_EQ(ReadText(dir / "profile (2)"), "export PATH=.\n");

  // The first run's files now occupy the names. The third part has no extension to keep last, so
  // its number goes at the very end.
  const CommandResult again = Extract({Fixture("several_parts.eml"), dir.path()});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(LinesOf(again.out).at(2).name, "attachment-3 (2)");
}

TEST(ZebExtract, ListGivesNumberNameTypeSizeAndDigestAndWritesNothing) {
  TempDir dir;
  const CommandResult run =
      RunCommand(ZEB_EXTRACT_PROGRAM, {"--list", Fixture("several_parts.eml")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream cut(line);
    // Five fields a row, counted from 0: name is 1, size is 3 and digest is 4.
    for (std::string field; std::getline(cut, field, '\t');) fields.push_back(field);
    rows.push_back(fields);
  }
  ASSERT_EQ(rows.size(), 5u) << run.out;
  // The size is that of the decoded text: "Report, first draft." is 20 characters, and the newline
  // makes 21.
  const std::vector<std::string> first = {
      "1", "report.doc", "application/octet-stream", "21",
      "e6c31ff289a8f3a654e67eb53b9c37708f0a3b08069701ba353451cbfee4e4ed"};
  EXPECT_EQ(rows[0], first);
  // Both drafts are listed under the same name, because the "(2)" comes only from a clash in a
  // directory. The loop at the end therefore compares sizes and digests but not names.
  EXPECT_EQ(rows[1][1], "report.doc") << "the name each would be saved under";
  EXPECT_EQ(rows[4][1], "AUTOEXEC.BAT");

  // The same digests as the files saved.
  const CommandResult saved = Extract({Fixture("several_parts.eml"), dir.path()});
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  const std::vector<Listed> lines = LinesOf(saved.out);
  ASSERT_EQ(lines.size(), rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k].at(3), lines[k].size);
    EXPECT_EQ(rows[k].at(4), lines[k].sha256);
  }
}

TEST(ZebExtract, LiteralTakesOnlyWhatTheDescriptionsReaderTook) {
  TempDir dir;
  WriteText(dir / "typed",
            "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
            "--b\nContent-Type: text/plain\n\ntext\n"
            "--b\nContent-Type: image/gif; name=\"a.gif\"\nContent-Transfer-Encoding: base64\n\n"
            "R0lGODlh\n"
            "--b\nContent-Type: application/octet-stream; name=\"b.bin\"\n"
            "Content-Transfer-Encoding: base64\n\nQUJD\n--b--\n");
  const std::string out = dir / "out";
  MakeDirs(out);
  const CommandResult literal = Extract({"--literal", dir / "typed", out});
  ASSERT_EQ(literal.exitCode, 0) << literal.err;
  // The image is left out although it has a name and is base64 too; its content type is what
  // differs.
  EXPECT_EQ(FilesBelow(out), std::set<std::string>{"b.bin"}) << "the octet-stream part only";
  const CommandResult decoded = Extract({dir / "typed", out});
  ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
  // The same directory is used again, so b.bin from the literal run is still there and the second
  // copy becomes "b (2).bin". The unnamed text part is saved by neither run.
  EXPECT_EQ(FilesBelow(out), (std::set<std::string>{"a.gif", "b.bin", "b (2).bin"}));
}

TEST(ZebExtract, FilesOfMpackAndUuencodeComeBackWhole) {
  for (const Sample& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    TempDir dir;
    WriteBytes(dir / sample.name, sample.bytes);
    MpackMessage(dir / sample.name, dir / "mime");
    // The leading "../" must be dropped. If it were obeyed, the path would lead out of the output
    // directory to the sample's own file in dir.
    WriteText(dir / "plain", PlainMessageWith(Uuencoded(sample.bytes, "../" + sample.name)));
    for (const char* message : {"mime", "plain"}) {
      SCOPED_TRACE(message);
      // Each message gets its own directory; in a shared one the second file would meet the first
      // and be saved under a numbered name.
      const std::string out = dir / (std::string(message) + "-out");
      MakeDirs(out);
      const CommandResult run = Extract({dir / message, out});
      ASSERT_EQ(run.exitCode, 0) << run.err;
      // Compared inside EXPECT_TRUE so that a failure does not print the bytes of a large sample.
      EXPECT_TRUE(ReadBytes(out + "/" + sample.name) == sample.bytes) << "the saved file differs";
      const std::vector<Listed> lines = LinesOf(run.out);
      ASSERT_EQ(lines.size(), 1u) << run.out;
      EXPECT_EQ(lines[0].name, sample.name);
      EXPECT_EQ(lines[0].size, std::to_string(sample.bytes.size()));
      EXPECT_EQ(lines[0].sha256, Sha256sum(dir / sample.name));
    }
  }
}

TEST(ZebExtract, ExitStatusSaysWhatHappened) {
  TempDir dir;
  WriteText(dir / "plain", "Subject: hello\n\nNo file here.\n");
  const std::string parts = Fixture("several_parts.eml");
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    // An empty string matches whatever was printed, so the --help row checks only the status here;
    // its text is checked after the loop.
    std::string err;  // what standard error begins with
  };
  // Status 2 is for arguments of the wrong shape, 1 for a well-formed command that fails. "plain"
  // serves twice: as a message with nothing attached, and as a DIR that is not a directory.
  const Case cases[] = {
      {{}, 2, "usage: zebextract MESSAGE DIR\n"},
      {{"--list"}, 2, "usage:"},
      {{"--list", parts, dir.path()}, 2, "usage:"},
      {{"--literal", parts}, 2, "usage:"},
      {{"--list", dir / "plain"}, 1, "zebextract: " + (dir / "plain") + ": no attached file\n"},
      {{parts}, 2, "usage:"},
      {{parts, dir.path(), "more"}, 2, "usage:"},
      {{"--bogus", dir.path()}, 2, "usage:"},
      {{"--help"}, 0, ""},
      {{dir / "missing", dir.path()},
       1,
       "zebextract: " + (dir / "missing") + ": No such file or directory\n"},
      {{parts, dir / "missing"}, 1, "zebextract: " + (dir / "missing") + ": No such file"},
      {{parts, dir / "plain"}, 1, "zebextract: " + (dir / "plain") + ": Not a directory\n"},
      {{dir / "plain", dir.path()}, 1, "zebextract: " + (dir / "plain") + ": no attached file\n"},
  };
  for (const Case& c : cases) {
    // The first row has no arguments, and indexing its empty vector would be undefined.
    SCOPED_TRACE(c.arguments.empty() ? "no arguments" : c.arguments[0]);
    const CommandResult run = Extract(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
  }
  EXPECT_TRUE(Extract({"--help"}).out.starts_with("usage: zebextract MESSAGE DIR\n"));
  // Also shows that the missing DIR was not created and filled by the failed run.
  EXPECT_EQ(FilesBelow(dir.path()), std::set<std::string>{"plain"}) << "nothing written";
}

}  // namespace
}  // namespace zeb::testing
