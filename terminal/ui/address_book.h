// The caller's address book: "%s%s.add" (moduleDir, folderName), a file of
// AddressRecords without header; record k starts at byte 132 * k.
//
//   offset  width  field         meaning
//   0       4      slot          signed, little-endian: k while in use, -1 deleted
//   4       64     entryName     NUL-terminated, at most 63 bytes
//   68      64     entryAddress  NUL-terminated, at most 63 bytes
//
// Records are never removed: a deleted one keeps its place with slot -1
// until an addition reuses it. A site-wide book "zebaddrs.dat" in the module
// directory becomes the caller's book when the caller has none. The window's
// list shows "%s <%s>" of name and address, sorted, each line carrying its
// record's slot.
//
// Every record is written whole, in one write, and flushed; a file whose
// length is no multiple of 132 (a write cut short by a crash) has its short
// tail ignored, and the next addition puts a whole record in its place.
//
// Names and addresses are UTF-8 in memory. A field is stored in Windows-1252
// when its text fits that set, so every book the terminal ever wrote reads
// as before, and in UTF-8 when it does not (platform/text/utf8.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zeb::terminal {

inline constexpr std::size_t kAddressRecordSize = 132;
inline constexpr std::size_t kAddressField = 64;

struct AddressRecord {
  std::int32_t slot = -1;
  std::string name;     // UTF-8; stored in at most 63 bytes
  std::string address;  // UTF-8; stored in at most 63 bytes
};

using AddressRecordBytes = std::array<std::uint8_t, kAddressRecordSize>;
AddressRecordBytes EncodeAddressRecord(const AddressRecord& record);
AddressRecord DecodeAddressRecord(const AddressRecordBytes& bytes);

// The list line of an entry: "%s <%s>".
std::string AddressEntryText(std::string_view name, std::string_view address);
// A name or address as the book stores it: control characters (CR, LF, ...)
// removed, so that it can never break a header line of the composer, and
// cut so that its stored form takes at most 63 bytes, no character split.
std::string AddressFieldText(std::string_view text);
// The default record's address: the key "SupportAddress" of section "ZEB"
// in exzeb.ini; without it the site's own sysop, "sysop@<mail domain>".
std::string SupportAddress();

std::string AddressBookPath();

// Opens the address book window and fills it, or brings it forward when
// it is open already (it is filled once, when it opens).
void OpenAddressBook();
// Fills the address book window's list from the file (creating the file
// with its one default record for a caller who has none).
void LoadAddressBook();
// Stores an entry in the first free record or at the end; its slot, or -1
// when the file cannot be opened.
std::int32_t AddAddressRecord(std::string_view name, std::string_view address);
void DeleteAddressRecord(std::int32_t slot);

}  // namespace zeb::terminal
