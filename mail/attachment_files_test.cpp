// Saving attachments: names a hostile message cannot turn against the
// caller's disk, numbered names, and files that are never replaced.
#include "mail/attachment_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/text/utf8.h"
#include "tests/support/test_support.h"

namespace zeb::mail {
namespace {

// Tests the name functions on plain strings first, then SaveAttachment in temporary directories.
// The saving tests share one raw message, kTwoSameNames, whose two attachments have the same name,
// so that the numbering is put to work. They judge by what is on disk afterwards as well as by the
// returned SavedFile.
TEST(AttachmentFiles, SafeNamesKeepOnlyWhatADirectoryCanHold) {
  struct Case {
    std::string name;
    std::string safe;
  };
  // The literal "a\x01" "b" is in two pieces because a hex escape takes all hex digits that
  // follow: \x01b would be a single byte.
  const Case cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../etc/passwd", "passwd"},
      {"..", ""},
      {".", ""},
      {".bashrc", "bashrc"},
      {"a\x01"
       "b",
       "ab"},
      {"C:\\x\\y.txt", "y.txt"},
      {"C:AUTOEXEC.BAT", "AUTOEXEC.BAT"},  // "C:\AUTOEXEC.BAT" read as a quoted string
      {"Re: minutes.txt", "Re: minutes.txt"},
      {"tab\there\x7f.txt", "tabhere.txt"},
      {"  name .txt. ", "name .txt"},
      {"caf\xE9.txt", "caf\xC3\xA9.txt"},            // Windows-1252
      {"photo\xE2\x80\xAEgpj.exe", "photogpj.exe"},  // no reordering marks
      {"\xC2\x85next.txt", "next.txt"},              // C1 control
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeFileName(c.name), c.safe) << c.name;
}

TEST(AttachmentFiles, LongNamesAreCutKeepingCharactersAndExtension) {
  std::string name;
  // The extension leaves 251 bytes for the stem, an odd number, so a plain byte cut would split a
  // two-byte character. The stem ends at 250 and the name at 254, which is why the size is checked
  // as at most the limit.
  for (int i = 0; i < 150; ++i) name += "\xC3\xA4";  // 300 bytes of UTF-8
  const std::string safe = SafeFileName(name + ".pdf");
  EXPECT_LE(safe.size(), kMaxFileName);
  EXPECT_TRUE(safe.ends_with(".pdf"));
  EXPECT_TRUE(IsValidUtf8(safe));
  // One-byte characters without an extension fill the limit exactly.
  EXPECT_EQ(SafeFileName(std::string(300, 'a')).size(), kMaxFileName);
}

TEST(AttachmentFiles, NamesByTypeAndNumbered) {
  EXPECT_EQ(NameByType(2, "image/png"), "attachment-2.png");
  // Types match in any letter case, and of the two extensions listed for this type the first one
  // is used.
  EXPECT_EQ(NameByType(3, "IMAGE/JPEG"), "attachment-3.jpg");
  EXPECT_EQ(NameByType(4, "message/rfc822"), "attachment-4.eml");
  EXPECT_EQ(
      NameByType(5, "application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
      "attachment-5.docx");
  EXPECT_EQ(NameByType(6, "application/octet-stream"), "attachment-6");
  EXPECT_EQ(NumberedName("report.pdf", 2), "report (2).pdf");
  EXPECT_EQ(NumberedName("archive.tar.gz", 2), "archive (2).tar.gz");
  EXPECT_EQ(NumberedName("README", 2), "README (2)");
  EXPECT_EQ(NumberedName("a.b.c.txt", 10), "a.b.c (10).txt");
  // The name has 251 + 4 = 255 bytes already, so adding the number forces the stem to be cut.
  EXPECT_LE(NumberedName(std::string(251, 'a') + ".pdf", 9999).size(), kMaxFileName);
}

// One attachment is base64 and the other is not encoded, so the saved contents also show that the
// transfer encoding is undone. The text part takes no attachment number.
const char kTwoSameNames[] =
    "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=x\n\n"
    "--x\nContent-Type: text/plain\n\nhi\n"
    "--x\nContent-Type: application/pdf; name=\"report.pdf\"\nContent-Transfer-Encoding: base64\n\n"
    "Zmlyc3Q=\n"
    "--x\nContent-Type: application/pdf; name=\"report.pdf\"\n\nsecond\n--x--\n";

TEST(AttachmentFiles, SavingNeverReplacesAFileOrFollowsALink) {
  testing::TempDir dir;
  const Message message = Message::FromBytes(kTwoSameNames);
  // Fatal, because the next line indexes the second attachment.
  ASSERT_EQ(message.reading().attachments.size(), 2u);
  EXPECT_EQ(message.reading().attachments[1].name, "report.pdf");  // both keep the name

  testing::WriteText(dir / "report.pdf", "mine");
  const std::string outside = dir / "outside";
  testing::WriteText(outside, "keep");
  // The link sits on the first numbered name and points to an existing file, so an open that
  // followed it would overwrite "keep". It has to be passed over like the taken "report.pdf",
  // which puts the two saves at (3) and (4).
  ASSERT_EQ(symlink(outside.c_str(), (dir / "report (2).pdf").c_str()), 0);

  const SavedFile first = SaveAttachment(message, 1, dir.path());
  EXPECT_EQ(first.path, dir / "report (3).pdf") << first.error;
  EXPECT_EQ(testing::ReadText(first.path), "first");
  const SavedFile second = SaveAttachment(message, 2, dir.path());
  EXPECT_EQ(second.path, dir / "report (4).pdf") << second.error;
  EXPECT_EQ(testing::ReadText(second.path), "second");
  EXPECT_EQ(testing::ReadText(dir / "report.pdf"), "mine");
  EXPECT_EQ(testing::ReadText(outside), "keep");
}

TEST(AttachmentFiles, FailuresSayWhyAndLeaveNothing) {
  testing::TempDir dir;
  const Message message = Message::FromBytes(kTwoSameNames);
  EXPECT_NE(SaveAttachment(message, 7, dir.path()).error.find("no attachment 7"),
            std::string::npos);
  // This fails when the directory is opened, the call before when the number is looked up. Both
  // come before any file is created, so the directory must still be empty.
  EXPECT_FALSE(SaveAttachment(message, 1, dir / "missing").error.empty());
  EXPECT_TRUE(testing::FilesIn(dir.path()).empty());
}

TEST(AttachmentFiles, ModeIsWhatTheUmaskLeaves) {
  testing::TempDir dir;
  const Message message = Message::FromBytes(kTwoSameNames);
  // The umask belongs to the whole process, so it is put back before the first assertion that
  // could leave the test. 0666 without the bits of 027 is 0640.
  const mode_t old = umask(027);
  const SavedFile saved = SaveAttachment(message, 1, dir.path());
  umask(old);
  struct stat status;
  ASSERT_EQ(stat(saved.path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace zeb::mail
