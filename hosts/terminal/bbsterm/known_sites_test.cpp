// The caller's pins: found by host:port with their line, added once,
// replaced only while the caller's trusted pin still stands, the file
// rewritten atomically with every other line kept, and the texts the caller
// reads when a pin no longer matches.
#include "hosts/terminal/bbsterm/known_sites.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "hosts/link/module_signature.h"
#include "hosts/terminal/bbsterm/testing/test_files.h"

namespace zeb::bbsterm {
namespace {

using testing::ReadAll;
using testing::WriteAll;

// Makes a pin whose two values are easy to tell apart: fill 0xAB gives a certificate of 32 bytes
// 0xab and a key of 32 bytes 0xac. A mix-up of certificate and key therefore shows in the
// comparisons.
SitePin Pin(const QString& site, std::uint8_t fill) {
  SitePin pin{.site = site};
  pin.certificate.fill(fill);
  pin.signingKey.fill(static_cast<std::uint8_t>(fill + 1));
  return pin;
}

// The inode tells a replaced file from one rewritten in place: writing in place keeps the number,
// renaming another file over it brings a new one. 0 stands for a file that cannot be examined.
ino_t InodeOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

class KnownSitesTest : public ::testing::Test {
 protected:
  // Declared before known_, whose initializer takes its path from it.
  QTemporaryDir dir_;
  // The config directory does not exist at the start, so the first Add also has to create it.
  KnownSites known_{dir_.filePath("config/known_sites")};
};

// Starts without a file, which Find must treat as no pin rather than as an error.
TEST_F(KnownSitesTest, FirstContactIsPinnedOnceAndFoundWithItsLine) {
  EXPECT_FALSE(known_.Find("127.0.0.1:2323"));
  QString error;
  ASSERT_TRUE(known_.Add(Pin("127.0.0.1:2323", 0xAB), &error)) << error.toStdString();

  const auto found = known_.Find("127.0.0.1:2323");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->line, 1);
  // The site name "x" plays no part here; only the filled certificate and key of the helper pin
  // are compared.
  EXPECT_EQ(found->pin.certificate, Pin("x", 0xAB).certificate);
  EXPECT_EQ(found->pin.signingKey, Pin("x", 0xAB).signingKey);
  // Pins the exact text of the file: lower-case hex, single blanks and a newline at the end.
  EXPECT_EQ(ReadAll(known_.file()), "127.0.0.1:2323 " + QByteArray("ab").repeated(32) + ' ' +
                                        QByteArray("ac").repeated(32) + '\n');
  EXPECT_FALSE(known_.Find("127.0.0.1:2324"));  // the port is part of the site

  EXPECT_FALSE(known_.Add(Pin("127.0.0.1:2323", 0x01), &error));
  // The refused second Add must also leave the stored pin as it was, not merely return false.
  EXPECT_EQ(known_.Find("127.0.0.1:2323")->pin.certificate, Pin("x", 0xAB).certificate);
}

TEST_F(KnownSitesTest, AddingRewritesTheFileAtomicallyAndKeepsEveryOtherLine) {
  ASSERT_TRUE(QDir().mkpath(dir_.filePath("config")));
  // The sample mixes a comment, a blank line, a malformed pin, an IPv6 site and a pin with extra
  // blanks, the last without a newline, so that each has to survive the rewrite.
  const QByteArray before =
      "# my sites\n"
      "\n"
      "bbs.example.org:2323 not-hex 0011\n"
      "[::1]:2323 " +
      QByteArray(64, '1') + ' ' + QByteArray(64, '2') +
      "\n"
      "  old.example.org:23   " +
      QByteArray(64, '3') + "  " + QByteArray(64, '4');  // no newline at the end
  WriteAll(known_.file(), before);
  const ino_t inode = InodeOf(known_.file());

  QString error;
  ASSERT_TRUE(known_.Add(Pin("bbs.example.org:2323", 0x05), &error)) << error.toStdString();

  const QByteArray after = ReadAll(known_.file());
  // The old content must come first, byte for byte, with only the missing newline added after it.
  EXPECT_TRUE(after.startsWith(before + '\n')) << after.toStdString();
  // Four newlines in the old text, one to end its last line and one after the new pin make six.
  EXPECT_EQ(after.count('\n'), 6);
  EXPECT_NE(InodeOf(known_.file()), inode) << "replaced by a rename, not rewritten in place";
  // The temporary file must not be left beside the real one.
  EXPECT_EQ(QDir(dir_.filePath("config")).entryList(QDir::Files), QStringList{"known_sites"});

  // The malformed line on line 3 does not count; the new pin is line 6.
  EXPECT_EQ(known_.Find("bbs.example.org:2323")->line, 6);
  EXPECT_EQ(known_.Find("[::1]:2323")->line, 4);
  EXPECT_EQ(known_.Find("old.example.org:23")->line, 5);
}

// Tries two refused replacements first, so the file must still be untouched when the accepted one
// starts.
TEST_F(KnownSitesTest, ReplacingAPinRewritesThatSitesLineAloneAndAtomically) {
  ASSERT_TRUE(QDir().mkpath(dir_.filePath("config")));
  const QByteArray before =
      "# my sites\n"
      "bbs.example.org:2323 not-hex 0011\n"
      "[::1]:2323 " +
      QByteArray(64, '1') + ' ' + QByteArray(64, '2') +
      "\n"
      "  127.0.0.1:2323   " +
      QByteArray("ab").repeated(32) + "  " + QByteArray("ac").repeated(32) +
      "\n"
      "old.example.org:23 " +
      QByteArray(64, '3') + ' ' + QByteArray(64, '4');  // no newline
  WriteAll(known_.file(), before);
  const ino_t inode = InodeOf(known_.file());
  const SitePin trusted = Pin("127.0.0.1:2323", 0xAB);
  QString error;

  // A pin that changed meanwhile is not overwritten, nor one never made.
  EXPECT_FALSE(known_.Replace(Pin("127.0.0.1:2323", 0x01), Pin("127.0.0.1:2323", 0x05), &error));
  EXPECT_TRUE(error.contains("changed meanwhile")) << error.toStdString();
  // A site without any pin is refused too: Replace never adds a line.
  EXPECT_FALSE(known_.Replace(Pin("127.0.0.1:9999", 0xAB), Pin("127.0.0.1:9999", 0x05), &error));
  EXPECT_EQ(ReadAll(known_.file()), before);

  ASSERT_TRUE(known_.Replace(trusted, Pin("127.0.0.1:2323", 0x05), &error)) << error.toStdString();
  // The expectation is the old text with only index 3, the fourth line, exchanged. Comparing the
  // whole file also shows that the malformed line stays and that no newline is added at the end.
  QList<QByteArray> expected = before.split('\n');
  expected[3] =
      "127.0.0.1:2323 " + QByteArray("05").repeated(32) + ' ' + QByteArray("06").repeated(32);
  EXPECT_EQ(ReadAll(known_.file()), expected.join('\n'));
  EXPECT_NE(InodeOf(known_.file()), inode) << "replaced by a rename, not rewritten in place";
  EXPECT_EQ(QDir(dir_.filePath("config")).entryList(QDir::Files), QStringList{"known_sites"});
  const auto found = known_.Find("127.0.0.1:2323");
  ASSERT_TRUE(found);
  // The pin keeps its place in the file instead of moving to the end.
  EXPECT_EQ(found->line, 4);
  EXPECT_EQ(found->pin.certificate, Pin("x", 0x05).certificate);
  EXPECT_EQ(found->pin.signingKey, Pin("x", 0x05).signingKey);
}

// Goes through all three parts, since each has its own wording and Both also switches to the
// plural.
TEST_F(KnownSitesTest, ChangedPinMessageNamesWhatChangedAndTheLineTrustingItReplaces) {
  const struct {
    PinnedPart part;
    const char* what;
  } cases[] = {
      {PinnedPart::Certificate, "The certificate of the site at bbs:2323 is not the one"},
      {PinnedPart::SigningKey, "The module-signing key of the site at bbs:2323 is not the one"},
      {PinnedPart::Both,
       "The certificate and module-signing key of the site at bbs:2323 are not the ones"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString text = ChangedPinMessage(c.part, "bbs:2323", known_, 7);
    EXPECT_TRUE(text.startsWith(c.what)) << text.toStdString();
    EXPECT_TRUE(text.contains("The connection was stopped."));
    EXPECT_TRUE(text.contains("\"Trust the change…\""));
    EXPECT_TRUE(text.contains("replaces line 7 of " + known_.file())) << text.toStdString();
  }
}

// Follows one change through three states: a new certificate with no key shown, both new, and only
// the key new.
TEST(SiteChanges, WhatIsTrustedInsteadKeepsAKeyTheSiteDidNotShow) {
  SiteChange change{.trusted = {.pin = Pin("bbs:2323", 0x10), .line = 2}};
  change.certificate.fill(0x20);
  EXPECT_TRUE(change.CertificateChanged());
  // No key has been shown yet, and a missing key does not count as a changed one.
  EXPECT_FALSE(change.KeyChanged());
  EXPECT_EQ(change.Part(), PinnedPart::Certificate);
  // The key stays the trusted one, 32 bytes of 0x11, while the certificate moves from 0x10 to
  // 0x20.
  EXPECT_EQ(change.Replacement().signingKey, Pin("x", 0x10).signingKey);
  EXPECT_EQ(change.Replacement().site, "bbs:2323");

  // The site now shows a key of 0x31 bytes against the trusted 0x11, so both parts differ.
  change.signingKey = Pin("x", 0x30).signingKey;
  EXPECT_EQ(change.Part(), PinnedPart::Both);
  EXPECT_EQ(change.After().signingKey, Pin("x", 0x30).signingKey);
  EXPECT_EQ(change.Before().certificate, Pin("x", 0x10).certificate);
  // Putting the trusted certificate back leaves the key as the only difference.
  change.certificate = change.trusted.pin.certificate;
  EXPECT_EQ(change.Part(), PinnedPart::SigningKey);
}

TEST(SiteNames, SitesAndFingerprintsAreWrittenAsCallersKnowThem) {
  EXPECT_EQ(SiteOf("127.0.0.1", 2323), "127.0.0.1:2323");
  EXPECT_EQ(SiteOf("bbs.example.org", 23), "bbs.example.org:23");
  // Without the brackets, the colons of the address could not be told from the one before the
  // port.
  EXPECT_EQ(SiteOf("::1", 2323), "[::1]:2323");
  // Chosen for the padding and the case: 0x00 and 0x0f need a leading zero, 0xa0 and 0xff
  // upper-case letters.
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(ColonHex(bytes), "00:0F:A0:FF");
}

}  // namespace
}  // namespace zeb::bbsterm
