// ALCHEMW as the server module sees it: with no host, every call is inert;
// with a host, every call reaches its own slot of the host table with the
// host's context, the session and the arguments unchanged, and its answer
// comes back; text buffers always come back terminated within their size.
#include "hosts/server/alchemw.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zeb::host {
namespace {

// Four different bytes with the top bit set, so a session value cut to 16 bits or with its bytes
// reordered would not compare equal.
constexpr std::uint32_t kSession = 0xA1B2C3D4;

// What a host slot saw.
struct Call {
  // The context pointer exactly as the slot received it, kept so that a test can compare it with
  // the recorder's address.
  const void* context = nullptr;
  std::string slot;
  std::uint32_t session = 0;
  std::string args;
};

// How the text slots behave: a well-behaved host, one that fills every byte and leaves no NUL, and
// one that ignores the buffer.
enum class TextMode { kWriteSlotName, kFillWithoutTerminator, kWriteNothing };

// The context of the recording host table.
struct Recorder {
  std::vector<Call> calls;
  TextMode textMode = TextMode::kWriteSlotName;
  // Only its address matters: lendBlock returns it as a block pointer that is not null.
  int loanMarker = 0;
};

Recorder& Rec(void* c) {
  return *static_cast<Recorder*>(c);
}

// The slots reach their recorder only through the context they are passed, so a call made with the
// wrong context would not land in the expected list.
void Record(void* c, const char* slot, std::uint32_t s, std::string args = "") {
  Rec(c).calls.push_back({c, slot, s, std::move(args)});
}

// The size is recorded before the buffer is touched, so the log shows what the library passed on
// in each mode.
void WriteText(void* c, const char* slot, std::uint32_t s, char* buffer, std::uint16_t size) {
  Record(c, slot, s, std::to_string(size));
  switch (Rec(c).textMode) {
    case TextMode::kWriteSlotName:
      // Writing the slot's own name lets the caller see which slot filled the buffer, for example
      // "lastName" where "firstName" was expected.
      std::snprintf(buffer, size, "%s", slot);
      break;
    case TextMode::kFillWithoutTerminator:
      // Uses all of the size bytes, the last one included, so any terminator found afterwards was
      // put there by the library.
      std::memset(buffer, 'X', size);
      break;
    case TextMode::kWriteNothing:
      break;
  }
}

std::string Hex(const void* p, std::uint16_t n) {
  std::string out;
  // Unsigned bytes keep values from 0x80 up at two digits; a negative char would be widened to an
  // int and print as ffffff99 instead of 99.
  const auto* bytes = static_cast<const unsigned char*>(p);
  for (std::uint16_t i = 0; i < n; ++i) {
    char two[4];
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

// Builds a table with every slot filled. The lambdas capture nothing, which is what lets them
// convert to the table's plain C function pointers; all their state comes through the context. The
// recorder must outlive the table's use, as only its address is stored.
AlHost RecordingHost(Recorder* recorder) {
  AlHost host{};
  host.context = recorder;
  host.allocBlock = [](void* c, std::uint32_t s, std::uint16_t size) {
    Record(c, "allocBlock", s, std::to_string(size));
  };
  host.freeBlock = [](void* c, std::uint32_t s) { Record(c, "freeBlock", s); };
  host.lendBlock = [](void* c, std::uint32_t s) -> void* {
    Record(c, "lendBlock", s);
    return &Rec(c).loanMarker;
  };
  host.endLoan = [](void* c, std::uint32_t s) { Record(c, "endLoan", s); };
  host.setState = [](void* c, std::uint32_t s, std::uint16_t state) {
    Record(c, "setState", s, std::to_string(state));
  };
  host.getState = [](void* c, std::uint32_t s) -> std::uint16_t {
    Record(c, "getState", s);
    // The fixed answers are chosen to be recognisable: 0x1234 must reach the module as 4660, which
    // differs from the 0 given without a host.
    return 0x1234;
  };
  host.sendPacket = [](void* c, std::uint32_t s, const void* p, std::uint16_t n) {
    Record(c, "sendPacket", s, Hex(p, n));
  };
  host.status = [](void* c, std::uint32_t s, const char* text) { Record(c, "status", s, text); };
  host.log = [](void* c, std::uint32_t s, const char* text) { Record(c, "log", s, text); };
  host.callerId = [](void* c, std::uint32_t s) -> std::int32_t {
    Record(c, "callerId", s);
    return 0x11223344;
  };
  host.balance = [](void* c, std::uint32_t s) -> std::int32_t {
    Record(c, "balance", s);
    // A negative balance checks that the sign survives the way back.
    return -5;
  };
  host.setBalance = [](void* c, std::uint32_t s, std::int32_t balance) {
    Record(c, "setBalance", s, std::to_string(balance));
  };
  host.firstName = [](void* c, std::uint32_t s, char* b, std::uint16_t n) {
    WriteText(c, "firstName", s, b, n);
  };
  host.lastName = [](void* c, std::uint32_t s, char* b, std::uint16_t n) {
    WriteText(c, "lastName", s, b, n);
  };
  host.handle = [](void* c, std::uint32_t s, char* b, std::uint16_t n) {
    WriteText(c, "handle", s, b, n);
  };
  host.getNetId = [](void* c, std::uint32_t s, char* b, std::uint16_t n) {
    WriteText(c, "getNetId", s, b, n);
  };
  host.setNetId = [](void* c, std::uint32_t s, const char* netId) {
    Record(c, "setNetId", s, netId);
  };
  host.hasFlag = [](void* c, std::uint32_t s, const char* flag) -> std::uint16_t {
    Record(c, "hasFlag", s, flag);
    // Neither 0 nor 1, so an answer reduced to true or false on the way would show.
    return 7;
  };
  host.query = [](void* c, std::uint32_t s, const char* table, const char* fields,
                  const char* condition) {
    // A null condition is spelled out as "NULL", because a std::string cannot be built from a null
    // pointer and the log must tell it from an empty text.
    Record(c, "query", s,
           std::string(table) + "|" + fields + "|" + (condition ? condition : "NULL"));
  };
  host.siteCode = [](void* c, std::uint32_t s, char* b, std::uint16_t n) {
    WriteText(c, "siteCode", s, b, n);
  };
  return host;
}

// One operation as the module calls it: `call` returns what the module got
// back (a number, "loan" for the host's block, a text buffer's contents).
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
  // The function pointer is captured by value, so the returned callable stays valid after NoAnswer
  // ends. Taking a plain pointer means that only lambdas without captures can be passed.
  return [call] {
    call();
    return std::string();
  };
}

// The buffer starts full of 'Q' so that an empty result proves the library wrote a terminator
// itself, even without a host. The size must be from 1 to 64: with 0 nothing is written and the
// returned string would run past the array.
std::string Text(void (*fn)(std::uint32_t, char*, std::uint16_t), std::uint16_t size) {
  std::array<char, 64> buffer;
  buffer.fill('Q');
  fn(kSession, buffer.data(), size);
  return buffer.data();
}

// One table drives both the test with a host and the test without, so the two cannot cover
// different operations. A new operation needs its slot, its arguments as the recorder prints them,
// and both expected answers.
const std::vector<Operation>& Operations() {
  // Static, so the lambda that sends it needs no capture. The packet is sent with length 5, so the
  // sixth byte 0x99 must not appear in the record, and the zero bytes show that the packet is not
  // handled as a text.
  static const std::uint8_t kPacket[] = {0x01, 0x12, 0x00, 0x34, 0x00, 0x99};
  // The text operations ask for different sizes, 31, 32, 33, 21 and 12, so a size passed on
  // wrongly shows in the recorded arguments.
  static const std::vector<Operation> kOperations = {
      {"AlAllocBlock", NoAnswer([] { AlAllocBlock(kSession, 6000); }), "allocBlock", "6000", "",
       ""},
      {"AlFreeBlock", NoAnswer([] { AlFreeBlock(kSession); }), "freeBlock", "", "", ""},
      {"AlLendBlock",
       [] { return std::string(AlLendBlock(kSession) == nullptr ? "null" : "loan"); }, "lendBlock",
       "", "loan", "null"},
      {"AlEndLoan", NoAnswer([] { AlEndLoan(kSession); }), "endLoan", "", "", ""},
      {"AlSetState", NoAnswer([] { AlSetState(kSession, 0xBEEF); }), "setState", "48879", "", ""},
      {"AlGetState", [] { return std::to_string(AlGetState(kSession)); }, "getState", "", "4660",
       "0"},
      {"AlSendPacket", NoAnswer([] { AlSendPacket(kSession, kPacket, 5); }), "sendPacket",
       "0112003400", "", ""},
      {"AlStatus", NoAnswer([] { AlStatus(kSession, "Plug-In: ZEB Mail"); }), "status",
       "Plug-In: ZEB Mail", "", ""},
      {"AlLog", NoAnswer([] { AlLog(kSession, "Entering ZEB Mail"); }), "log", "Entering ZEB Mail",
       "", ""},
      {"AlCallerId", [] { return std::to_string(AlCallerId(kSession)); }, "callerId", "",
       "287454020", "0"},
      {"AlBalance", [] { return std::to_string(AlBalance(kSession)); }, "balance", "", "-5", "0"},
      {"AlSetBalance", NoAnswer([] { AlSetBalance(kSession, -123456); }), "setBalance", "-123456",
       "", ""},
      {"AlFirstName", [] { return Text(AlFirstName, 31); }, "firstName", "31", "firstName", ""},
      {"AlLastName", [] { return Text(AlLastName, 32); }, "lastName", "32", "lastName", ""},
      {"AlHandle", [] { return Text(AlHandle, 33); }, "handle", "33", "handle", ""},
      {"AlGetNetId", [] { return Text(AlGetNetId, 21); }, "getNetId", "21", "getNetId", ""},
      {"AlSetNetId", NoAnswer([] { AlSetNetId(kSession, "ann.lee"); }), "setNetId", "ann.lee", "",
       ""},
      {"AlHasFlag", [] { return std::to_string(AlHasFlag(kSession, "cosysop")); }, "hasFlag",
       "cosysop", "7", "0"},
      {"AlQuery", NoAnswer([] { AlQuery(kSession, "user", "id,localnet", "id==42"); }), "query",
       "user|id,localnet|id==42", "", ""},
      {"AlQuery without a condition", NoAnswer([] { AlQuery(kSession, "user", "id", nullptr); }),
       "query", "user|id|NULL", "", ""},
      {"AlSiteCode", [] { return Text(AlSiteCode, 12); }, "siteCode", "12", "siteCode", ""},
  };
  return kOperations;
}

// Ties the installed host to the life of one test, since the library keeps its host in global
// state that would otherwise carry over into the next.
class AlchemwTest : public ::testing::Test {
 protected:
  // The installed table points to recorder_, so it is removed here, before the member is
  // destroyed.
  ~AlchemwTest() override { AlInstallHost(nullptr); }

  void InstallRecorder() {
    // The table can be a local because AlInstallHost copies it; the recorder behind its context is
    // the member, which lives on.
    const AlHost host = RecordingHost(&recorder_);
    AlInstallHost(&host);
  }

  Recorder recorder_;
};

TEST_F(AlchemwTest, EveryOperationReachesItsOwnSlotWithItsArguments) {
  InstallRecorder();
  for (const Operation& op : Operations()) {
    SCOPED_TRACE(op.name);
    // The recorder is shared by the whole loop; clearing it makes the count below belong to this
    // operation alone.
    recorder_.calls.clear();
    EXPECT_EQ(op.call(), op.answer);
    // An ASSERT, because front() on an empty list is undefined. It also catches an operation that
    // calls the host twice.
    ASSERT_EQ(recorder_.calls.size(), 1u);
    const Call& call = recorder_.calls.front();
    EXPECT_EQ(call.slot, op.slot);
    EXPECT_EQ(call.context, &recorder_);
    EXPECT_EQ(call.session, kSession);
    EXPECT_EQ(call.args, op.args);
  }
}

TEST_F(AlchemwTest, WithoutAHostEveryOperationIsInert) {
  // A host that is installed and has a context but implements nothing: each operation must test
  // its own slot, since a call through a null pointer would crash.
  AlHost nothingSet{};
  nothingSet.context = &recorder_;
  const struct {
    const char* name;
    const AlHost* host;
  } kHosts[] = {{"no host installed", nullptr}, {"a host with every slot null", &nothingSet}};
  for (const auto& host : kHosts) {
    // Passing null takes the library's removal path, so the first round runs with nothing
    // installed and the second with the empty table.
    AlInstallHost(host.host);
    for (const Operation& op : Operations()) {
      SCOPED_TRACE(std::string(host.name) + ": " + op.name);
      EXPECT_EQ(op.call(), op.noHost);
    }
  }
}

// Where a host writes into a text buffer, the module still gets a text that
// ends inside the buffer, and nothing past the buffer is touched.
TEST_F(AlchemwTest, TextBuffersComeBackTerminatedWithinTheirSize) {
  using TextFn = void (*)(std::uint32_t, char*, std::uint16_t);
  const struct {
    const char* name;
    TextFn fn;
  } kTexts[] = {{"AlFirstName", AlFirstName},
                {"AlLastName", AlLastName},
                {"AlHandle", AlHandle},
                {"AlGetNetId", AlGetNetId},
                {"AlSiteCode", AlSiteCode}};
  // With size 8 a host writes eight X's and the library replaces the last by a NUL, leaving seven.
  // With size 1 the only byte becomes the terminator, so the text is empty. When the host writes
  // nothing, the text must be empty and not the old contents.
  const struct {
    TextMode mode;
    std::uint16_t size;
    const char* expected;
  } kCases[] = {
      {TextMode::kFillWithoutTerminator, 16, "XXXXXXXXXXXXXXX"},
      {TextMode::kFillWithoutTerminator, 8, "XXXXXXX"},
      {TextMode::kFillWithoutTerminator, 1, ""},
      {TextMode::kWriteNothing, 8, ""},
  };
  InstallRecorder();
  for (const auto& text : kTexts) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(text.name) + " size " + std::to_string(c.size) + " mode " +
                   std::to_string(static_cast<int>(c.mode)));
      recorder_.textMode = c.mode;
      std::array<char, 16> area;
      // The 'G' filling marks untouched bytes, both inside the buffer and behind it.
      area.fill('G');
      text.fn(kSession, area.data(), c.size);
      // strnlen looks at no more than size bytes, so a missing terminator gives length == size
      // instead of a read beyond the array.
      const std::size_t length = strnlen(area.data(), c.size);
      // Must stop the test here, as the next line builds a string that relies on the terminator.
      ASSERT_LT(length, c.size) << "no terminator inside the buffer";
      EXPECT_EQ(std::string(area.data()), c.expected);
      // For size 8 the remaining eight bytes must all still be 'G'; for size 16 both sides are
      // empty strings.
      EXPECT_EQ(std::string(area.begin() + c.size, area.end()), std::string(16 - c.size, 'G'))
          << "bytes past the buffer changed";
    }
  }
}

TEST_F(AlchemwTest, EmptyOrMissingBuffersAndTextsAreNotHandedOn) {
  InstallRecorder();
  // With size 0 not even the first byte may change, and a terminator written at size - 1 would
  // land before the array.
  char untouched[4] = "abc";
  AlFirstName(kSession, untouched, 0);
  AlLastName(kSession, untouched, 0);
  AlHandle(kSession, untouched, 0);
  AlGetNetId(kSession, untouched, 0);
  AlSiteCode(kSession, untouched, 0);
  // A size that would be valid, so the null buffer alone has to stop the call.
  AlFirstName(kSession, nullptr, 16);
  AlSiteCode(kSession, nullptr, 16);
  AlStatus(kSession, nullptr);
  AlLog(kSession, nullptr);
  AlSetNetId(kSession, nullptr);
  EXPECT_EQ(AlHasFlag(kSession, nullptr), 0);
  // Table and fields are each left out in turn; the null condition is allowed and is not what
  // stops these calls.
  AlQuery(kSession, nullptr, "id", nullptr);
  AlQuery(kSession, "user", nullptr, nullptr);
  AlSendPacket(kSession, nullptr, 6);
  EXPECT_STREQ(untouched, "abc");
  // The message is built only when the check fails, and then the list has an entry, so front() is
  // not reached on an empty list.
  EXPECT_TRUE(recorder_.calls.empty()) << recorder_.calls.front().slot << " was called";
}

TEST_F(AlchemwTest, InstallingCopiesReplacesAndRemovesTheHost) {
  Recorder second;
  AlHost first = RecordingHost(&recorder_);
  AlInstallHost(&first);
  // Had the library kept a pointer to the caller's table, the next AlLog would find a null log
  // slot and record nothing.
  first.context = &second;  // the library keeps its own copy
  first.log = nullptr;
  AlLog(1, "one");
  ASSERT_EQ(recorder_.calls.size(), 1u);
  EXPECT_EQ(recorder_.calls[0].args, "one");

  const AlHost replacement = RecordingHost(&second);
  // Installing over an existing host needs no removal first; the new copy overwrites the old one
  // whole.
  AlInstallHost(&replacement);
  AlLog(2, "two");
  EXPECT_EQ(recorder_.calls.size(), 1u) << "the replaced host was still called";
  ASSERT_EQ(second.calls.size(), 1u);
  EXPECT_EQ(second.calls[0].session, 2u);

  AlInstallHost(nullptr);
  AlLog(3, "three");
  // The recording host would answer 287454020, so 0 shows that the call no longer reaches it.
  EXPECT_EQ(AlCallerId(3), 0);
  EXPECT_EQ(second.calls.size(), 1u) << "the removed host was still called";
}

}  // namespace
}  // namespace zeb::host
