// Fuzz target: the server module's PLUGCOMMAND, with PLUGPROCESS and
// PLUGDATA around it, driven through the server test host by a script of
// steps, on a fresh site (UUCP tree, zeb.ini, callers) for every input.
//
// The input: one byte of options, one byte of the callers' balance, then
// steps, each one byte (its kind, modulo the number of kinds) and its
// arguments:
//
//   0 packet   u16 code, u16 value, text (a length byte, then the bytes):
//              a packet as a terminal sends it
//   1 steps    the host steps the session until it is idle
//   2 mail     u8 n: the delivery leaves message n for caller 42 (for
//              caller 5 when n >= 128)
//   3 session  u8 k: the following steps go to session k mod 3; sessions 0
//              and 1 are caller 42's, session 2 caller 5's; each is
//              started when first used
//   4 end      the current session ends (PLUGDESTROY); the next step for it
//              starts a new one
//   5 register netid.dat goes, so that the next Register rebuilds it
//   6 named    u16 code: a packet whose text is the file name of a message
//              (u8 n as for mail)
//   7 raw      a length byte, then bytes handed to PLUGCOMMAND as they are
//
// Options: bit 0 MailCost 5, bit 1 NewsCost 3, bit 2 Attachment=No,
// bit 3 no register at the start, bit 4 query results before the next
// step instead of during the query.
//
// What must hold, besides the host contract the test host checks (every
// violation aborts): every packet the server sends is one the protocol has,
// no longer than its rules allow (250 bytes, data pieces of 240 and a text
// as long as its value says), a transfer is whole (Begin, full pieces, a
// short one, End); a message handed out is the delivered message byte for
// byte, to its own caller, once, and only after its record reached him and
// before he deleted it; a delete (step 6 with DeleteMail) removes its
// caller's listed message and nothing else; every delivered record reaches
// its caller exactly once; a posting answered 1 left a job the transport's
// strict parser takes, with every attachment byte the caller sent, and one
// answered 0 left nothing in the spool; nothing outside the site's tree is
// touched; after the sessions end no temporary is left. With
// ZEB_FUZZ_VERBOSE set, a run ends with a line saying what it reached
// (messages fetched and deleted, postings sent, NetID changes, a rebuild).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "platform/files/files.h"
#include "proto/commands.h"
#include "proto/fetch_outcome.h"
#include "proto/folder_record.h"
#include "proto/netid_outcome.h"
#include "proto/packet.h"
#include "site/transport/job_reader.h"
#include "site/transport/spool_jobs.h"
#include "tests/support/server_site.h"
#include "tests/support/test_support.h"

namespace zeb::fuzz {
namespace {

using proto::Code;
using proto::Command;
using testing::SentPacket;
using testing::ServerSite;

constexpr std::int32_t kCaller = 42;
constexpr std::int32_t kOtherCaller = 5;
constexpr int kSlots = 3;

std::int32_t OwnerOf(std::uint8_t n) { return n >= 128 ? kOtherCaller : kCaller; }
std::int32_t CallerOfSlot(int slot) { return slot == 2 ? kOtherCaller : kCaller; }

std::string BaseName(std::uint8_t n) {
  char name[16];
  std::snprintf(name, sizeof name, "M%07u", static_cast<unsigned>(n));
  return name;
}

std::string MessageText(std::uint8_t n) {
  return "From: Sender <sender@example.org>\nSubject: message " + std::to_string(n) + "\n\n" +
         std::string(static_cast<std::size_t>(n) * 7 % 900, 'x') + "\n";
}

// Which answers a packet of each code the server sends may have, and how
// long it may be.
void CheckPacket(const SentPacket& p) {
  Require(p.length() >= 3 && p.length() <= proto::kMaxPacket, "a server packet of 3 to 250 bytes");
  Require(p.bytes[0] == proto::kMarker, "a server packet starts with the marker");
  const auto code = static_cast<Command>(p.code());
  const std::size_t n = p.length();
  switch (code) {
    case Command::Register:
      Require(n == 3, "Register is 3 bytes");
      return;
    case Command::PostEnd:
    case Command::MailEnd:
      if (n == 5) return;  // bare answers
      break;
    case Command::FolderData:
    case Command::MailData:
      Require(p.value() <= proto::kMaxPiece && n == 6u + p.value() && p.bytes.back() == 0,
              "a data packet is 6 + value bytes, value at most 240");
      return;
    case Command::Exit:
    case Command::Hello:
    case Command::Domain:
    case Command::NetId:
    case Command::RebuildTick:
    case Command::ExtendTick:
    case Command::FolderBegin:
    case Command::FolderEnd:
    case Command::MailBegin:
    case Command::ChangeNetId:
    case Command::FolderName:
    case Command::CoSysop:
    case Command::AttachNext:
      break;
    default:
      Fail("the server sent code " + std::to_string(p.code()));
  }
  Require(n >= 6 && p.bytes.back() == 0, "a text packet ends with its terminator");
  Require(p.text().size() == n - 6, "a text packet is 6 + its text's length");
  if (code == Command::Domain || code == Command::NetId || code == Command::FolderName ||
      code == Command::MailBegin) {
    Require(p.value() == p.text().size(), "the value is the text's length");
  }
  if (code == Command::MailEnd && p.value() == 0) {
    Require(proto::FetchRefusalOf(p.text()).has_value(),
            "a MailEnd 0 with a text names the charge and the balance");
  } else if (code == Command::MailEnd) {
    Require(p.value() == 1 && n == 6, "MailEnd 1 is 6 bytes");
  }
  if (code == Command::ChangeNetId && p.value() == 0 && n > 6) {
    Require(proto::NetIdRefusalNamed(p.text()).has_value(), "a refused change names its rule");
  }
}

// One Begin, full pieces, a short piece, End; the bytes carried. (A folder
// index that does not open gives Begin and End alone.)
std::string TransferBytes(const std::vector<SentPacket>& packets, std::size_t& at, Command data,
                          Command end) {
  std::string bytes;
  const std::size_t begin = at;
  for (++at;; ++at) {
    Require(at < packets.size(), "a transfer without its end");
    const SentPacket& p = packets[at];
    if (p.code() == Code(end)) {
      Require((at == begin + 1 && end == Command::FolderEnd) ||
                  (packets[at - 1].code() == Code(data) &&
                   packets[at - 1].value() < proto::kMaxPiece),
              "a transfer ends with a short piece");
      return bytes;
    }
    Require(p.code() == Code(data), "only data pieces within a transfer");
    Require(packets[at - 1].code() != Code(data) || packets[at - 1].value() == proto::kMaxPiece,
            "only the last piece is short");
    bytes.append(p.bytes.begin() + 5, p.bytes.begin() + 5 + p.value());
  }
}

// A posting's fields stay after its PostEnd, and a PostEnd repeated
// without a new PostBegin posts them again; its attachment went with the
// first (its file is gone), and so did one abandoned by AttachAbort: only
// the first PostEnd after an AttachBegin is held to carry it.
struct Posting {
  bool attachment = false;
  bool attachmentSpent = false;  // a PostEnd since the AttachBegin
  std::string attachmentBytes;   // what the attachment packets carried
};

// The attachment part's bytes after its header, line ends as the message
// has them.
std::string AttachmentBody(const std::string& sent) {
  std::string text;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\r') {
      text += '\n';
      if (i + 1 < sent.size() && sent[i + 1] == '\n') ++i;
    } else {
      text += sent[i];
    }
  }
  const std::size_t end = text.find("\n\n");
  return end == std::string::npos ? std::string() : text.substr(end + 2);
}

class ServerRun {
 public:
  explicit ServerRun(std::uint8_t options, std::uint8_t balance) : balance_(balance) {
    outside_ = site_.root() + "/..";
    for (const char* name : {"netid.dat", "zebterm.dll", "x.txt", "usr/bbsmail/mail/M0000001.001"}) {
      const std::string path = outside_ + "/" + name;
      testing::MakeDirs(std::filesystem::path(path).parent_path().string());
      testing::WriteText(path, "outside the tree");
    }
    guard_ = std::make_unique<TreeGuard>(
        std::filesystem::canonical(outside_).string(),
        std::vector<std::string>{std::filesystem::canonical(site_.root()).string(),
                                 std::filesystem::canonical(outside_).string() + "/delivery-input",
                                 std::filesystem::canonical(outside_).string() + "/delivery-errors"});
    if (options & 1) site_.SetSetting("MailCost", "5");
    if (options & 2) site_.SetSetting("NewsCost", "3");
    if (options & 4) site_.SetSetting("Attachment", "No");
    if (!(options & 8)) site_.WriteRegister(50, {{7, "taken"}});
    if (options & 16) site_.host().SetQueryTiming(testing::QueryTiming::BeforeNextProcess);
    for (const std::int32_t id : {0, 1, kOtherCaller, 7, kCaller}) {
      site_.host().AddUser({.id = id, .firstName = "First", .lastName = "Last",
                            .handle = "Handle", .balance = balance_});
    }
  }

  void Run(ByteReader& in) {
    while (!in.empty()) Step(in);
    for (int slot = 0; slot < kSlots; ++slot) CheckFolderComplete(slot);
    for (int slot = 0; slot < kSlots; ++slot) End(slot);
    CheckAfterwards();
    if (Verbose()) Reached();
  }

 private:
  void Step(ByteReader& in) {
    switch (in.Byte() % 8) {
      case 0: {
        const std::uint16_t code = in.U16();
        const std::uint16_t value = in.U16();
        Send(testing::TerminalPacket(code, value, in.Text()));
        break;
      }
      case 1:
        site_.host().ProcessUntilIdle(Session(), 10'000);
        Check(site_.host().TakePackets(Session()));
        break;
      case 2:
        Deliver(in.Byte());
        break;
      case 3:
        slot_ = in.Byte() % kSlots;
        break;
      case 4:
        End(slot_);
        break;
      case 5:
        std::filesystem::remove(site_.Path("netid.dat"));
        break;
      case 6: {
        const std::uint16_t code = in.U16();
        const std::uint8_t n = in.Byte();
        if (code == Code(Command::DeleteMail)) {
          Delete(n);
        } else {
          Send(testing::TerminalPacket(code, 0, BaseName(n) + ".001"));
        }
        break;
      }
      default: {
        const std::string raw = in.Text();
        Send(std::vector<std::uint8_t>(raw.begin(), raw.end()));
        break;
      }
    }
  }

  std::uint32_t Session() {
    if (!sessions_[slot_]) sessions_[slot_] = site_.Start(CallerOfSlot(slot_));
    return *sessions_[slot_];
  }

  void End(int slot) {
    if (!sessions_[slot]) return;
    site_.host().Destroy(*sessions_[slot]);
    sessions_[slot].reset();
    postings_[slot] = Posting{};
  }

  void Deliver(std::uint8_t n) {
    if (delivered_.contains(n)) return;
    delivered_.insert(n);
    site_.Deliver(OwnerOf(n), BaseName(n), MessageText(n));
  }

  std::string MessagePath(std::uint8_t n) const {
    return site_.MailDir() + "/" + BaseName(n) + ".001";
  }

  // A delete removes the message of a record its caller received, and no
  // other file.
  void Delete(std::uint8_t n) {
    const bool existed = testing::Exists(MessagePath(n));
    Send(testing::TerminalPacket(Code(Command::DeleteMail), 0, BaseName(n) + ".001"));
    const bool mayDelete = OwnerOf(n) == CallerOfSlot(slot_) && recordsReceived_.contains(n);
    const bool gone = existed && !testing::Exists(MessagePath(n));
    Require(gone == (existed && mayDelete), "a delete removes its caller's listed message alone");
    if (gone) deleted_.insert(n);
  }

  void Send(const std::vector<std::uint8_t>& packet) {
    const std::uint32_t session = Session();
    const std::set<std::string> spoolBefore = SpoolNames();
    Track(packet);
    site_.host().Command(session, packet);
    const std::vector<SentPacket> answers = site_.host().TakePackets(session);
    Check(answers);
    for (const SentPacket& p : answers) {
      if (p.code() == Code(Command::ChangeNetId) && p.value() == 1) ++netIdChanges_;
      if (p.code() != Code(Command::PostEnd)) continue;
      if (p.length() != 6) CheckPosting(p, spoolBefore);  // 6 bytes: AttachAbort's answer
      postings_[slot_].attachmentSpent = true;
    }
  }

  // What the terminal side sent for the posting under way.
  void Track(const std::vector<std::uint8_t>& packet) {
    const proto::PacketView p = proto::DecodePacket(packet);
    Posting& posting = postings_[slot_];
    switch (static_cast<Command>(p.code)) {
      case Command::PostBegin:
        posting = Posting{};
        break;
      case Command::AttachBegin:
        posting.attachment = true;
        posting.attachmentSpent = false;
        posting.attachmentBytes.clear();
        break;
      case Command::AttachText:
      case Command::AttachData:
      case Command::AttachHeaderEnd:
        posting.attachmentBytes += p.text;
        break;
      default:
        break;
    }
  }

  void Check(const std::vector<SentPacket>& packets) {
    for (const SentPacket& p : packets) {
      if (Verbose()) {
        std::fprintf(stderr, "session %d: %s %u \"%s\"\n", slot_, proto::CommandName(p.code()),
                     p.value(), p.code() == Code(Command::MailData) ? "..." : p.text().c_str());
      }
      CheckPacket(p);
      if (p.code() == Code(Command::RebuildTick)) ++rebuildTicks_;
    }
    for (std::size_t at = 0; at < packets.size(); ++at) {
      const std::uint16_t code = packets[at].code();
      if (code == Code(Command::FolderBegin)) {
        CheckRecords(TransferBytes(packets, at, Command::FolderData, Command::FolderEnd));
      } else if (code == Code(Command::MailBegin)) {
        const std::string name = packets[at].text();
        CheckMessage(name, TransferBytes(packets, at, Command::MailData, Command::MailEnd));
      } else if (code == Code(Command::FolderData) || code == Code(Command::MailData)) {
        Fail("a data piece outside a transfer");
      }
    }
  }

  void CheckRecords(const std::string& bytes) {
    Require(bytes.size() % proto::kFolderRecordSize == 0, "a folder answer of whole records");
    for (std::size_t at = 0; at < bytes.size(); at += proto::kFolderRecordSize) {
      const auto* record = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
      const std::string name = proto::RecordBaseNameOf(
          std::span<const std::uint8_t, proto::kFolderRecordSize>(record, proto::kFolderRecordSize));
      Require(name.size() == 8 && name[0] == 'M', "a folder answer holds delivered records");
      const auto n = static_cast<std::uint8_t>(std::stoi(name.substr(1)));
      Require(OwnerOf(n) == CallerOfSlot(slot_), "a record reaches its own caller");
      Require(recordsReceived_.insert(n).second, "a record reaches its caller once");
    }
  }

  void CheckMessage(const std::string& name, const std::string& bytes) {
    Require(name.size() == 12 && name.starts_with("M") && name.ends_with(".001"),
            "a message handed out is a delivered one");
    const auto n = static_cast<std::uint8_t>(std::stoi(name.substr(1, 7)));
    Require(delivered_.contains(n) && OwnerOf(n) == CallerOfSlot(slot_),
            "a message goes to its own caller");
    Require(recordsReceived_.contains(n) && !deleted_.contains(n),
            "a message is handed out after its record, until it is deleted");
    Require(bytes == MessageText(n), "a message is handed out byte for byte");
    Require(fetched_.insert(n).second, "a message is handed out once");
  }

  // Every record delivered for a caller comes with the caller's next
  // folder request, if no earlier one brought it.
  void CheckFolderComplete(int slot) {
    slot_ = slot;
    Send(testing::TerminalPacket(Code(Command::FolderRequest), 0, ""));
    for (const std::uint8_t n : delivered_) {
      if (OwnerOf(n) == CallerOfSlot(slot)) {
        Require(recordsReceived_.contains(n), "a delivered record reaches its caller");
      }
    }
  }

  std::set<std::string> SpoolNames() const {
    std::set<std::string> names;
    for (const char* dir : {"spool/o", "spool/c"}) {
      for (const std::string& name : NamesIn(site_.Path(dir))) names.insert(std::string(dir) + "/" + name);
    }
    return names;
  }

  void CheckPosting(const SentPacket& answer, const std::set<std::string>& before) {
    std::vector<std::string> added;
    for (const std::string& name : SpoolNames()) {
      if (!before.contains(name)) added.push_back(name);
    }
    if (answer.value() != 1) {
      Require(added.empty(), "a refused posting leaves nothing in the spool");
      return;
    }
    Require(added.size() == 3, "a posting leaves its three files");
    std::optional<std::int32_t> job;
    for (const std::string& name : added) {
      if (name.starts_with("spool/c/")) job = site::JobOfCommandName(name.substr(8));
    }
    Require(job.has_value(), "a posting leaves its command file");
    site::Job read;
    const site::Outcome outcome = site::ReadJob(site::SpoolOf(site_.root()), *job, &read);
    Require(outcome.ok(), "the transport takes the job: " + outcome.reason);
    const Posting& posting = postings_[slot_];
    ++postingsSent_;
    if (posting.attachment && !posting.attachmentSpent) {
      ++attachmentsSent_;
      const std::string data = testing::ReadText(NativePath(read.paths.data));
      Require(data.find(AttachmentBody(posting.attachmentBytes)) != std::string::npos,
              "a posting answered 1 carries every attachment byte");
    }
  }

  // What the input reached, for checking a seed.
  void Reached() const {
    std::fprintf(stderr,
                 "reached: %zu fetched, %zu deleted, %d postings sent (%d with attachment), "
                 "%d NetID changes, %d rebuild ticks, register %s\n",
                 fetched_.size(), deleted_.size(), postingsSent_, attachmentsSent_, netIdChanges_,
                 rebuildTicks_, testing::Exists(site_.Path("netid.dat")) ? "present" : "absent");
  }

  void CheckAfterwards() {
    guard_->Check();
    for (const std::string& name : SpoolNames()) {
      Require(name.find("tmp") == std::string::npos, "a temporary left in the spool: " + name);
    }
    for (const std::string& name : NamesIn(site_.Path("temp"))) {
      Fail("an attachment's temporary left behind: " + name);
    }
  }

  ServerSite site_;
  std::int32_t balance_;
  std::string outside_;
  std::unique_ptr<TreeGuard> guard_;
  std::optional<std::uint32_t> sessions_[kSlots];
  Posting postings_[kSlots];
  int slot_ = 0;
  std::set<std::uint8_t> delivered_;
  std::set<std::uint8_t> recordsReceived_;
  std::set<std::uint8_t> fetched_;
  std::set<std::uint8_t> deleted_;
  int postingsSent_ = 0;
  int attachmentsSent_ = 0;
  int netIdChanges_ = 0;
  int rebuildTicks_ = 0;
};

}  // namespace
}  // namespace zeb::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zeb::fuzz::ByteReader in(data, size);
  const std::uint8_t options = in.Byte();
  const std::uint8_t balance = in.Byte();
  zeb::fuzz::ServerRun run(options, balance);
  run.Run(in);
  return 0;
}
