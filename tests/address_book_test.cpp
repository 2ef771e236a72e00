// The address book as a caller keeps it, with both real modules on the
// headless window layer: the new book and its default entry, the site-wide
// book taken over, records reused and sorted, adding through "Add Address",
// deleting, writing to an entry — and what the file never holds: a torn
// record read, a line break in a name, a field over 63 characters.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "platform/profile/profile.h"
#include "platform/ui/ui.h"
#include "terminal/ui/address_book.h"
#include "tests/support/linked_site.h"

namespace zeb {
namespace {

using terminal::AddressRecord;
using terminal::DecodeAddressRecord;
using terminal::EncodeAddressRecord;
using ui::Window;

// These repeat the command numbers of the windows' buttons, so a command renumbered there must be
// renumbered here; kTo is a field of the composer, not a command.
constexpr int kEditAddressBook = 307;
constexpr int kAddAddress = 313;
constexpr int kDelete = 303;
constexpr int kCompose = 302;
constexpr int kTo = 310;

// GoogleTest builds a fresh fixture for each test, so each one starts with its own site. The tests
// drive the book through its windows and then compare two views: Lines gives what the list shows,
// in display order, and ReadBook gives what the file holds, in record order and with deleted
// records included.
class AddressBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.server().WriteRegister(100);
    site_.Open();
  }
  // Runs after each test, so interface activity that a test did not announce fails it even when
  // its own checks pass; the transcript shows what happened.
  void TearDown() override {
    EXPECT_TRUE(site_.ui().Unexpected().empty()) << site_.ui().TranscriptText();
  }

  std::string BookPath() const { return site_.ModuleDir() + "zeb00042.add"; }
  // Appends extra filler bytes after the whole records: one record with extra 60 gives 132 + 60 =
  // 192 bytes, a file ending in a partial record.
  void WriteBook(const std::vector<AddressRecord>& records, std::size_t extra = 0) {
    std::vector<std::uint8_t> bytes;
    for (const AddressRecord& r : records) {
      const auto encoded = EncodeAddressRecord(r);
      bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    bytes.insert(bytes.end(), extra, 0x41);
    testing::WriteBytes(BookPath(), bytes);
  }
  std::vector<AddressRecord> ReadBook() const {
    const std::vector<std::uint8_t> bytes = testing::ReadBytes(BookPath());
    std::vector<AddressRecord> records;
    // Steps by whole records of 132 bytes and stops before a partial one, so 192 bytes yield a
    // single record. Deleted records are kept, which lets a test check their slot of -1.
    for (std::size_t at = 0; at + 132 <= bytes.size(); at += 132) {
      terminal::AddressRecordBytes one;
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 132, one.begin());
      records.push_back(DecodeAddressRecord(one));
    }
    return records;
  }
  Window Open() {
    site_.ui().PressButton(site_.OptionWindow(), kEditAddressBook);
    return site_.ui().FindWindow("AddressBook");
  }
  std::vector<std::string> Lines(Window book) {
    std::vector<std::string> lines;
    const auto list = site_.ui().Control(book, 0);
    for (const auto& line : list->lines) lines.push_back(line.text);
    return lines;
  }
  void Add(Window book, const std::string& name, const std::string& address) {
    // The dialog's script is registered before the press that opens it; it fills the name (101)
    // and the address (102), then presses button 1.
    site_.ui().ExpectDialog(4, [&](ui::RunningDialog& d) {
      d.Type(101, name);
      d.Type(102, address);
      d.Press(1);
    });
    site_.ui().PressButton(book, kAddAddress);
  }

  testing::LinkedSite site_;
};

TEST_F(AddressBookTest, ANewBookHoldsTheDefaultEntryOfTheSitesSysop) {
  const Window book = Open();
  ASSERT_NE(book, 0u);
  EXPECT_EQ(testing::ReadBytes(BookPath()).size(), 132u);
  EXPECT_EQ(Lines(book), (std::vector<std::string>{"ZEB Software <sysop@mybbs.example>"}));

  // With the setting, the default record names that address instead.
  ui::SendClose(book);
  // The default entry is written for a book that does not exist yet, so the file has to go before
  // the setting can show in a new one.
  std::remove(BookPath().c_str());
  ProfileWriteText("ZEB", "SupportAddress", "help@zeb.example", "exzeb.ini");
  EXPECT_EQ(Lines(Open()), (std::vector<std::string>{"ZEB Software <help@zeb.example>"}));
}

TEST_F(AddressBookTest, RecordsAreReusedSortedAndADeletedOnlyRecordStaysDeleted) {
  // The third record is free, its slot being -1. The expected order ignores case: by byte value
  // "Mid" would come before "beta".
  WriteBook({{0, "zeta", "z@x"},
             {1, "Alpha", "a@x"},
             {-1, "gone", "g@x"},
             {3, "Mid", "m@x"},
             {4, "beta", "b@x"}});
  const Window book = Open();
  EXPECT_EQ(Lines(book),
            (std::vector<std::string>{"Alpha <a@x>", "beta <b@x>", "Mid <m@x>", "zeta <z@x>"}));
  // Cy takes the free record at index 2, which gets slot 2 again; Dee finds none free and is
  // appended as index 5, so five records become six rather than seven.
  Add(book, "Cy", "cy@example.net");
  Add(book, "Dee", "dee@example.net");
  const std::vector<AddressRecord> records = ReadBook();
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[2].slot, 2);
  EXPECT_EQ(records[2].name, "Cy");
  EXPECT_EQ(records[5].slot, 5);
  EXPECT_EQ(records[5].name, "Dee");
  const int selected = site_.ui().Control(book, 0)->selection;
  EXPECT_EQ(Lines(book)[selected], "Dee <dee@example.net>") << "the added entry is selected";

  ui::SendClose(book);
  // A book whose only record is deleted differs from a missing book: it opens empty, and the
  // unchanged size shows that no default entry was added.
  WriteBook({{-1, "ZEB Software", "support@x"}});
  EXPECT_TRUE(Lines(Open()).empty());
  EXPECT_EQ(testing::ReadBytes(BookPath()).size(), 132u) << "the default is not written again";
}

TEST_F(AddressBookTest, DeletingSelectsTheEntryAboveAndMarksTheRecord) {
  WriteBook({{0, "a", "a@x"}, {1, "b", "b@x"}, {2, "c", "c@x"}});
  const Window book = Open();
  ASSERT_TRUE(site_.ui().SelectLine(book, 0, 2));
  site_.ui().PressButton(book, kDelete);
  EXPECT_EQ(Lines(book), (std::vector<std::string>{"a <a@x>", "b <b@x>"}));
  EXPECT_EQ(site_.ui().Control(book, 0)->selection, 1);
  EXPECT_EQ(ReadBook()[2].slot, -1);
  EXPECT_EQ(ReadBook()[2].name, "c") << "name and address stay in the record";
  ASSERT_TRUE(site_.ui().SelectLine(book, 0, 0));
  // The key goes to the list control itself, so this covers the shortcut's path as well as the
  // button's.
  site_.ui().PressKey(ui::GetControl(book, 0), ui::kKeyDelete);
  EXPECT_EQ(site_.ui().Control(book, 0)->selection, -1) << "nothing selected after the first";
}

TEST_F(AddressBookTest, WritingToAnEntryFillsTheComposersToField) {
  WriteBook({{0, "Ann Lee", "ann@example.org"}});
  Window book = Open();
  site_.ui().DoubleClickLine(book, 0, 0);
  const Window composer = site_.ui().FindWindow("MailCompose");
  ASSERT_NE(composer, 0u);
  EXPECT_EQ(ui::GetText(ui::GetControl(composer, kTo)), "Ann Lee <ann@example.org>");

  // An open composer is only brought forward; an empty book leaves To empty.
  ui::SetText(ui::GetControl(composer, kTo), "kept@example.org");
  // The text set just before serves as a marker: had the command filled the field again, Ann Lee's
  // address would have replaced it.
  site_.ui().PressButton(book, kCompose);
  EXPECT_EQ(ui::GetText(ui::GetControl(composer, kTo)), "kept@example.org");
  ui::SendClose(composer);
  ui::SendClose(book);
  WriteBook({});
  book = Open();
  site_.ui().PressButton(book, kCompose);
  EXPECT_EQ(ui::GetText(ui::GetControl(site_.ui().FindWindow("MailCompose"), kTo)), "");
}

TEST_F(AddressBookTest, ATornLastRecordIsIgnoredAndLineBreaksNeverReachTheFile) {
  // The file is 192 bytes long. The added record has to start at 132, over the partial one, to end
  // at 264; appended at 192 it would be out of step with the 132-byte records.
  WriteBook({{0, "whole", "w@x"}}, 60);  // a record cut short by a crash
  const Window book = Open();
  EXPECT_EQ(Lines(book), (std::vector<std::string>{"whole <w@x>"}));
  site_.ui().ExpectDialog(4, [](ui::RunningDialog& d) {
    d.Replace(101, std::string("Eve\r\nBcc: all@example.org"));
    // 80 + 12 = 92 characters, well over the 63 that the address field can hold.
    d.Replace(102, std::string(80, 'e') + "@example.org");
    d.Press(1);
  });
  site_.ui().PressButton(book, kAddAddress);
  const std::vector<AddressRecord> records = ReadBook();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(testing::ReadBytes(BookPath()).size(), 264u) << "the torn tail was replaced whole";
  // A line break kept in the name could begin a header line of its own, such as the Bcc here, once
  // the entry is used as a recipient.
  EXPECT_EQ(records[1].name.find_first_of("\r\n"), std::string::npos);
  EXPECT_LE(records[1].address.size(), 63u);
}

// Names in any script: stored in the Windows set when they fit it (a book
// the description's terminal wrote reads as before), else in UTF-8, and cut
// to the field's 63 bytes without splitting a character.
TEST_F(AddressBookTest, NamesInAnyScriptAreStoredSoThatOldBooksReadAsBefore) {
  // The record is laid out by hand, so the check does not depend on the encoder: the slot in bytes
  // 0 to 3, the name from 4 and the address from 68, each text field 64 bytes with its closing
  // zero.
  std::vector<std::uint8_t> old(132, 0);
  old[0] = 0;
  const std::string windowsName = "J\xF6rg M\xFCller";  // as the description's terminal wrote it
  std::copy(windowsName.begin(), windowsName.end(), old.begin() + 4);
  const std::string address = "jm@example.de";
  std::copy(address.begin(), address.end(), old.begin() + 68);
  testing::WriteBytes(BookPath(), old);
  const Window book = Open();
  EXPECT_EQ(Lines(book), (std::vector<std::string>{"J\xC3\xB6rg M\xC3\xBCller <jm@example.de>"}));

  Add(book, "Zo\xC3\xAB", "zoe@example.fr");  // fits the Windows set
  Add(book, "\xCE\x93\xCE\xB9\xCE\xAC\xCE\xBD\xCE\xBD\xCE\xB7\xCF\x82", "g@example.gr");  // Greek
  std::string cjk;
  // 30 characters of 3 bytes make 90; the field's 63 bytes hold 63 / 3 = 21 of them.
  for (int i = 0; i < 30; ++i) cjk += "\xE4\xBD\xA0";  // 90 bytes of one character each
  Add(book, cjk, "ni@example.cn");
  const std::vector<std::uint8_t> bytes = testing::ReadBytes(BookPath());
  ASSERT_EQ(bytes.size(), 4u * 132);
  // Reads the name up to its first zero byte, straight from the file, so the stored encoding is
  // seen before any decoding. Record 0 is the old entry; the three additions follow as 1 to 3.
  const auto field = [&](int record) {
    return std::string(reinterpret_cast<const char*>(bytes.data()) + 132 * record + 4);
  };
  EXPECT_EQ(field(1), "Zo\xEB") << "in the Windows set, byte for byte";
  EXPECT_EQ(field(2), "\xCE\x93\xCE\xB9\xCE\xAC\xCE\xBD\xCE\xBD\xCE\xB7\xCF\x82") << "in UTF-8";
  EXPECT_EQ(field(3), cjk.substr(0, 63)) << "21 whole characters";
  // Decoding gives UTF-8 for both forms of storage, so a caller of the decoder need not know which
  // one a record uses.
  EXPECT_EQ(ReadBook()[2].name, "\xCE\x93\xCE\xB9\xCE\xAC\xCE\xBD\xCE\xBD\xCE\xB7\xCF\x82");
  EXPECT_EQ(ReadBook()[1].name, "Zo\xC3\xAB");
}

TEST_F(AddressBookTest, TheSiteWideBookBecomesTheCallersWhenTheCallerHasNone) {
  // The encoded bytes are kept so that the caller's book can be compared with the site-wide one
  // byte for byte, which also shows that no default entry was added to it.
  const std::vector<std::uint8_t> site = [] {
    const auto one = EncodeAddressRecord({0, "Sysop", "sysop@mybbs.example"});
    return std::vector<std::uint8_t>(one.begin(), one.end());
  }();
  testing::WriteBytes(site_.ModuleDir() + "zebaddrs.dat", site);
  EXPECT_EQ(Lines(Open()), (std::vector<std::string>{"Sysop <sysop@mybbs.example>"}));
  // The site-wide file is gone afterwards: the book is moved to this caller, not copied, and so is
  // no longer there for another.
  EXPECT_FALSE(testing::Exists(site_.ModuleDir() + "zebaddrs.dat"));
  EXPECT_EQ(testing::ReadBytes(BookPath()), site);
}

}  // namespace
}  // namespace zeb
