// What the server module charges a caller, as lines of the host log; see
// charge_log.h.
#include "hosts/server/bbsd/charge_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "proto/commands.h"
#include "proto/packet.h"

namespace zeb::bbsd {
namespace {

constexpr char kSettingsFile[] = "zeb.ini";
constexpr char kModuleSection[] = "ZEBOV!";
constexpr std::size_t kShownRecipient = 80;  // of a long To text, what the line keeps
// The answers that refuse for lack of balance have no text byte.
constexpr std::size_t kBareAnswer = 5;

std::string ReadSetting(const char* key) {
  char value[256];
  ProfileReadText(kModuleSection, key, "", value, sizeof value, kSettingsFile);
  return value;
}

// As the module reads MailCost and NewsCost (server/session/settings.h).
std::int32_t ReadCost(const char* key) {
  // The default of -1 stands for a missing key, so a cost written as -1 also reads as 0, while -5
  // reads as 5 and 40000 as 32767.
  const std::int64_t cost = ProfileReadInt(kModuleSection, key, -1, kSettingsFile);
  if (cost == -1) return 0;
  const std::int64_t amount = std::llabs(cost);
  return static_cast<std::int32_t>(amount > INT16_MAX ? INT16_MAX : amount);
}

// Any failure of stat gives -1, which keeps a file that can't be measured apart from an empty one
// of 0 bytes.
std::int64_t FileSize(const std::string& formed) {
  struct stat st;
  return ::stat(NativePath(formed).c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

}  // namespace

ChargeSettings ReadChargeSettings() {
  return {.winNetDir = ReadSetting("WinNetDir"),
          .userName = ReadSetting("UserName"),
          .mailCost = ReadCost("MailCost"),
          .newsCost = ReadCost("NewsCost")};
}

std::int32_t ChargeFor(std::int32_t costPer1000, std::int64_t bytes) {
  if (costPer1000 <= 0 || bytes <= 0) return 0;
  // The product is formed in 64 bits, since 32767 times a few hundred thousand bytes already
  // exceeds 32. The division comes last, so only the final fraction is lost: at cost 2, 1999 bytes
  // make 3998 / 1000 = 3.
  const std::int64_t charge = static_cast<std::int64_t>(costPer1000) * bytes / 1000;
  return charge > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(charge);
}

ChargeLog::ChargeLog(std::int32_t userId, std::string handle, std::uint32_t session,
                     ChargeSettings settings)
    : userId_(userId),
      handle_(std::move(handle)),
      session_(session),
      settings_(std::move(settings)) {}

void ChargeLog::CommandArrived(std::span<const std::uint8_t> packet) {
  const proto::PacketView view = proto::DecodePacket(packet);
  // Each packet from the caller closes the decision before it, so a later balance change can't be
  // logged against an earlier command.
  decision_ = {};
  command_ = Kind::None;
  switch (static_cast<proto::Command>(view.code)) {
    case proto::Command::FetchMail:
      command_ = Kind::Fetch;
      fetchName_ = std::string(view.text);
      break;
    case proto::Command::PostBegin:
      // Without this, a posting that names no recipient would be logged with the previous one's.
      postTo_.clear();
      break;
    case proto::Command::PostTo:
      postTo_ = std::string(view.text.substr(0, kShownRecipient));
      break;
    case proto::Command::PostEnd:
      command_ = Kind::Posting;
      break;
    default:
      break;
  }
}

void ChargeLog::BalanceAsked(std::int32_t balance) {
  decision_ = {};
  if (command_ == Kind::None) return;
  // The size is taken now and kept, because the file may be gone when the charge or refusal is
  // logged. A second query under the same command starts a fresh decision.
  decision_ = {.kind = command_, .bytes = MeasuredBytes(command_), .balance = balance};
}

std::optional<std::string> ChargeLog::BalanceSet(std::int32_t balance) {
  Decision& d = decision_;
  // The first balance set after a query is the charge: asked at 10 and set to 6, it logs cost 4.
  // charged is tested for presence, not value, so a charge that leaves 0 still counts.
  if (d.kind != Kind::None && !d.charged && !d.ended) {
    d.charged = balance;
    return "charge: " + Caller() + " " + What(d.kind) + ", " + Bytes(d) + ", cost " +
           std::to_string(static_cast<std::int64_t>(d.balance) - balance) + ", balance left " +
           std::to_string(balance);
  }
  // Only a return to exactly the balance first asked counts as giving back, here 6 to 10. Any
  // other value gets the plain line below and leaves the decision open.
  if (d.charged && !d.ended && balance == d.balance) {
    d.ended = true;
    return "charge given back: " + Caller() + " " + What(d.kind) + ", balance " +
           std::to_string(balance);
  }
  return "balance of " + Caller() + " set to " + std::to_string(balance);
}

std::optional<std::string> ChargeLog::PacketSent(std::span<const std::uint8_t> packet) {
  Decision& d = decision_;
  // Once a charge is made, a closing answer of 0 has some other cause and must not be logged as a
  // refusal.
  if (d.kind == Kind::None || d.charged || d.ended) return std::nullopt;
  // A fetch's refusal may carry the charge and the balance in its text
  // (proto/fetch_outcome.h); a posting's refusal for the balance is bare.
  if (d.kind == Kind::Posting && packet.size() != kBareAnswer) return std::nullopt;
  const proto::PacketView view = proto::DecodePacket(packet);
  const proto::Command refusing =
      d.kind == Kind::Fetch ? proto::Command::MailEnd : proto::Command::PostEnd;
  if (view.code != proto::Code(refusing) || view.value != 0) return std::nullopt;
  // Ending the decision keeps a second such answer from logging the refusal twice.
  d.ended = true;
  const std::int32_t rate = d.kind == Kind::Fetch ? settings_.mailCost : settings_.newsCost;
  return "refused for lack of balance: " + Caller() + " " + What(d.kind) + ", " + Bytes(d) +
         ", cost " +
         (d.bytes < 0 ? std::string("unknown") : std::to_string(ChargeFor(rate, d.bytes))) +
         ", balance left " + std::to_string(d.balance);
}

std::string ChargeLog::Caller() const {
  return handle_ + " (user " + std::to_string(userId_) + ")";
}

std::string ChargeLog::What(Kind kind) const {
  if (kind == Kind::Fetch) return "fetch of " + fetchName_;
  return postTo_.empty() ? "posting" : "posting to " + postTo_;
}

std::string ChargeLog::Bytes(const Decision& decision) const {
  return decision.bytes < 0 ? std::string("size unknown")
                            : std::to_string(decision.bytes) + " bytes";
}

// The file the module charges for, measured while it is there; a name from
// the caller goes into a path only when it is a plain file name.
std::int64_t ChargeLog::MeasuredBytes(Kind kind) const {
  if (kind == Kind::Fetch) {
    // A rejected name is never looked up on disk; its size stays -1, and the line then says "size
    // unknown".
    if (!IsPlainFileName(fetchName_)) return -1;
    return FileSize(settings_.winNetDir + "\\usr\\" + settings_.userName + "\\mail\\" + fetchName_);
  }
  // Any kind but Fetch lands here, so BalanceAsked must drop None first. The name has to match the
  // module's own: process id in decimal, session as eight hex digits, so session 26 gives
  // 0000001a.
  return FileSize(FormatString("%s\\spool\\o\\post-%ld-%08x.tmp", settings_.winNetDir.c_str(),
                               static_cast<long>(::getpid()), static_cast<unsigned>(session_)));
}

}  // namespace zeb::bbsd
