// EXLIB as the terminal module sees it: with no host, every call is inert;
// with a host, every call reaches its own slot of the host table with the
// host's context, the session and the arguments unchanged, and the MDI
// client comes back.
#include "hosts/terminal/exlib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace zeb::host {
namespace {

// Drives the C functions of EXLIB against a host table whose slots write each call into a
// Recorder. The Recorder travels as the host's context, so a recorded call also proves which host
// was reached. One table of operations serves both the installed and the hostless case, giving the
// expected slot, arguments and answers for each. The installed host is global to the process, so
// the fixture removes it after every test.
constexpr std::uint32_t kSession = 0xA1B2C3D4;

struct Call {
  const void* context = nullptr;
  std::string slot;
  std::uint32_t session = 0;
  std::string args;
};

// The value of mdiClient is never used; its address serves as a client pointer unique to this
// recorder.
struct Recorder {
  std::vector<Call> calls;
  int mdiClient = 0;
};

Recorder& Rec(void* c) {
  return *static_cast<Recorder*>(c);
}

void Record(void* c, const char* slot, std::uint32_t s, std::string args = "") {
  Rec(c).calls.push_back({c, slot, s, std::move(args)});
}

// Two lowercase digits per byte, so the bytes 01 and 41 become "0141" and a packet can be compared
// as text.
std::string Hex(const void* p, std::uint16_t n) {
  std::string out;
  const auto* bytes = static_cast<const unsigned char*>(p);
  for (std::uint16_t i = 0; i < n; ++i) {
    char two[4];
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

// The slots are plain C function pointers, so the lambdas capture nothing and find the recorder
// through the context alone. The recorder must outlive the installation of the host.
ExHost RecordingHost(Recorder* recorder) {
  ExHost host{};
  host.context = recorder;
  host.getMdiClient = [](void* c, std::uint32_t s) -> void* {
    Record(c, "getMdiClient", s);
    return &Rec(c).mdiClient;
  };
  host.sendPacket = [](void* c, std::uint32_t s, const void* p, std::uint16_t n) {
    Record(c, "sendPacket", s, Hex(p, n));
  };
  host.showStatus = [](void* c, std::uint32_t s, const char* text) {
    Record(c, "showStatus", s, text);
  };
  return host;
}

struct Operation {
  const char* name;
  std::function<std::string()> call;
  const char* slot;
  const char* args;
  const char* answer;  // with the recording host
  const char* noHost;  // without one
};

// An operation that answers nothing: the module gets "" back.
std::function<std::string()> NoAnswer(void (*call)()) {
  return [call] {
    call();
    return std::string();
  };
}

const std::vector<Operation>& Operations() {
  // Eight bytes, of which seven are sent: the expected text ends in 00, and a trailing 77 would
  // show that the length was not respected.
  static const std::uint8_t kPacket[] = {0x01, 0x05, 0x00, 0x02, 0x00, 0x41, 0x00, 0x77};
  static const std::vector<Operation> kOperations = {
      {"ExGetMdiClient",
       [] { return std::string(ExGetMdiClient(kSession) == nullptr ? "null" : "client"); },
       "getMdiClient", "", "client", "null"},
      {"ExSendPacket", NoAnswer([] { ExSendPacket(kSession, kPacket, 7); }), "sendPacket",
       "01050002004100", "", ""},
      {"ExShowStatus", NoAnswer([] { ExShowStatus(kSession, "Receiving 3 of 7"); }), "showStatus",
       "Receiving 3 of 7", "", ""},
  };
  return kOperations;
}

class ExlibTest : public ::testing::Test {
 protected:
  // Runs before recorder_ is destroyed, so the library is not left with a context pointing to a
  // dead object.
  ~ExlibTest() override { ExInstallHost(nullptr); }

  void InstallRecorder() {
    // A local table is enough, since the library copies it.
    const ExHost host = RecordingHost(&recorder_);
    ExInstallHost(&host);
  }

  Recorder recorder_;
};

TEST_F(ExlibTest, EveryOperationReachesItsOwnSlotWithItsArguments) {
  InstallRecorder();
  for (const Operation& op : Operations()) {
    SCOPED_TRACE(op.name);
    // Cleared for each operation, so the count of one below also catches a call that reaches a
    // second slot.
    recorder_.calls.clear();
    EXPECT_EQ(op.call(), op.answer);
    ASSERT_EQ(recorder_.calls.size(), 1u);
    const Call& call = recorder_.calls.front();
    EXPECT_EQ(call.slot, op.slot);
    EXPECT_EQ(call.context, &recorder_);
    EXPECT_EQ(call.session, kSession);
    EXPECT_EQ(call.args, op.args);
  }
  // The table only tells null from non-null; here the very pointer must come back.
  EXPECT_EQ(ExGetMdiClient(kSession), &recorder_.mdiClient);
}

TEST_F(ExlibTest, WithoutAHostEveryOperationIsInert) {
  // Installed but empty, this host takes a different path through the library than no host, with
  // the same result expected.
  ExHost nothingSet{};
  nothingSet.context = &recorder_;
  const struct {
    const char* name;
    const ExHost* host;
  } kHosts[] = {{"no host installed", nullptr}, {"a host with every slot null", &nothingSet}};
  for (const auto& host : kHosts) {
    ExInstallHost(host.host);
    for (const Operation& op : Operations()) {
      SCOPED_TRACE(std::string(host.name) + ": " + op.name);
      EXPECT_EQ(op.call(), op.noHost);
    }
  }
}

TEST_F(ExlibTest, MissingPacketsAndTextsAreNotHandedOn) {
  InstallRecorder();
  ExSendPacket(kSession, nullptr, 6);
  ExShowStatus(kSession, nullptr);
  // The message is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(recorder_.calls.empty()) << recorder_.calls.front().slot << " was called";
}

TEST_F(ExlibTest, InstallingCopiesReplacesAndRemovesTheHost) {
  Recorder second;
  ExHost first = RecordingHost(&recorder_);
  ExInstallHost(&first);
  first.context = &second;  // the library keeps its own copy
  first.showStatus = nullptr;
  ExShowStatus(1, "one");
  ASSERT_EQ(recorder_.calls.size(), 1u);
  EXPECT_EQ(recorder_.calls[0].args, "one");

  const ExHost replacement = RecordingHost(&second);
  ExInstallHost(&replacement);
  EXPECT_EQ(ExGetMdiClient(2), &second.mdiClient);
  // Still the one call from before the replacement.
  EXPECT_EQ(recorder_.calls.size(), 1u) << "the replaced host was still called";

  ExInstallHost(nullptr);
  EXPECT_EQ(ExGetMdiClient(3), nullptr);
  ExShowStatus(3, "three");
  // The one call is ExGetMdiClient(2); neither call made after the removal may add to it.
  EXPECT_EQ(second.calls.size(), 1u) << "the removed host was still called";
}

}  // namespace
}  // namespace zeb::host
