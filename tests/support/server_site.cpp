// A whole server site for tests; see server_site.h.
#include "tests/support/server_site.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/profile/profile.h"
#include "proto/folder_record.h"
#include "site/delivery/testing/delivery_site.h"

namespace zeb::testing {

// Builds a complete mail site on disk and drives the server module against it through the test
// host. The constructor lays out the tree and the settings; a test then starts a session, sends
// terminal packets or runs the pending steps, and gets back the packets this produced. Messages
// arrive either as files written directly or through the real delivery program. The module is
// loaded by the first caller and shared by the sites of the process, while tree, profile and
// sessions belong to one site.
const host::ServerPlugin& ServerModule() {
  static std::unique_ptr<host::ServerPlugin> plugin = [] {
    std::string error;
    auto loaded = host::ServerPlugin::Load(ZEB_TEST_MODULE_DIR "/zebserv.dll", &error);
    if (!loaded) ADD_FAILURE() << error;
    return loaded;
  }();
  return *plugin;
}

std::vector<std::uint8_t> TerminalPacket(std::uint16_t code, std::uint16_t value,
                                         std::string_view text) {
  // Five header bytes, the text and a NUL, which is the zero the vector was filled with. Code 600,
  // value 0 and "ab" give the 8 bytes 01 58 02 00 00 61 62 00.
  std::vector<std::uint8_t> bytes(6 + text.size(), 0);
  bytes[0] = 1;
  bytes[1] = static_cast<std::uint8_t>(code & 0xFF);
  bytes[2] = static_cast<std::uint8_t>(code >> 8);
  bytes[3] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[4] = static_cast<std::uint8_t>(value >> 8);
  std::copy(text.begin(), text.end(), bytes.begin() + 5);
  return bytes;
}

// The members are set up in the order of their declaration, so both environment variables are in
// place before host_ is constructed, and on the way out host_ goes before they and the directories
// do.
ServerSite::ServerSite()
    : tree_(dir_ / "uucp"),
      profileEnv_("ZEB_PROFILE_DIR", profile_.path()),
      moduleEnv_("ZEB_MODULE_DIR", ZEB_TEST_MODULE_DIR),
      host_(ServerModule()) {
  for (const char* sub : {"usr/bbsmail/mail", "spool/o", "spool/c"}) MakeDirs(Path(sub));
  WriteText(SettingsPath(),
            "[ZEBOV!]\r\n"
            "UserName=bbsmail\r\n"
            "LocalSite=mybbs1\r\n"
            "DomainName=mybbs.example\r\n"
            "BBSName=My BBS\r\n"
            "Attachment=Yes\r\n"
            "ZEBTag=Yes\r\n"
            "ZEBTagString=ZEB Mail\r\n"
            "WinNetDir=" + tree_ + "\r\n"
            "MailCost=0\r\n"
            "NewsCost=0\r\n");
}

ServerSite::~ServerSite() {
  // Sessions are ended here, while the host, settings and tree still exist; those a test has
  // already ended have no block any more and are passed over.
  for (const std::uint32_t session : sessions_) {
    if (host_.HasBlock(session)) host_.Destroy(session);
  }
}

std::string ServerSite::Path(std::string_view relative) const {
  return tree_ + "/" + std::string(relative);
}

std::string ServerSite::IndexPath(std::int32_t userId) const {
  char name[32];
  // Padded to five digits: user 7 has usr/bbsmail/zeb00007.fld.
  std::snprintf(name, sizeof name, "usr/bbsmail/zeb%05d.fld", userId);
  return Path(name);
}

void ServerSite::WriteRegister(std::int32_t count,
                               const std::map<std::int32_t, std::string>& holders) {
  std::vector<std::string> netIds(static_cast<std::size_t>(count));
  // at() throws for a user id outside 0 to count - 1, a negative one included, since the cast
  // makes it huge. With count 3 and a holder for id 2, records 0 and 1 stay empty.
  for (const auto& [userId, netId] : holders) netIds.at(static_cast<std::size_t>(userId)) = netId;
  WriteBytes(Path("netid.dat"), RegisterBytes(netIds));
}

void ServerSite::SetSetting(const std::string& key, const std::string& value) {
  ProfileWriteText("ZEBOV!", key.c_str(), value.c_str(), SettingsPath().c_str());
}

std::uint32_t ServerSite::Start(std::int32_t userId) {
  if (host_.User(userId) == nullptr) {
    host_.AddUser({.id = userId, .firstName = "First", .lastName = "Last", .handle = "Handle"});
  }
  const std::uint32_t session = host_.Attach(userId);
  // Noted before the check below, so the destructor ends the session even when that check fails.
  sessions_.push_back(session);
  EXPECT_EQ(host_.Type(session), 3);
  // Drops what the server sent on attaching, so the first Send returns only the answers to its own
  // packet.
  host_.TakePackets(session);
  return session;
}

std::vector<SentPacket> ServerSite::Send(std::uint32_t session, std::uint16_t code,
                                         std::uint16_t value, std::string_view text) {
  // Only the command itself is run; work the server leaves for later steps needs RunSteps.
  host_.Command(session, TerminalPacket(code, value, text));
  return host_.TakePackets(session);
}

std::vector<SentPacket> ServerSite::RunSteps(std::uint32_t session) {
  host_.ProcessUntilIdle(session);
  return host_.TakePackets(session);
}

void ServerSite::Deliver(std::int32_t userId, const std::string& baseName,
                         std::string_view message, std::string_view summary) {
  WriteText(MailDir() + "/" + baseName + ".001", message);
  const auto record = proto::MakeFolderRecord(baseName, proto::kStatusNew, summary);
  // The index is read whole, extended by one record and written back, so earlier deliveries keep
  // their place ahead of the new one.
  std::vector<std::uint8_t> index = ReadBytes(IndexPath(userId));
  index.insert(index.end(), record.begin(), record.end());
  WriteBytes(IndexPath(userId), index);
}

int ServerSite::DeliverMail(const std::string& recipient, std::string_view message) {
  // Lies beside the uucp tree, not in it, so the site holds only what the delivery program puts
  // there.
  const std::string input = dir_ / "delivery-input";
  WriteText(input, message);
  return RunProgram(ZEB_TEST_DELIVER_PROGRAM, {recipient}, input, dir_ / "delivery-errors")
      .exitCode;
}

std::string JoinData(const std::vector<SentPacket>& packets, std::uint16_t code) {
  std::string data;
  for (const SentPacket& p : packets) {
    // The value field counts the data bytes after the five header bytes, so a trailing NUL is not
    // joined in. Use it only with codes whose value is such a length.
    if (p.code() == code) data.append(p.bytes.begin() + 5, p.bytes.begin() + 5 + p.value());
  }
  return data;
}

std::vector<std::uint16_t> Codes(const std::vector<SentPacket>& packets) {
  std::vector<std::uint16_t> codes;
  for (const SentPacket& p : packets) codes.push_back(p.code());
  return codes;
}

}  // namespace zeb::testing
