// The address book file; see address_book.h.
#include "terminal/ui/address_book.h"

#include <algorithm>
#include <cstring>

#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"
#include "platform/ui/ui.h"
#include "proto/little_endian.h"
#include "terminal/session/terminal_session.h"
#include "terminal/ui/window_framework.h"

namespace zeb::terminal {
namespace {

// Both constants go into the default record, the address only as a last resort, when
// SupportAddress finds neither a profile value nor a mail domain.
constexpr char kDefaultName[] = "ZEB Software";
constexpr char kFallbackAddress[] = "support@zebmail.example";

// Integer division leaves a short tail out: 300 bytes count as 2 records, and the next append at
// record 2 starts at byte 264, over the tail.
std::int32_t WholeRecords(FileHandle file) {
  const std::int64_t length = FileLength(file);
  return length < 0 ? 0 : static_cast<std::int32_t>(length / kAddressRecordSize);
}

// A short read fails like a failed seek, so callers decode only a full 132 bytes.
bool ReadRecord(FileHandle file, std::int32_t k, AddressRecordBytes& bytes) {
  return SeekFile(file, static_cast<std::int64_t>(k) * kAddressRecordSize, SeekFrom::Start) >= 0 &&
         ReadFile(file, bytes.data(), bytes.size()) == static_cast<std::int32_t>(bytes.size());
}

// True only once the flush has succeeded as well. With k equal to the record count the file grows
// by one record.
bool WriteRecord(FileHandle file, std::int32_t k, const AddressRecord& record) {
  const AddressRecordBytes bytes = EncodeAddressRecord(record);
  return SeekFile(file, static_cast<std::int64_t>(k) * kAddressRecordSize, SeekFrom::Start) >= 0 &&
         WriteFile(file, bytes.data(), bytes.size()) >= 0 && FlushFile(file);
}

// The new book with its one default record, written under a temporary name
// and renamed into place, so no half book is ever seen.
void CreateWithDefault(const std::string& path) {
  const std::string temporary = path + ".new";
  FileHandle file = CreateFile(temporary.c_str());
  if (file == kNoFile) return;
  const bool written =
      WriteRecord(file, 0, {.slot = 0, .name = kDefaultName, .address = SupportAddress()});
  CloseFile(file);
  // A book that has appeared at the path meanwhile is not replaced. In that case, as after a
  // failed write, the temporary file is removed.
  if (!written || !RenameFileNoReplace(temporary.c_str(), path.c_str())) {
    RemoveFile(temporary.c_str());
  }
}

// Clearing the whole field first ends the text with a NUL and leaves nothing behind it: "Ann" is
// stored as 3 bytes and 61 zeros. The copy stops at 63 bytes, so the last byte stays 0.
void PutField(std::uint8_t* field, std::string_view text) {
  const std::string stored = StoredTextFromUtf8(CutForStorage(text, kAddressField - 1));
  std::memset(field, 0, kAddressField);
  std::memcpy(field, stored.data(), std::min(stored.size(), kAddressField - 1));
}

std::string GetField(const std::uint8_t* field) {
  return StoredTextToUtf8(FieldText(reinterpret_cast<const char*>(field), kAddressField - 1));
}

}  // namespace

// The two fields start at 4 and 4 + 64 = 68 and end at 132, the record size. A slot of -1 is
// stored as four bytes of FF and comes back as -1 through the signed load in DecodeAddressRecord.
AddressRecordBytes EncodeAddressRecord(const AddressRecord& record) {
  AddressRecordBytes bytes{};
  proto::StoreU32(bytes.data(), static_cast<std::uint32_t>(record.slot));
  PutField(bytes.data() + 4, record.name);
  PutField(bytes.data() + 4 + kAddressField, record.address);
  return bytes;
}

AddressRecord DecodeAddressRecord(const AddressRecordBytes& bytes) {
  return {.slot = proto::LoadI32(bytes.data()),
          .name = GetField(bytes.data() + 4),
          .address = GetField(bytes.data() + 4 + kAddressField)};
}

std::string AddressEntryText(std::string_view name, std::string_view address) {
  return std::string(name) + " <" + std::string(address) + ">";
}

std::string AddressFieldText(std::string_view text) {
  std::string clean;
  for (char c : text) {
    // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed, and
    // accented letters would be dropped as control characters.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
  }
  // Cutting comes after the cleaning, so removed characters take up none of the 63 bytes.
  return std::string(CutForStorage(clean, kAddressField - 1));
}

std::string SupportAddress() {
  char value[kAddressField] = {};
  ProfileReadText("ZEB", "SupportAddress", "", value, sizeof value, "exzeb.ini");
  // The profile value is in stored form, so it is converted to UTF-8 before it is cleaned and cut
  // like typed text.
  if (value[0] != '\0') return AddressFieldText(StoredTextToUtf8(FieldText(value)));
  const std::string_view domain = FieldText(Session().mailDomain);
  return domain.empty() ? std::string(kFallbackAddress) : AddressFieldText("sysop@" + std::string(domain));
}

std::string AddressBookPath() {
  // Nothing is put between the two parts, so moduleDir has to end with its own separator.
  return FormatString("%s%s.add", Session().moduleDir, Session().folderName);
}

void OpenAddressBook() {
  if (OpenOrActivate(kAddressBookWindow)) LoadAddressBook();
}

void LoadAddressBook() {
  const std::string path = AddressBookPath();
  const std::string siteBook = FormatString("%szebaddrs.dat", Session().moduleDir);
  // This must come before the default book is made, since the rename gives way to an existing
  // file. It moves the site book, so only one caller can receive it.
  if (FileExists(siteBook.c_str())) RenameFileNoReplace(siteBook.c_str(), path.c_str());
  if (!FileExists(path.c_str())) CreateWithDefault(path);
  const ui::Window list = ui::GetControl(HandleOf(kAddressBookWindow), 0);
  FileHandle file = OpenFile(path.c_str(), FileAccess::Read);
  if (file == kNoFile) return;
  AddressRecordBytes bytes;
  const std::int32_t count = WholeRecords(file);
  for (std::int32_t k = 0; k < count && ReadRecord(file, k, bytes); ++k) {
    const AddressRecord record = DecodeAddressRecord(bytes);
    if (record.slot == -1) continue;
    // The list sorts itself, so the line returned need not be k. The slot is attached to that line
    // because deletion needs the record's place in the file.
    const int line = ui::ListAdd(list, AddressEntryText(record.name, record.address));
    ui::ListSetItemData(list, line, record.slot);
  }
  ui::ListSetSelection(list, 0);
  CloseFile(file);
}

// Slots 0, -1, 2 give k = 1. With no free record the scan ends at k = count, which appends.
std::int32_t AddAddressRecord(std::string_view name, std::string_view address) {
  FileHandle file = OpenFile(AddressBookPath().c_str(), FileAccess::ReadWrite);
  if (file == kNoFile) return -1;
  const std::int32_t count = WholeRecords(file);
  std::int32_t k = 0;
  AddressRecordBytes bytes;
  while (k < count && ReadRecord(file, k, bytes) && DecodeAddressRecord(bytes).slot != -1) ++k;
  const bool written = WriteRecord(
      file, k, {.slot = k, .name = std::string(name), .address = std::string(address)});
  CloseFile(file);
  // A failed write also gives -1, the value the window then attaches to the entry's line.
  return written ? k : -1;
}

void DeleteAddressRecord(std::int32_t slot) {
  FileHandle file = OpenFile(AddressBookPath().c_str(), FileAccess::ReadWrite);
  if (file == kNoFile) return;
  AddressRecordBytes bytes;
  // The lower bound also turns away the -1 of an entry that was never stored.
  if (slot >= 0 && slot < WholeRecords(file) && ReadRecord(file, slot, bytes)) {
    AddressRecord record = DecodeAddressRecord(bytes);
    record.slot = -1;  // name and address stay in the record
    WriteRecord(file, slot, record);
  }
  CloseFile(file);
}

}  // namespace zeb::terminal
