// A site's module store, with the real built zebterm.dll signed by a fresh
// key: stored and reported with its real version and texts; refused and not
// stored when its signature or name is wrong; refused at load when the
// stored copy changed on disk; transfers counted against their size.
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

// Runs the store against a real module file read from the build, so the signature and the version
// block are genuine. The fixture makes a new key pair and signs those bytes; the cases then store
// them, spoil a copy or hand over wrong input, and look at the files, the report and the error
// text. BuiltModule only records a failure when the file is missing or empty, and the fixture goes
// on with no bytes.
std::vector<std::uint8_t> BuiltModule() {
  const QByteArray bytes = ReadAll(QStringLiteral(ZEB_TEST_MODULE_DIR "/zebterm.dll"));
  EXPECT_FALSE(bytes.isEmpty());
  return {bytes.begin(), bytes.end()};
}

QByteArray ArrayOf(std::span<const std::uint8_t> bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class ModuleStoreTest : public ::testing::Test {
 protected:
  // Sodium has to be started before the store is used, and the store needs the public key, hence
  // the optional filled in here. module_ is ready although declared after store_, because members
  // are initialized before the body runs. sites/site does not exist yet: storing has to create it.
  ModuleStoreTest() {
    EXPECT_TRUE(link::StartSodium());
    keys_ = link::GenerateSigningKey();
    store_.emplace(dir_.filePath("sites/site"), keys_.publicKey);
    signature_ = link::SignModule(module_, keys_.secretKey);
  }

  // A failed ASSERT leaves only this helper; the calling test goes on.
  void StoreTheModule() {
    QString error;
    ASSERT_TRUE(store_->Store("zebterm.dll", module_, signature_, &error)) << error.toStdString();
  }

  QTemporaryDir dir_;
  link::SigningKeyPair keys_;
  std::optional<ModuleStore> store_;
  const std::vector<std::uint8_t> module_ = BuiltModule();
  link::Signature signature_{};
};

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
  // Each half packs two 16-bit numbers: 1 and 0 give 0x00010000, 0 and 1 give 0x00000001.
  EXPECT_EQ(fixed->fileVersionMS, 0x00010000u);  // 1.0.0.1
  EXPECT_EQ(fixed->fileVersionLS, 0x00000001u);
  EXPECT_EQ(report.company, "ZEB Software");
  EXPECT_EQ(report.module, "ZEBTERM");
  EXPECT_EQ(report.version, "v1.01");
  EXPECT_EQ(report.product, "ZEB Mail - EX");  // no ProductName: the description

  QString error;
  EXPECT_EQ(store_->Verified("zebterm.dll", &error), store_->ModulePath("zebterm.dll"));
}

TEST_F(ModuleStoreTest, ReplacingTheModuleLeavesTheCallersMailAlone) {
  ASSERT_TRUE(QDir().mkpath(store_->dir() + "/ABCDEFGH.IJK/uucpmail"));
  WriteAll(store_->dir() + "/ABCDEFGH.IJK/zeb00042.fld", "folder");
  // Ends in .sig like a module's signature, so a store that went by the suffix would spoil it.
  WriteAll(store_->dir() + "/zeb00042.sig", "my signature");
  WriteAll(store_->ModulePath("zebterm.dll"), "an older module");
  StoreTheModule();

  EXPECT_EQ(ReadAll(store_->dir() + "/ABCDEFGH.IJK/zeb00042.fld"), "folder");
  EXPECT_EQ(ReadAll(store_->dir() + "/zeb00042.sig"), "my signature");
  // The full listing also shows that no temporary file stays behind.
  EXPECT_EQ(QDir(store_->dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            (QStringList{"ABCDEFGH.IJK", "zeb00042.sig", "zebterm.dll", "zebterm.dll.sig"}));
}

TEST_F(ModuleStoreTest, ModuleWithAWrongSignatureOrNameIsNotStored) {
  // A well-formed signature of the right bytes, so only the key can make it fail.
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
    // Storing would have made this directory, so its absence shows that nothing was written.
    EXPECT_FALSE(QDir(dir_.path() + "/sites").exists());
    // sites/site/../zebterm.dll is this path: where the second case would have landed had its name
    // been used.
    EXPECT_FALSE(QFile::exists(dir_.filePath("sites/zebterm.dll")));
    EXPECT_FALSE(store_->Verified(c.name, &error));
  }
}

TEST_F(ModuleStoreTest, StoredCopyThatNoLongerVerifiesIsNeitherReportedNorLoaded) {
  const struct {
    const char* what;
    std::function<void(const ModuleStore&)> change;
    const char* message;
  } cases[] = {
      {"one byte of the module changed",
       [](const ModuleStore& store) {
         QByteArray bytes = ReadAll(store.ModulePath("zebterm.dll"));
         // Flips one bit in the middle and leaves the length as it was, so only the signature can
         // tell.
         bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
         WriteAll(store.ModulePath("zebterm.dll"), bytes);
       },
       "changed on disk"},
      {"signature cut short",
       [](const ModuleStore& store) {
         // 63 of 64 bytes: still read by Check, but of the wrong length, hence Changed and not
         // Missing.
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
    // Puts back a good pair, so each case starts from a copy that verifies and is spoilt by its
    // own change alone.
    StoreTheModule();
    c.change(*store_);
    EXPECT_FALSE(store_->Report("zebterm.dll").present);
    QString error;
    EXPECT_FALSE(store_->Verified("zebterm.dll", &error));
    EXPECT_TRUE(error.contains(c.message)) << error.toStdString();
  }
}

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
  // The refused piece left received() at 3, so 2 more bytes fill the 5 exactly.
  EXPECT_TRUE(transfer->Add(std::span(bytes + 3, 2)));
  EXPECT_TRUE(transfer->complete());
  EXPECT_EQ(transfer->bytes(), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace zeb::bbsterm
