// The signature editor as a caller uses it, with both real modules on the
// headless window layer: the default text, the site's default taken over,
// the switch written to exzeb.ini, saving, closing without saving, and a
// signature too long for the module's buffer.
#include <gtest/gtest.h>

#include <string>

#include "platform/profile/profile.h"
#include "platform/ui/ui.h"
#include "tests/support/linked_site.h"

namespace zeb {
namespace {

using ui::Window;

// The tests reach controls by these ids, so they must match the ids the module gives its windows.
// The first is pressed in the option window; the others belong to the editor itself.
constexpr int kEditSignature = 306;
constexpr int kSwitch = 101;
constexpr int kSave = 301;
constexpr int kDoNotSave = 323;
constexpr int kText = 1;

class SignatureEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.server().WriteRegister(100);
    site_.Open();
  }

  // The name is fixed, so it fits only while the linked site's caller has the number 42, padded to
  // five digits.
  std::string SignatureFile() const { return site_.ModuleDir() + "zeb00042.sig"; }
  std::string SiteDefault() const { return site_.ModuleDir() + "zebsig.txt"; }
  // Gives 0 when no window titled "Signature" is open, which is how the tests tell an open editor
  // from a closed one.
  Window Open() {
    site_.ui().PressButton(site_.OptionWindow(), kEditSignature);
    return site_.ui().FindWindow("Signature");
  }
  // The control is dereferenced without a test, so the editor must still be open here.
  std::string Shown(Window editor) { return site_.ui().Control(editor, kText)->text; }
  // "Do not save and close" lives in the popup menu only.
  void CloseWithoutSaving(Window editor) {
    site_.ui().ChoosePopupItem(editor, {40, 60}, kDoNotSave);
  }
  std::string SwitchKey() {
    char value[16];
    // The default is empty, so a missing key reads as "" and cannot be mistaken for a written "NO"
    // or "No".
    ProfileReadText("ZEB", "Signature", "", value, sizeof value, "exzeb.ini");
    return value;
  }

  testing::LinkedSite site_;
};

TEST_F(SignatureEditorTest, WhereTheTextComesFrom) {
  struct Case {
    const char* what;
    const char* signature;  // null: no file
    const char* siteDefault;
    const char* shown;
    bool siteDefaultStays;
  } cases[] = {
      {"neither: the default text, written at once", nullptr, nullptr,
       "Please edit this signature file.", false},
      {"the site default is taken over", nullptr, "-- \r\nThe Harbour BBS",
       "-- \r\nThe Harbour BBS", false},
      {"the caller's own wins and the site default stays", "Ann\r\n", "site", "Ann\r\n", true},
  };
  for (const Case& c : cases) {
    // Opening the editor writes the caller's file, so each round leaves one behind. Without these
    // removals the next case would find a signature of the caller's own and never reach the site's
    // default.
    std::remove(SignatureFile().c_str());
    std::remove(SiteDefault().c_str());
    if (c.signature) testing::WriteText(SignatureFile(), c.signature);
    if (c.siteDefault) testing::WriteText(SiteDefault(), c.siteDefault);
    const Window editor = Open();
    ASSERT_NE(editor, 0u) << c.what;
    EXPECT_EQ(Shown(editor), c.shown) << c.what;
    // The file is read while the editor is still open and before any save, so the text must have
    // been stored by the opening alone.
    EXPECT_EQ(testing::ReadText(SignatureFile()), c.shown) << c.what;
    EXPECT_EQ(testing::Exists(SiteDefault()), c.siteDefaultStays) << c.what;
    // Were this editor left open, the search by title in the next round could find it instead of
    // the new one.
    CloseWithoutSaving(editor);
  }
}

// A signature in any script: a file the description's terminal wrote in the
// Windows set shows as it did; one saved with Greek or Chinese is stored in
// UTF-8, one that fits the Windows set in that set, byte for byte.
TEST_F(SignatureEditorTest, ASignatureInAnyScriptIsKeptAsWritten) {
  // In the Windows set F6 is an o with two dots and 96 an en dash. The editor must show them as
  // the UTF-8 bytes C3 B6 and E2 80 93.
  testing::WriteText(SignatureFile(), "-- \r\nJ\xF6rg \x96 Harbour BBS");
  Window editor = Open();
  EXPECT_EQ(Shown(editor), "-- \r\nJ\xC3\xB6rg \xE2\x80\x93 Harbour BBS");

  // In the first case each accented letter shrinks from two bytes to one and the dash from three
  // to one (E2 80 93 becomes 96). The second holds Greek and Chinese, so its bytes are stored
  // unchanged, with no mark in front.
  struct Case {
    std::string typed;
    std::string stored;
  } cases[] = {
      {"-- \r\nZo\xC3\xAB \xE2\x80\x93 caf\xC3\xA9", "-- \r\nZo\xEB \x96 caf\xE9"},
      {"-- \r\n\xCE\x93\xCE\xB9\xCE\xAC\xCE\xBD\xCE\xBD\xCE\xB7\xCF\x82 \xE4\xBD\xA0\xE5\xA5\xBD",
       "-- \r\n\xCE\x93\xCE\xB9\xCE\xAC\xCE\xBD\xCE\xBD\xCE\xB7\xCF\x82 \xE4\xBD\xA0\xE5\xA5\xBD"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(site_.ui().ReplaceText(editor, kText, c.typed));
    site_.ui().PressButton(editor, kSave);
    EXPECT_EQ(testing::ReadText(SignatureFile()), c.stored);
    // Saving closed the editor, so a new one is needed both for the check and for the next round.
    // Reading back also proves that the two encodings are told apart on loading.
    editor = Open();
    EXPECT_EQ(Shown(editor), c.typed) << "read back as written";
  }
}

TEST_F(SignatureEditorTest, TheSwitchWritesYesOrNoAndSaysSo) {
  // The comparison minds case: "NO" is the value from the start, while the switch itself writes
  // "Yes" and "No".
  ASSERT_EQ(SwitchKey(), "NO") << "written at start when missing";
  const Window editor = Open();
  site_.ui().PressButton(editor, kSwitch);
  EXPECT_EQ(SwitchKey(), "Yes");
  site_.ui().PressButton(editor, kSwitch);
  EXPECT_EQ(SwitchKey(), "No");
  const auto& boxes = site_.ui().MessageBoxes();
  // The size is asserted first because size() - 2 is unsigned and would wrap round with fewer than
  // two boxes. Counting from the end lets earlier boxes pass unnoticed.
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[boxes.size() - 2].text, "Signature has been enabled");
  EXPECT_EQ(boxes.back().text, "Signature has been disabled");
  EXPECT_EQ(boxes.back().caption, "Signature Option");
}

TEST_F(SignatureEditorTest, SavingReplacesTheFileAndClosingWithoutSavingKeepsIt) {
  testing::WriteText(SignatureFile(), "old");
  Window editor = Open();
  site_.ui().ReplaceText(editor, kText, "changed");
  CloseWithoutSaving(editor);
  EXPECT_EQ(site_.ui().FindWindow("Signature"), 0u);
  EXPECT_EQ(testing::ReadText(SignatureFile()), "old");

  editor = Open();
  // A lone line feed in the new text must reach the file as a carriage return and line feed.
  site_.ui().ReplaceText(editor, kText, "new\nlines");
  site_.ui().PressButton(editor, kSave);
  EXPECT_EQ(site_.ui().FindWindow("Signature"), 0u);
  EXPECT_EQ(testing::ReadText(SignatureFile()), "new\r\nlines");

  editor = Open();
  site_.ui().ReplaceText(editor, kText, "");
  site_.ui().PressButton(editor, kSave);
  EXPECT_TRUE(testing::Exists(SignatureFile()));
  EXPECT_EQ(testing::ReadText(SignatureFile()), "") << "an empty save leaves an empty file";
  EXPECT_FALSE(testing::Exists(SignatureFile() + ".new"));
}

TEST_F(SignatureEditorTest, ASignatureTooLongForTheBufferIsNeverCutSilently) {
  // Of 70000 characters 64999 are shown. The text set below has 65000, just one more than that,
  // and must already be refused.
  testing::WriteText(SignatureFile(), std::string(70000, 's'));
  const Window editor = Open();
  EXPECT_EQ(Shown(editor).size(), 64999u) << "its first part";
  ASSERT_FALSE(site_.ui().MessageBoxes().empty());
  EXPECT_NE(site_.ui().MessageBoxes().back().text.find("only its first"), std::string::npos);

  ui::SetText(ui::GetControl(editor, kText), std::string(65000, 't'));
  site_.ui().PressButton(editor, kSave);
  EXPECT_NE(site_.ui().FindWindow("Signature"), 0u) << "the editor stays open with the text";
  EXPECT_NE(site_.ui().MessageBoxes().back().text.find("too long"), std::string::npos);
  // A size of 70000 rules out both ways of losing text: writing back the 64999 shown or storing
  // the 65000 typed.
  EXPECT_EQ(testing::ReadBytes(SignatureFile()).size(), 70000u) << "the file is unchanged";
}

}  // namespace
}  // namespace zeb
