// Fuzz target: the NetID register, netid.dat, as its readers meet it: the
// delivery looking up a recipient, and the server module checking,
// extending and changing it, on a register of any content (a torn tail,
// ids that do not match their places, NetIDs without terminator).
//
// The input: a byte choosing the caller (user id 0 to 63, or one of the
// ids past the register's end), a NetID the caller asks for (a length
// byte and the text), then the register's bytes. What must hold: a
// recipient the delivery finds is the user whose record is the first to
// hold that NetID; the server's Register leaves every record it found in
// place (the torn tail overwritten by whole records) and a record for the
// caller; a change the server answers 1 leaves the NetID in the caller's
// record and in no other, every other record as it was, and a line in
// netid.log; one it answers 0 leaves the register as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "proto/commands.h"
#include "proto/netid_record.h"
#include "platform/text/text.h"
#include "site/delivery/recipient.h"
#include "tests/support/server_site.h"
#include "tests/support/test_support.h"

namespace zeb::fuzz {
namespace {

using proto::Code;
using proto::Command;

std::vector<std::string> NetIdsOf(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> ids;
  for (std::size_t at = 0; at + proto::kNetIdRecordSize <= bytes.size();
       at += proto::kNetIdRecordSize) {
    const auto record = proto::DecodeNetIdRecord(
        std::span<const std::uint8_t, proto::kNetIdRecordSize>(bytes.data() + at,
                                                               proto::kNetIdRecordSize));
    const std::string netId = record.netId;
    Require(netId.size() <= proto::kMaxNetId, "a NetID of at most 20 characters");
    ids.push_back(netId);
  }
  return ids;
}

void CheckLookup(const std::string& registerPath, const std::vector<std::string>& ids,
                 const std::string& name) {
  std::int32_t userId = -1;
  const site::Outcome found = site::ResolveRecipient(name, {.registerPath = registerPath}, &userId);
  // A folder name ("zeb" in any case and digits) and a user id name the
  // user without the register.
  const std::string local(site::LocalPart(name));
  if (!found.ok() || EqualsNoCase(local.substr(0, 3), "zeb") ||
      local.find_first_not_of("0123456789") == std::string::npos) {
    return;
  }
  Require(userId >= 0 && static_cast<std::size_t>(userId) < ids.size() &&
              EqualsNoCase(ids[userId], local),
          "a NetID found is the one its record holds");
  for (std::int32_t k = 0; k < userId; ++k) {
    Require(!EqualsNoCase(ids[k], local), "a NetID found is the first record's");
  }
}

}  // namespace
}  // namespace zeb::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  using namespace zeb::fuzz;
  ByteReader in(data, size);
  const std::uint8_t choice = in.Byte();
  const std::string name = in.Text();
  const std::string bytes = in.Rest();
  const std::vector<std::uint8_t> before(bytes.begin(), bytes.end());
  testing::ServerSite site;
  const std::string path = site.Path("netid.dat");
  testing::WriteBytes(path, before);
  const std::vector<std::string> ids = NetIdsOf(before);
  CheckLookup(path, ids, name);

  const std::int32_t records = static_cast<std::int32_t>(before.size() / proto::kNetIdRecordSize);
  const std::int32_t caller = choice < 192 ? choice % 64 : records + (choice - 192) * 40;
  const std::uint32_t session = site.Start(caller);
  site.Send(session, Code(Command::Register));
  site.RunSteps(session);
  const std::vector<std::uint8_t> checked = testing::ReadBytes(path);
  Require(checked.size() % proto::kNetIdRecordSize == 0 || checked == before,
          "the register holds whole records after Register");
  Require(std::equal(before.begin(),
                     before.begin() + static_cast<std::ptrdiff_t>(records * proto::kNetIdRecordSize),
                     checked.begin()),
          "Register keeps every record in place");
  Require(checked.size() >= (static_cast<std::size_t>(caller) + 1) * proto::kNetIdRecordSize,
          "Register makes the caller's record");

  site.Send(session, Code(Command::NetId));
  const std::vector<std::uint8_t> looked = testing::ReadBytes(path);
  const std::string logBefore = testing::ReadText(site.Path("netid.log"));
  const auto answer = site.Send(session, Code(Command::ChangeNetId),
                                static_cast<std::uint16_t>(name.size()), name);
  Require(answer.size() == 1 && answer[0].code() == Code(Command::ChangeNetId),
          "ChangeNetId is answered");
  const std::vector<std::uint8_t> after = testing::ReadBytes(path);
  if (answer[0].value() == 0) {
    Require(after == looked, "a refused change leaves the register as it was");
    return 0;
  }
  const std::vector<std::string> oldIds = NetIdsOf(looked);
  const std::vector<std::string> newIds = NetIdsOf(after);
  Require(after.size() == looked.size(), "a change keeps the register's length");
  for (std::size_t k = 0; k < newIds.size(); ++k) {
    if (static_cast<std::int32_t>(k) == caller) {
      Require(newIds[k] == name.substr(0, name.find('\0')), "the caller's record holds the new NetID");
    } else {
      Require(newIds[k] == oldIds[k], "a change leaves every other record");
      Require(!EqualsNoCase(newIds[k], newIds[caller]), "no other record holds the new NetID");
    }
  }
  Require(testing::ReadText(site.Path("netid.log")).size() > logBefore.size(),
          "a change is logged");
  return 0;
}
