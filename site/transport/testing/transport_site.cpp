// Helpers for the transport's tests; see transport_site.h.
#include "site/transport/testing/transport_site.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/profile/profile.h"
#include "proto/commands.h"
#include "proto/folder_record.h"
#include "proto/pieces.h"

namespace zeb::testing {
namespace {

using proto::Code;
using proto::Command;

// Each part ends at its NUL, as the stub writes them: "a\0\0b\0" gives "a", "" and "b". Text after
// the last NUL is dropped, and an empty text gives no parts.
std::vector<std::string> SplitAtNul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  return parts;
}

// The names in spool\c.
std::set<std::string> CommandNames(const std::string& directory) {
  std::set<std::string> names;
  std::error_code ignored;
  // With the error code, a directory that cannot be opened gives the end iterator, and so an empty
  // set instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

// Names come out in index order. The loop takes whole records only, so a shorter tail is never
// read past its end.
std::vector<std::string> RecordNames(const std::string& index) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at + proto::kFolderRecordSize <= index.size();
       at += proto::kFolderRecordSize) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(index.data() + at);
    names.push_back(proto::RecordMessageNameOf(
        std::span<const std::uint8_t, proto::kFolderRecordSize>(bytes, proto::kFolderRecordSize)));
  }
  return names;
}

}  // namespace

TransportSite::TransportSite() {
  // The register and the host's user list must agree on ids and NetIDs, so both callers are
  // entered in each.
  server_.WriteRegister(10, {{kAnn, "annlee"}, {kBob, "bob"}});
  server_.host().AddUser({.id = kAnn, .firstName = "Ann", .lastName = "Lee", .netId = "annlee"});
  server_.host().AddUser({.id = kBob, .firstName = "Bob", .lastName = "Stone", .netId = "bob"});
}

TransportSite::~TransportSite() {
  // Runs before the members are destroyed, so server_ is still there to end the sessions that
  // Session started.
  for (const auto& [user, session] : sessions_) server_.host().Destroy(session);
}

void TransportSite::SetTransport(const std::string& key, const std::string& value) {
  ProfileWriteText("Transport", key.c_str(), value.c_str(), server_.SettingsPath().c_str());
}

std::uint32_t TransportSite::Session(std::int32_t userId) {
  // The 0 only holds the place: a caller's first use starts the session and sends NetId, and later
  // calls reuse the stored number.
  auto [at, added] = sessions_.try_emplace(userId, 0);
  if (added) {
    at->second = server_.Start(userId);
    server_.Send(at->second, Code(Command::NetId));
  }
  return at->second;
}

std::int32_t TransportSite::Post(std::int32_t from, const std::string& to,
                                 const std::string& subject, const std::string& body) {
  const std::uint32_t s = Session(from);
  // Taken before anything is sent, so that the command file this posting adds can be told from
  // those of earlier jobs.
  const std::set<std::string> before = CommandNames(Spool("c"));
  const auto length = [](const std::string& text) {
    // The length travels in 16 bits, so a subject or piece must stay below 65536 bytes.
    return static_cast<std::uint16_t>(text.size());
  };
  server_.Send(s, Code(Command::PostBegin), 1);
  server_.Send(s, Code(Command::PostTo), 0, to);
  server_.Send(s, Code(Command::PostSubject), length(subject), subject);
  for (std::size_t k = 0; k < proto::BodyPieceCount(body.size()); ++k) {
    const std::string piece(proto::BodyPiece(body, k));
    server_.Send(s, Code(Command::PostText), length(piece), piece);
  }
  const std::vector<SentPacket> answer = server_.Send(s, Code(Command::PostEnd));
  // Accepted means exactly one answering packet with value 1. A refusal fails the test without
  // ending it, and the caller then gets -1.
  const bool posted = answer.size() == 1 && answer[0].value() == 1;
  EXPECT_TRUE(posted) << "the module refused a posting to " << to;
  // The job is the one whose command file is new.
  for (const std::string& name : CommandNames(Spool("c"))) {
    // A command file is numbered two above its job, so a new c/3 means job 1.
    if (posted && !before.contains(name)) return std::stoi(name) - 2;
  }
  return -1;
}

void TransportSite::WriteJob(std::int32_t job, const std::string& data, const std::string& execute,
                             const std::string& command) {
  // The command file goes last because its arrival is what wakes a watching transport; by then
  // both files in spool/o are in place. Job 1 becomes o/1, o/2 and c/3.
  WriteText(Spool("o/" + std::to_string(job)), data);
  WriteText(Spool("o/" + std::to_string(job + 1)), execute);
  WriteText(Spool("c/" + std::to_string(job + 2)), command);
}

std::string TransportSite::ExecuteText(std::int32_t job, const std::string& address) {
  const std::string data = "D.mybbs" + std::to_string(job);
  return "R annlee\nU annlee mybbs1\nF " + data + "\nI " + data + "\nC rmail " + address + "\n";
}

std::string TransportSite::CommandText(std::int32_t job) {
  const std::string n = std::to_string(job);
  const std::string x = std::to_string(job + 1);
  // For job 1 the first line sends file 1 as D.mybbs1, the name ExecuteText(1) refers to, and the
  // second sends file 2 as X.mybbs2.
  return "S D.mybbs" + n + " D.mybbs" + n + " annlee - " + n + " 0666\r\n" + "S D.mybbs" + x +
         " X.mybbs" + x + " annlee - " + x + " 0666\r\n";
}

std::set<std::string> TransportSite::SpoolFiles() const {
  std::set<std::string> files;
  for (const char* directory : {"o", "c"}) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(Spool(directory), ignored)) {
      files.insert(std::string(directory) + "/" + entry.path().filename().string());
    }
  }
  return files;
}

std::vector<std::string> TransportSite::Quarantined() const {
  std::vector<std::string> directories;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(Spool("quarantine"), ignored)) {
    directories.push_back(entry.path().string());
  }
  // Directory iteration has no set order, so sorting lets tests compare by position.
  std::sort(directories.begin(), directories.end());
  return directories;
}

std::vector<std::string> TransportSite::FolderMessages(std::int32_t userId) const {
  std::vector<std::string> messages;
  for (const std::string& name : RecordNames(ReadText(server_.IndexPath(userId)))) {
    messages.push_back(ReadText(server_.MailDir() + "/" + name));
  }
  return messages;
}

std::vector<std::string> TransportSite::FetchAll(std::int32_t userId) {
  const std::uint32_t s = Session(userId);
  // The index is fetched whole before the messages, whose names come from its records.
  const std::string index =
      JoinData(server_.Send(s, Code(Command::FolderRequest)), Code(Command::FolderData));
  std::vector<std::string> messages;
  for (const std::string& name : RecordNames(index)) {
    messages.push_back(
        JoinData(server_.Send(s, Code(Command::FetchMail), 3, name), Code(Command::MailData)));
  }
  return messages;
}

CommandResult TransportSite::RunTransport(const std::vector<std::string>& arguments) const {
  return RunCommand(ZEB_TEST_TRANSPORT_PROGRAM, arguments);
}

// Uses dir_, which must therefore stay declared before path_. The copy throws if it fails, so no
// test runs without its stub.
RecordingStub::RecordingStub(const std::string& name) : path_(dir_ / name) {
  std::filesystem::copy_file(ZEB_TEST_STUB_PROGRAM, path_);
}

void RecordingStub::Behave(const std::string& behaviour) {
  // Several steps can be given with newlines between them, as in "sleep 50\nexit 75"; the stub
  // takes them in that order.
  WriteText(dir_ / "behaviour", behaviour + "\n");
}

std::vector<RecordingStub::Call> RecordingStub::Calls() const {
  std::vector<Call> calls;
  // A run adds its process id to calls only after its four records are written, so each id read
  // here has complete files. A run still sleeping is already listed.
  std::istringstream pids(ReadText(dir_ / "calls"));
  for (std::string pid; std::getline(pids, pid);) {
    const std::string base = dir_ / ("call-" + pid);
    calls.push_back({.arguments = SplitAtNul(ReadText(base + ".argv")),
                     .environment = SplitAtNul(ReadText(base + ".env")),
                     .input = ReadText(base + ".stdin"),
                     .descriptors = Lines(ReadText(base + ".fds"))});
  }
  return calls;
}

}  // namespace zeb::testing
