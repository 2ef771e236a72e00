// A site's module store, with the real built zebterm.dll signed by a fresh
// key: stored and reported with its real version and texts; refused and not
// stored when its signature or name is wrong; refused at load when the
// stored copy changed on disk; transfers counted against their size. The
// site's own files beside it: stored and reported by their signature, never
// under another name, refused when wrongly signed, and removed with their
// signature once the site no longer offers them, the caller's files kept.
#include "hosts/terminal/bbsterm/module_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include "hosts/link/module_signature.h"
#include "hosts/terminal/bbsterm/testing/test_files.h"
#include "platform/version/version.h"

namespace zeb::bbsterm {
namespace {

using testing::ReadAll;
using testing::WriteAll;

// Reads the module from the directory the build passes in as ZEB_TEST_MODULE_DIR. An empty result
// fails the test here, rather than later as a puzzling signature or version mismatch.
std::vector<std::uint8_t> BuiltModule() {
  const QByteArray bytes = ReadAll(QStringLiteral(ZEB_TEST_MODULE_DIR "/zebterm.dll"));
  EXPECT_FALSE(bytes.isEmpty());
  return {bytes.begin(), bytes.end()};
}

// Turns modules and signatures into the type ReadAll returns, so that stored files can be compared
// with them directly.
QByteArray ArrayOf(std::span<const std::uint8_t> bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Gives each test a temporary directory, a fresh key pair and a store that trusts its public key.
// The module is signed but not stored, so a test begins with an empty store and calls
// StoreTheModule when it wants one.
class ModuleStoreTest : public ::testing::Test {
 protected:
  ModuleStoreTest() {
    // Has to come before the key is generated and before the store is built, which requires it.
    EXPECT_TRUE(link::StartSodium());
    keys_ = link::GenerateSigningKey();
    // Neither "sites" nor "site" is created here. The refusal tests rely on that: if "sites" still
    // does not exist afterwards, nothing was written.
    store_.emplace(dir_.filePath("sites/site"), keys_.publicKey);
    signature_ = link::SignModule(module_, keys_.secretKey);
  }

  // A failed ASSERT leaves only this helper, not the test that called it; the failure is still
  // recorded.
  void StoreTheModule() {
    QString error;
    ASSERT_TRUE(store_->Store("zebterm.dll", module_, signature_, &error)) << error.toStdString();
  }

  QTemporaryDir dir_;
  link::SigningKeyPair keys_;
  // Optional because the store needs the public key, which exists only once the constructor body
  // has run.
  std::optional<ModuleStore> store_;
  // Filled by its initializer before the constructor body runs, which is why the body can already
  // sign it.
  const std::vector<std::uint8_t> module_ = BuiltModule();
  link::Signature signature_{};
};

// Takes a good module the whole way: absent at first, then stored byte for byte with its
// signature, reported with the version read from the file, and finally handed out for loading.
TEST_F(ModuleStoreTest, StoredModuleIsReportedWithItsRealVersion) {
  EXPECT_FALSE(store_->Report("zebterm.dll").present);
  StoreTheModule();

  EXPECT_EQ(ReadAll(store_->ModulePath("zebterm.dll")), ArrayOf(module_));
  EXPECT_EQ(ReadAll(store_->SignaturePath("zebterm.dll")), ArrayOf(signature_));
  const link::ModuleReport report = store_->Report("zebterm.dll");
  EXPECT_EQ(report.name, "zebterm.dll");
  ASSERT_TRUE(report.present);
  const auto fixed = version::DecodeFixedFileInfo(report.fixedVersion);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->fileVersionMS, 0x00010000u);  // 1.0.0.1
  EXPECT_EQ(fixed->fileVersionLS, 0x00000001u);
  EXPECT_EQ(report.company, "ZEB Software");
  EXPECT_EQ(report.module, "ZEBTERM");
  EXPECT_EQ(report.version, "v1.01");
  EXPECT_EQ(report.product, "ZEB Mail - EX");  // no ProductName: the description

  QString error;
  // Verified returns the path itself, so this also shows that it is the stored file which would be
  // loaded.
  EXPECT_EQ(store_->Verified("zebterm.dll", &error), store_->ModulePath("zebterm.dll"));
}

TEST_F(ModuleStoreTest, ReplacingTheModuleLeavesTheCallersMailAlone) {
  // Creates the store's directory as well, since mkpath makes the missing parents.
  ASSERT_TRUE(QDir().mkpath(store_->dir() + "/ABCDEFGH.IJK/uucpmail"));
  WriteAll(store_->dir() + "/ABCDEFGH.IJK/zeb00042.fld", "folder");
  // The caller's own file ends in ".sig" just as the store's signatures do, so it would suffer if
  // the store treated files by their suffix.
  WriteAll(store_->dir() + "/zeb00042.sig", "my signature");
  // An older file with no signature beside it must not get in the way of a new module.
  WriteAll(store_->ModulePath("zebterm.dll"), "an older module");
  StoreTheModule();

  EXPECT_EQ(ReadAll(store_->dir() + "/ABCDEFGH.IJK/zeb00042.fld"), "folder");
  EXPECT_EQ(ReadAll(store_->dir() + "/zeb00042.sig"), "my signature");
  // The whole listing is compared, so an unexpected extra entry fails the test as well as a lost
  // one.
  EXPECT_EQ(QDir(store_->dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            (QStringList{"ABCDEFGH.IJK", "zeb00042.sig", "zebterm.dll", "zebterm.dll.sig"}));
}

// Each case has one thing wrong: the first has a good name, and the others carry the valid
// signature, so only the name check can refuse them.
TEST_F(ModuleStoreTest, ModuleWithAWrongSignatureOrNameIsNotStored) {
  const link::Signature byAnotherKey =
      link::SignModule(module_, link::GenerateSigningKey().secretKey);
  const struct {
    const char* what;
    std::string name;
    link::Signature signature;
    const char* message;
  } cases[] = {
      {"signed by another key", "zebterm.dll", byAnotherKey, "signature does not verify"},
      {"a name with a directory", "../zebterm.dll", signature_, "not a plain file name"},
      {"a name with a backslash", "..\\zebterm.dll", signature_, "not a plain file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QString error;
    EXPECT_FALSE(store_->Store(c.name, module_, c.signature, &error));
    EXPECT_TRUE(error.contains(c.message)) << error.toStdString();
    // The directory was never made, so the refusal came before any write.
    EXPECT_FALSE(QDir(dir_.path() + "/sites").exists());
    // From "sites/site", the name "../zebterm.dll" would land here, one level above the store.
    EXPECT_FALSE(QFile::exists(dir_.filePath("sites/zebterm.dll")));
    // Loading fails for every case too: the bad names are refused as names, and the good one has
    // no stored copy.
    EXPECT_FALSE(store_->Verified(c.name, &error));
  }
}

// Covers the ways a stored pair can go bad. Report says "not present" for all of them, while
// Verified tells a changed copy from a missing one in its message.
TEST_F(ModuleStoreTest, StoredCopyThatNoLongerVerifiesIsNeitherReportedNorLoaded) {
  const struct {
    const char* what;
    std::function<void(const ModuleStore&)> change;
    const char* message;
  } cases[] = {
      {"one byte of the module changed",
       [](const ModuleStore& store) {
         QByteArray bytes = ReadAll(store.ModulePath("zebterm.dll"));
         // Flips the lowest bit of the middle byte. The length stays the same, so only the
         // signature can reveal the change.
         bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
         WriteAll(store.ModulePath("zebterm.dll"), bytes);
       },
       "changed on disk"},
      {"signature cut short",
       [](const ModuleStore& store) {
         // One byte short of 64: it passes the read limit and is caught by the exact length test,
         // hence "changed" and not "no copy".
         WriteAll(store.SignaturePath("zebterm.dll"),
                  ReadAll(store.SignaturePath("zebterm.dll")).left(63));
       },
       "changed on disk"},
      {"signature gone",
       [](const ModuleStore& store) { QFile::remove(store.SignaturePath("zebterm.dll")); },
       "There is no copy of zebterm.dll"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Stored afresh for each case, which repairs what the case before it damaged.
    StoreTheModule();
    c.change(*store_);
    EXPECT_FALSE(store_->Report("zebterm.dll").present);
    QString error;
    EXPECT_FALSE(store_->Verified("zebterm.dll", &error));
    EXPECT_TRUE(error.contains(c.message)) << error.toStdString();
  }
}

// Adds helpers for site files to the module fixture; the same key signs both kinds.
class SiteFileStoreTest : public ModuleStoreTest {
 protected:
  static std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
  }
  // Signs the text with the site's key and expects the store to take it. As in StoreTheModule, a
  // failure ends the helper only.
  void StoreSiteFile(const std::string& name, const std::string& text) {
    QString error;
    ASSERT_TRUE(store_->StoreSiteFile(name, Bytes(text),
                                      link::SignModule(Bytes(text), keys_.secretKey), &error))
        << error.toStdString();
  }
  // Sorted by name, which is QDir's default, so the expected lists have to be written in that
  // order.
  QStringList Entries() const {
    return QDir(store_->dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  }
};

TEST_F(SiteFileStoreTest, ASiteFileIsStoredBesideTheModuleAndReportedByItsSignature) {
  // With neither file nor signature the answer is None; a missing file alone would not be enough
  // for that.
  EXPECT_EQ(store_->ReportSiteFile("zebsig.txt").copy, link::SiteFileCopy::None);
  StoreTheModule();
  StoreSiteFile("zebsig.txt", "-- \r\nHarbour Lights BBS");

  EXPECT_EQ(ReadAll(store_->ModulePath("zebsig.txt")), "-- \r\nHarbour Lights BBS");
  const link::SiteFileReport report = store_->ReportSiteFile("zebsig.txt");
  EXPECT_EQ(report.name, "zebsig.txt");
  EXPECT_EQ(report.copy, link::SiteFileCopy::Held);
  // Ed25519 signatures are deterministic, so signing the same text again must give the very
  // signature that was stored.
  EXPECT_EQ(report.signature,
            link::SignModule(Bytes("-- \r\nHarbour Lights BBS"), keys_.secretKey));
  EXPECT_EQ(Entries(),
            (QStringList{"zebsig.txt", "zebsig.txt.sig", "zebterm.dll", "zebterm.dll.sig"}));

  // A new one replaces it whole; the module stays loadable.
  StoreSiteFile("zebsig.txt", "-- \r\nThe new sig");
  EXPECT_EQ(ReadAll(store_->ModulePath("zebsig.txt")), "-- \r\nThe new sig");
  EXPECT_EQ(store_->ReportSiteFile("zebsig.txt").signature,
            link::SignModule(Bytes("-- \r\nThe new sig"), keys_.secretKey));
  // The module has its own signature file, so replacing a site file must not disturb it.
  QString error;
  EXPECT_TRUE(store_->Verified("zebterm.dll", &error)) << error.toStdString();
}

// The three refused names come with a valid signature, so it is the name that stops them; the
// first case has a good name and another key's signature.
TEST_F(SiteFileStoreTest, OnlyTheSiteFilesAreTakenAndOnlyWhenTheirSignatureVerifies) {
  const std::vector<std::uint8_t> text = Bytes("ann@example.org\n");
  const link::Signature good = link::SignModule(text, keys_.secretKey);
  const struct {
    const char* what;
    std::string name;
    link::Signature signature;
    const char* message;
  } cases[] = {
      {"signed by another key", "zebaddrs.txt",
       link::SignModule(text, link::GenerateSigningKey().secretKey),
       "The site sent zebaddrs.txt with a signature that does not verify with the site's key. It "
       "was not stored."},
      {"the caller's own signature file", "zeb00042.sig", good, "does not take"},
      {"the module's name", "zebterm.dll", good, "does not take"},
      {"a path", "../zebsig.txt", good, "does not take"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QString error;
    EXPECT_FALSE(store_->StoreSiteFile(c.name, text, c.signature, &error));
    EXPECT_TRUE(error.contains(c.message)) << error.toStdString();
    EXPECT_FALSE(QDir(dir_.path() + "/sites").exists());
  }
  // NotTaken differs from None: the name itself is refused, whether or not such a file exists.
  EXPECT_EQ(store_->ReportSiteFile("zeb00042.sig").copy, link::SiteFileCopy::NotTaken);
  EXPECT_EQ(store_->ReportSiteFile("zebterm.dll").copy, link::SiteFileCopy::NotTaken);
}

// Sets the two cases apart: a file that is there must verify, while a file that is gone is judged
// by the signature left behind.
TEST_F(SiteFileStoreTest, ACopyChangedOnDiskIsNoneAndOneTakenOverIsStillHeld) {
  StoreSiteFile("zebaddrs.txt", "ann@example.org\n");
  // The new text is as long as the old one and the signature is untouched, so only verification
  // can tell.
  WriteAll(store_->ModulePath("zebaddrs.txt"), "eve@example.org\n");
  EXPECT_EQ(store_->ReportSiteFile("zebaddrs.txt").copy, link::SiteFileCopy::None);

  StoreSiteFile("zebsig.txt", "site signature");
  // Stands in for the module taking the file over: it moves to the caller's name and its signature
  // stays.
  ASSERT_TRUE(QFile::rename(store_->ModulePath("zebsig.txt"), store_->dir() + "/zeb00042.sig"));
  const link::SiteFileReport taken = store_->ReportSiteFile("zebsig.txt");
  EXPECT_EQ(taken.copy, link::SiteFileCopy::Held);
  EXPECT_EQ(taken.signature, link::SignModule(Bytes("site signature"), keys_.secretKey));

  // Now the last trace of the site's copy is gone, so the site may send the file again.
  QFile::remove(store_->SignaturePath("zebsig.txt"));
  EXPECT_EQ(store_->ReportSiteFile("zebsig.txt").copy, link::SiteFileCopy::None);
}

// Mixes the module, an offered site file, one no longer offered, one taken over and the caller's
// own files, then checks what is left.
TEST_F(SiteFileStoreTest, SiteFilesNoLongerOfferedAreRemovedAndTheCallersFilesKept) {
  StoreTheModule();
  StoreSiteFile("zebaddrs.txt", "ann@example.org\n");
  StoreSiteFile("zebsig.txt", "site signature");
  StoreSiteFile("zebaddrs.dat", std::string(132, 'x'));
  // The module took the site's book over: the file went, its signature stayed.
  ASSERT_TRUE(QFile::rename(store_->ModulePath("zebaddrs.dat"), store_->dir() + "/zeb00042.add"));
  WriteAll(store_->dir() + "/zeb00042.sig", "my own signature");

  // zebaddrs.dat is listed although its file had already moved away, because removing the
  // signature is what counts.
  EXPECT_EQ(store_->RemoveSiteFilesExcept({"zebsig.txt"}),
            (std::vector<std::string>{"zebaddrs.dat", "zebaddrs.txt"}));
  EXPECT_EQ(Entries(), (QStringList{"zeb00042.add", "zeb00042.sig", "zebsig.txt", "zebsig.txt.sig",
                                    "zebterm.dll", "zebterm.dll.sig"}));
  EXPECT_EQ(ReadAll(store_->dir() + "/zeb00042.sig"), "my own signature");

  // A file the site never signed there is not the site's: it stays.
  WriteAll(store_->ModulePath("zebaddrs.txt"), "put here by hand\n");
  // An empty offer removes all that the site still has here. zebaddrs.txt lost its signature in
  // the first call, so the file put there by hand is passed over.
  EXPECT_EQ(store_->RemoveSiteFilesExcept({}), std::vector<std::string>{"zebsig.txt"});
  EXPECT_EQ(ReadAll(store_->ModulePath("zebaddrs.txt")), "put here by hand\n");
}

// Tries both ends of the allowed size: 0 and one past the maximum are refused, the maximum itself
// is accepted.
TEST(ModuleTransfer, BytesAreCountedAgainstTheAnnouncedSize) {
  EXPECT_FALSE(ModuleTransfer::Begin("zebterm.dll", 0));
  EXPECT_FALSE(ModuleTransfer::Begin("zebterm.dll", link::kMaxModuleSize + 1));
  ASSERT_TRUE(ModuleTransfer::Begin("zebterm.dll", link::kMaxModuleSize));

  auto transfer = ModuleTransfer::Begin("zebterm.dll", 5);
  ASSERT_TRUE(transfer);
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
  EXPECT_TRUE(transfer->Add(std::span(bytes, 3)));
  EXPECT_FALSE(transfer->complete());
  EXPECT_FALSE(transfer->Add(std::span(bytes, 3)));  // one byte too many: none kept
  EXPECT_EQ(transfer->received(), 3u);
  // The refused piece did no harm: the 2 bytes still missing are accepted and complete the 5.
  EXPECT_TRUE(transfer->Add(std::span(bytes + 3, 2)));
  EXPECT_TRUE(transfer->complete());
  EXPECT_EQ(transfer->bytes(), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace zeb::bbsterm
