// The To field's choices; see address_choices.h.
#include "terminal/ui/address_choices.h"

#include <algorithm>
#include <cctype>

#include "platform/files/files.h"
#include "platform/text/utf8.h"
#include "terminal/ui/address_book.h"

namespace zeb::terminal {
namespace {

// One byte more is reserved in the buffer for the terminator. A longer line arrives in several
// reads, and each piece of 2 or more characters becomes its own choice.
constexpr std::size_t kListRead = 255;

void AddListedAddresses(std::vector<std::string>& choices) {
  TextReader reader(ResolveModuleFile(kAddressListFile).c_str());
  char line[kListRead + 1];
  while (std::size_t n = reader.ReadLine(line, sizeof line)) {
    if (n < 2) continue;
    // The last line of the file, or a piece of a long line, may have no LF and is then kept whole.
    if (line[n - 1] == '\n') --n;
    choices.push_back(StoredTextToUtf8({line, n}));
  }
}

// The book window's order: bytes compared without regard to ASCII case.
bool ListedBefore(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // tolower is undefined for negative values, which UTF-8 bytes can be as plain char.
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}

void AddBookEntries(std::vector<std::string>& choices) {
  FileHandle file = OpenFile(AddressBookPath().c_str(), FileAccess::Read);
  if (file == kNoFile) return;
  std::vector<std::string> entries;
  AddressRecordBytes bytes;
  // Reading in sequence needs no record count: a short tail gives fewer than 132 bytes and ends
  // the loop.
  while (ReadFile(file, bytes.data(), bytes.size()) == static_cast<std::int32_t>(bytes.size())) {
    const AddressRecord record = DecodeAddressRecord(bytes);
    if (record.slot != -1) entries.push_back(AddressEntryText(record.name, record.address));
  }
  CloseFile(file);
  // Entries that differ only in case keep their file order.
  std::stable_sort(entries.begin(), entries.end(), ListedBefore);
  choices.insert(choices.end(), entries.begin(), entries.end());
}

}  // namespace

// Only the book's entries are sorted, and an address found in both sources is offered twice.
std::vector<std::string> AddressChoices() {
  std::vector<std::string> choices;
  AddListedAddresses(choices);
  AddBookEntries(choices);
  return choices;
}

}  // namespace zeb::terminal
