// Fuzz target: the delivery's reading of an incoming message, which comes
// from anywhere on the Internet: its summary line, its header fields and
// mailboxes, RFC 2047 words (decoded by the mail library), and the whole
// delivery of it into a caller's folder.
//
// The input is the message. What must hold: the summary is one line of at
// most 126 bytes that fits the folder record; a decoded header text is
// UTF-8; a header field's value is unfolded (no line break); the message is
// stored byte for byte under a base name of up to eight letters and digits,
// and the folder gains exactly one record naming it with that summary; an
// empty message is refused and leaves nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "mail/header_text.h"
#include "platform/files/files.h"
#include "platform/text/utf8.h"
#include "proto/folder_record.h"
#include "site/delivery/base_name.h"
#include "site/delivery/deliver.h"
#include "site/delivery/header_fields.h"
#include "site/delivery/message_store.h"
#include "site/delivery/summary.h"
#include "site/delivery/testing/delivery_site.h"
#include "tests/support/test_support.h"

namespace zeb::fuzz {
namespace {

void CheckLine(const std::string& text, std::size_t limit, const char* what) {
  Require(text.size() <= limit, std::string(what) + " within its length");
  Require(text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos,
          std::string(what) + " is one line");
}

void CheckReading(const std::string& message) {
  CheckLine(site::MessageSummary(message), site::kSummaryLength, "the summary");
  for (const char* name : {"From", "Subject", "Date", "Reply-To"}) {
    if (const auto value = site::HeaderField(message, name)) {
      Require(value->find('\n') == std::string::npos, "a field's value is unfolded");
      const site::Mailbox mailbox = site::FirstMailbox(*value);
      Require(mailbox.address.find('\n') == std::string::npos &&
                  mailbox.displayName.find('\n') == std::string::npos,
              "a mailbox is one line");
      Require(IsValidUtf8(mail::DecodedHeaderText(*value)), "a decoded header text is UTF-8");
    }
  }
}

void CheckDelivery(const std::string& message) {
  static testing::DeliverySite* site = new testing::DeliverySite;
  static bool configured = [] {
    site->WriteSettings("[ZEBOV!]\nUserName=bbsmail\nWinNetDir=" + site->tree() + "\n");
    testing::MakeDirs(site->MailDir());
    return true;
  }();
  (void)configured;
  for (const std::string& name : site->MailFiles()) std::remove((site->MailDir() + "/" + name).c_str());
  std::remove(site->IndexPath(42).c_str());
  const std::string input = site->Scratch("input");
  testing::WriteText(input, message);
  FileHandle in = OpenFile(input.c_str(), FileAccess::Read);
  int counter = 0;
  const site::Outcome outcome = site::Deliver(
      {.recipient = "zeb00042"}, in, [&counter] { return "NAME" + std::to_string(counter++ % 3); });
  CloseFile(in);
  const std::vector<std::string> files = site->MailFiles();
  const std::vector<std::uint8_t> index = testing::ReadBytes(site->IndexPath(42));
  if (!outcome.ok()) {
    Require(message.empty() && outcome.exitCode == EX_DATAERR, "only an empty message is refused");
    Require(files.empty() && index.empty(), "a refused message leaves nothing");
    return;
  }
  Require(files.size() == 1 && index.size() == proto::kFolderRecordSize,
          "one message file and one record");
  Require(testing::ReadText(site->MailDir() + "/" + files[0]) == message,
          "the message is stored byte for byte");
  const std::span<const std::uint8_t, proto::kFolderRecordSize> record(index.data(),
                                                                       proto::kFolderRecordSize);
  Require(proto::RecordMessageNameOf(record) == files[0], "the record names the message file");
  Require(site::IsBaseName(proto::RecordBaseNameOf(record)), "a base name of letters and digits");
  Require(proto::RecordEntryOf(record) ==
              "N" + site::MessageSummary(message.substr(0, site::kHeadLimit)),
          "the record carries the summary");
}

}  // namespace
}  // namespace zeb::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string message(reinterpret_cast<const char*>(data), size);
  zeb::fuzz::CheckReading(message);
  zeb::fuzz::CheckDelivery(message);
  return 0;
}
