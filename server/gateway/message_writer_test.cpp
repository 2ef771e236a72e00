// The outgoing message writer. A session of the built zebserv.dll is filled
// through the terminal's packets, then this binary's WriteMessage writes the
// message from the same host block at a fixed moment, compared byte for byte
// with the golden files in testdata/ (ZEB_UPDATE_GOLDEN=1 rewrites them from
// the output; review the difference before committing it). Also: the date
// and address texts, header values that cannot add a line, the attachment's
// per-session temporary file, and a written multipart message read back by
// maildrop's reformime, whose decoded attachment equals the bytes sent.
// Postings in UTF-8 (Greek, Cyrillic, CJK, emoji) and host texts in UTF-8
// are read back by Python's email package as written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "proto/commands.h"
#include "proto/pieces.h"
#include "server/gateway/message_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/server_site.h"

namespace zeb::server {
namespace {

using proto::Code;
using proto::Command;
using zeb::testing::Codes;
using zeb::testing::ReadText;
using zeb::testing::SentPacket;
using zeb::testing::ServerSite;
using zeb::testing::TempDir;
using zeb::testing::WriteText;

// Plays a terminal's packets into a server session and checks the message that comes out.
// SendPosting sends one posting short of PostEnd; a test then either calls the fixture's Write,
// which runs WriteMessage in this process at a fixed moment and job for comparison with a golden
// file, or sends PostEnd and reads the spooled file. The read-back tests feed tables of cases
// through ExpectReadBack to a Python script. The fixture holds the site, the sessions and the
// names given to the writer. Spooled files are found by job number, which starts at 1 and rises by
// 3 per posting.
constexpr Moment kSunday1997{.year = 1997,
                             .month = 1,
                             .day = 5,
                             .weekday = 0,
                             .hour = 9,
                             .minute = 5,
                             .second = 3,
                             .zoneMinutes = 60};
// The same day and time three years later, where the year counted from 1900 takes three digits
// (100).
constexpr Moment kWednesday2000{.year = 2000,
                                .month = 1,
                                .day = 5,
                                .weekday = 3,
                                .hour = 9,
                                .minute = 5,
                                .second = 3,
                                .zoneMinutes = 60};
// Shows up as 00017 in the Message-ID of messages made by the fixture's Write.
constexpr std::int32_t kJob = 17;
// As the terminal sends it, with CR LF: 15 characters and two line ends, hence the 19 passed with
// it below. The writer compares against its own LF form after converting.
constexpr char kBoundaryLine[] = "\r\n--ZEB0123456789\r\n";

struct Attachment {
  std::string name;
  // The raw content; SendPosting encodes it line by line on the way out.
  std::string bytes;
};

// What a terminal sends for one posting, up to (not including) PostEnd.
struct Posting {
  std::string to = "Bob Smith <bob@example.org>";
  std::string subject = "Greetings";
  std::string body = "Hello Bob,\r\nthe meeting is at nine.\r\n";
  std::vector<std::string> signature;  // SigLine texts; none: no signature packets
  // Not owned: the Attachment must outlive the Posting, which is why the shared ones are namespace
  // constants or locals of the test.
  const Attachment* attachment = nullptr;
  std::uint16_t charset = 1;  // PostBegin's value: 1 Windows-1252, 2 UTF-8
};

// A packet's value has 16 bits, so a text of 65536 bytes or more would wrap.
std::uint16_t LengthOf(const std::string& text) {
  return static_cast<std::uint16_t>(text.size());
}

// Follows the terminal's order: signature, PostBegin, To, Subject, body, attachment. The signature
// goes before PostBegin names the set, yet it is read in that set when the message is written. The
// caller decides what follows, Write or PostEnd.
void SendPosting(ServerSite& site, std::uint32_t s, const Posting& posting) {
  if (!posting.signature.empty()) {
    site.Send(s, Code(Command::SigBegin), 1);
    for (const std::string& line : posting.signature) site.Send(s, Code(Command::SigLine), 1, line);
    site.Send(s, Code(Command::SigEnd), 1);
  }
  site.Send(s, Code(Command::PostBegin), posting.charset);
  site.Send(s, Code(Command::PostTo), 0, posting.to);
  site.Send(s, Code(Command::PostSubject), LengthOf(posting.subject), posting.subject);
  if (posting.attachment != nullptr) {
    // These two packets together form the opening that GatherTexts recognises and strips once the
    // line ends are LF. A change to either text here makes the writer treat the opening as part of
    // the body. 19 and 46 are their lengths in bytes.
    site.Send(s, Code(Command::PostText), 19, kBoundaryLine);
    site.Send(s, Code(Command::PostText), 46, "Content-Type: text/plain; charset=us-ascii\r\n\r\n");
  }
  // The body is cut by byte count, so a piece may end inside a UTF-8 character; the server has to
  // join the pieces before reading them as text.
  for (std::size_t k = 0; k < proto::BodyPieceCount(posting.body.size()); ++k) {
    const std::string piece(proto::BodyPiece(posting.body, k));
    site.Send(s, Code(Command::PostText), LengthOf(piece), piece);
  }
  if (posting.attachment == nullptr) return;
  const Attachment& a = *posting.attachment;
  // The answer the terminal waits for before it sends the next piece of data.
  const std::vector<std::uint16_t> next{Code(Command::AttachNext)};
  site.Send(s, Code(Command::AttachBegin), LengthOf(a.name), a.name);
  site.Send(s, Code(Command::AttachText), 19, kBoundaryLine);
  // The header line PartCopy looks for. The name goes out raw in the posting's set, and the writer
  // rewrites it in the form its bytes need.
  const std::string type = "Content-Type: application/octet-stream; name=\"" + a.name + "\"\r\n";
  site.Send(s, Code(Command::AttachText), LengthOf(type), type);
  // The 37 is the length of the text, whose second CR LF is the empty line that ends the part's
  // header and so ends PartCopy's line-by-line handling.
  EXPECT_EQ(Codes(site.Send(s, Code(Command::AttachHeaderEnd), 37,
                            "Content-Transfer-Encoding: base64\r\n\r\n")),
            next);
  // Sends one encoded line per piece, each acknowledged in turn. An attachment without bytes sends
  // no AttachData at all.
  for (std::size_t at = 0; at < a.bytes.size(); at += proto::kAttachmentPiece) {
    const std::string piece = a.bytes.substr(at, proto::kAttachmentPiece);
    char line[proto::kAttachmentLine + 1];
    const std::size_t n = proto::EncodeAttachmentLine(
        {reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()}, line);
    EXPECT_EQ(Codes(site.Send(s, Code(Command::AttachData), static_cast<std::uint16_t>(n),
                              std::string_view(line, n))),
              next);
  }
}

// Path of a file in the test data directory, used for the golden messages and for the read-back
// script.
std::string Golden(const std::string& name) {
  return std::string(ZEB_GATEWAY_TESTDATA) + "/" + name;
}

// When the variable is set, even to an empty value, the file is rewritten before the comparison,
// so the test then passes whatever the writer produced. Where several cases share one golden file,
// the last one's output remains in it.
void ExpectGolden(const std::string& name, const std::string& actual) {
  if (std::getenv("ZEB_UPDATE_GOLDEN") != nullptr) WriteText(Golden(name), actual);
  EXPECT_EQ(actual, ReadText(Golden(name))) << "golden file " << Golden(name);
}

// The attachment's temporary file: the host process and the session name it.
std::string SessionFileName(std::uint32_t session, const std::string& name) {
  char prefix[40];
  std::snprintf(prefix, sizeof prefix, "%ld-%08x-", static_cast<long>(getpid()), session);
  return prefix + name;
}

// Bytes of every value, a few times over.
std::string AllByteValues(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
  return bytes;
}

// Declared early so that the fixture can name it in ExpectReadBack; the type itself needs Posting
// and Reading and is defined with its cases further down.
struct ReadBackCase;

class MessageWriterTest : public ::testing::Test {
 protected:
  // The body of a destructor runs before the members go, so the sessions are ended while site_ and
  // its host still exist.
  ~MessageWriterTest() override {
    for (const std::uint32_t s : sessions_) site_.host().Destroy(s);
  }

  // A session of caller 7, Ann Lee, NetID annlee, with the given flags.
  std::uint32_t StartCaller(std::set<std::string> flags = {}) {
    site_.host().AddUser({.id = 7,
                          .firstName = "Ann",
                          .lastName = "Lee",
                          .handle = "annie",
                          .netId = "annlee",
                          .flags = std::move(flags)});
    const std::uint32_t s = site_.Start(7);
    sessions_.push_back(s);
    // Asks for the NetID as a terminal does before posting and checks it, because the address in
    // the sender lines is built from it.
    EXPECT_EQ(site_.Send(s, Code(Command::NetId)).at(0).text(), "annlee");
    return s;
  }

  // Writes what the session holds at this moment, so SendPosting must come first. WriteMessage
  // clears the signature flag and deletes the attachment's file, so a second Write of the same
  // posting would not give the same message. The counter gives each message its own file.
  std::string Write(std::uint32_t s, const Moment& moment) {
    const std::string path = dir_ / ("message" + std::to_string(written_++));
    FileHandle file = CreateFile(path.c_str());
    EXPECT_NE(file, kNoFile);
    EXPECT_TRUE(WriteMessage(s, file, moment, names_, kJob));
    CloseFile(file);
    return ReadText(path);
  }

  void ExpectReadBack(const std::vector<ReadBackCase>& cases, const char* valuesCharset);

  // The data file the server itself wrote for a job, as opposed to what Write produces in this
  // process.
  std::string Spooled(std::int32_t job) {
    return ReadText(site_.Path("spool/o/") + std::to_string(job));
  }
  std::string TempDirectory() const { return site_.Path("temp"); }

  ServerSite site_;
  TempDir dir_;
  // Handed straight to WriteMessage by Write. These names are separate from those of the site's
  // user, so changing them affects messages made by Write but not those posted through PostEnd.
  CallerNames names_{.firstName = "Ann", .lastName = "Lee", .handle = "annie"};
  std::vector<std::uint32_t> sessions_;
  int written_ = 0;
};

// ---- Texts formed from the moment and the To text ---------------------------------

TEST(MessageTexts, DateAndMessageIdFollowTheMomentAndTheJob) {
  struct Case {
    Moment moment;
    std::int32_t job;
    const char* date;
    const char* zone;
    const char* id;
  };
  // The zones of -300, 330 and -570 minutes check the sign together with whole and half hours:
  // -570 has to read "-0930", not a form with a second minus. The jobs run from 0, which is padded
  // to 00000, up to 30001, which fills the five digits.
  const Case cases[] = {
      {kSunday1997, 17, "Sun, 5 Jan 1997 09:05:03", "+0100",
       "<1.01.970105.090503.00017@mybbs.example>"},
      {{1999, 12, 31, 5, 23, 59, 59, 0},
       1,
       "Fri, 31 Dec 1999 23:59:59",
       "+0000",
       "<1.01.991231.235959.00001@mybbs.example>"},
      {kWednesday2000, 4, "Wed, 5 Jan 2000 09:05:03", "+0100",
       "<1.01.1000105.090503.00004@mybbs.example>"},
      {{2000, 2, 29, 2, 0, 0, 0, -300},
       29999,
       "Tue, 29 Feb 2000 00:00:00",
       "-0500",
       "<1.01.1000229.000000.29999@mybbs.example>"},
      {{2005, 7, 9, 6, 12, 30, 45, 330},
       30001,
       "Sat, 9 Jul 2005 12:30:45",
       "+0530",
       "<1.01.1050709.123045.30001@mybbs.example>"},
      {{2024, 11, 25, 1, 17, 45, 0, -570},
       0,
       "Mon, 25 Nov 2024 17:45:00",
       "-0930",
       "<1.01.1241125.174500.00000@mybbs.example>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(DateText(c.moment), c.date);
    EXPECT_EQ(DateWithZone(c.moment), std::string(c.date) + " " + c.zone);
    EXPECT_EQ(MessageIdLine(c.moment, c.job, "mybbs.example"),
              std::string("Message-ID: ") + c.id + "\n");
  }
}

// The cases with "postmaster" cover the fallback without an @, where leading separators stay in
// the result: "<postmaster> more" gives "<postmaster". Texts made up of separators come back
// unchanged.
TEST(MessageTexts, CleanAddressTakesTheFirstTokenWithAnAt) {
  struct Case {
    const char* to;
    const char* address;
  };
  const Case cases[] = {
      {"bob@example.org", "bob@example.org"},
      {"Bob Smith <bob@example.org>", "bob@example.org"},
      {"\"Smith, Bob\" <bob@example.org>", "bob@example.org"},
      {"Bob\t<bob@example.org>\n", "bob@example.org"},
      {"(Bob) bob@example.org", "bob@example.org"},
      {"bob@example.org carol@example.org", "bob@example.org"},
      {"bob@example.org, carol@example.org", "bob@example.org,"},  // the comma stays
      {"postmaster", "postmaster"},
      {"  postmaster and more", "  postmaster"},
      {"<postmaster> more", "<postmaster"},
      {"   ", "   "},
      {"\t\n", "\t\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("To \"") + c.to + "\"");
    EXPECT_EQ(CleanAddress(c.to), c.address);
  }
}

// Each CR and each LF becomes one blank, so a CR LF leaves two and the length of the value does
// not change.
TEST(MessageTexts, HeaderValueTurnsLineBreaksIntoBlanks) {
  EXPECT_EQ(HeaderValue("Hi\r\nBcc: x@y\n\r"), "Hi  Bcc: x@y  ");
  EXPECT_EQ(HeaderValue("plain text"), "plain text");
}

// ---- Whole messages -----------------------------------------------------------

TEST_F(MessageWriterTest, SenderLinesFollowTheCallersFlags) {
  struct Case {
    std::set<std::string> flags;
    const char* golden;
  };
  // The last two cases share one golden file: with both flags held, "zebanon" wins and the handle
  // must not appear.
  const Case cases[] = {
      {{}, "message_plain.eml"},
      {{"zebhandle"}, "message_handle.eml"},
      {{"zebanon"}, "message_anonymous.eml"},
      {{"zebanon", "zebhandle"}, "message_anonymous.eml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden + std::string(c.flags.size() == 2 ? " (both flags)" : ""));
    const std::uint32_t s = StartCaller(c.flags);
    SendPosting(site_, s, Posting{});
    ExpectGolden(c.golden, Write(s, kSunday1997));
  }
}

TEST_F(MessageWriterTest, YearsFromTwoThousandOnHaveThreeDigitsInTheId) {
  const std::uint32_t s = StartCaller();
  SendPosting(site_, s, Posting{});
  const std::string message = Write(s, kWednesday2000);
  ExpectGolden("message_after_2000.eml", message);
  // 2000 less 1900 is 100, so the date reads 100, 01, 05 without a break. Checked in the code as
  // well, so that a rewritten golden file cannot hide a change.
  EXPECT_NE(message.find("Message-ID: <1.01.1000105.090503.00017@mybbs.example>\n"),
            std::string::npos);
}

TEST_F(MessageWriterTest, SignatureComesBeforeTheTagAndServesOnePosting) {
  const std::uint32_t s = StartCaller();
  Posting signed_posting;
  signed_posting.signature = {"Ann Lee\r\n", "Head of Mail, My BBS\r\n"};
  SendPosting(site_, s, signed_posting);
  ExpectGolden("message_signature.eml", Write(s, kSunday1997));

  // The same session posts again; the first Write cleared the signature flag, so the message must
  // equal the one of a caller who never signed.
  SendPosting(site_, s, Posting{});  // no signature packets this time
  ExpectGolden("message_plain.eml", Write(s, kSunday1997));
}

TEST_F(MessageWriterTest, WithoutTagOrSignatureTheMessageEndsWithTheBody) {
  // With the tag off and no signature the trailer is empty, and nothing may follow the caller's
  // text.
  site_.SetSetting("ZEBTag", "no");
  const std::uint32_t s = StartCaller();
  const Posting posting;
  SendPosting(site_, s, posting);
  const std::string message = Write(s, kSunday1997);
  ExpectGolden("message_no_tag.eml", message);
  // The first LF pair ends the last header line and the header; the body follows at once and is
  // the end of the message.
  EXPECT_TRUE(message.ends_with("\n\nHello Bob,\nthe meeting is at nine.\n"))
      << "the body's CR LF made LF";
}

TEST_F(MessageWriterTest, AttachmentGoesBetweenTheTextParts) {
  const Attachment notes{"notes.txt", "Line one\nLine two\n"};
  const std::uint32_t s = StartCaller();
  Posting posting;
  posting.signature = {"Ann\r\n"};
  posting.attachment = &notes;
  SendPosting(site_, s, posting);
  ExpectGolden("message_attachment.eml", Write(s, kSunday1997));
  // Write does not go through PostEnd, so this shows that WriteMessage itself removes the file.
  EXPECT_TRUE(testing::FilesIn(TempDirectory()).empty()) << "the temporary file is deleted";
}

// The last part is still written, but holds only its boundary and labels, because TrailerPart
// returns early for an empty trailer.
TEST_F(MessageWriterTest, AttachmentWithoutSignatureOrTagLeavesTheLastPartEmpty) {
  site_.SetSetting("ZEBTag", "no");
  const Attachment notes{"notes.txt", "Line one\nLine two\n"};
  const std::uint32_t s = StartCaller();
  Posting posting;
  posting.attachment = &notes;
  SendPosting(site_, s, posting);
  ExpectGolden("message_attachment_bare.eml", Write(s, kSunday1997));
}

TEST_F(MessageWriterTest, LineBreaksInHeaderValuesAddNoHeaderLine) {
  // The names carry all three kinds of line break: CR LF, a lone LF and a lone CR. They reach the
  // writer through names_, while To and Subject travel as packets.
  names_ = CallerNames{
      .firstName = "Ann\r\nX-First: 1", .lastName = "Lee\nX-Last: 1", .handle = "an\rX-Handle: 1"};
  Posting posting;
  posting.to = "bob@example.org\r\nBcc: eve@example.org";
  posting.subject = "Hi\r\nX-Subject: 1";
  for (const std::set<std::string>& flags :
       {std::set<std::string>{}, std::set<std::string>{"zebhandle"}}) {
    SCOPED_TRACE(flags.empty() ? "names" : "handle");
    const std::uint32_t s = StartCaller(flags);
    SendPosting(site_, s, posting);
    const std::string message = Write(s, kSunday1997);
    // Cut at the first empty line, with the last header line's LF kept so that counting LFs counts
    // lines.
    const std::string header = message.substr(0, message.find("\n\n") + 1);
    // The twelve lines are the envelope line, Received and its id line, MIME-Version, Reply-To,
    // From, To, Subject, Date, Message-ID, X-Plug-In and Organization. A plain text adds no
    // content lines. A header line added to the writer changes this number.
    EXPECT_EQ(std::count(header.begin(), header.end(), '\n'), 12) << header;
    EXPECT_EQ(header.find('\r'), std::string::npos) << header;
    for (const char* injected :
         {"\nBcc:", "\nX-First:", "\nX-Last:", "\nX-Handle:", "\nX-Subject:"}) {
      EXPECT_EQ(header.find(injected), std::string::npos) << injected;
    }
    // The injected text is still there, but within the To value, after the two blanks that
    // replaced CR LF.
    EXPECT_NE(header.find("\nTo: bob@example.org  Bcc: eve@example.org\n"), std::string::npos);
    EXPECT_NE(header.find("\nSubject: Hi  X-Subject: 1\n"), std::string::npos);
    EXPECT_NE(header.find("\tid 05090503 for bob@example.org\n"), std::string::npos);
  }
}

// ---- The attachment's temporary file ----------------------------------------------

TEST_F(MessageWriterTest, AttachmentsOfTwoSessionsNeverMix) {
  const std::uint32_t first = StartCaller();
  const std::uint32_t second = StartCaller();
  // Both attachments are begun under the same name before either gets data, so a file shared by
  // name alone would mix the two contents.
  for (const std::uint32_t s : {first, second}) {
    site_.Send(s, Code(Command::PostBegin), 1);
    site_.Send(s, Code(Command::PostTo), 0, "bob@example.org");
    site_.Send(s, Code(Command::AttachBegin), 9, "notes.txt");
  }
  site_.Send(first, Code(Command::AttachData), 6, "FIRST\n");
  site_.Send(second, Code(Command::AttachData), 7, "SECOND\n");
  // The session number in the file name is what keeps the two apart, as the process is the same.
  EXPECT_EQ(testing::FilesIn(TempDirectory()),
            (std::vector<std::string>{SessionFileName(first, "notes.txt"),
                                      SessionFileName(second, "notes.txt")}));

  for (const std::uint32_t s : {first, second}) {
    const std::vector<SentPacket> end = site_.Send(s, Code(Command::PostEnd));
    ASSERT_EQ(Codes(end), std::vector<std::uint16_t>{Code(Command::PostEnd)});
    EXPECT_EQ(end[0].value(), 1);
  }
  // The first posting took job 1 and the second job 4. The data was sent unencoded and is looked
  // for just as it was sent.
  const std::string firstMessage = Spooled(1);
  const std::string secondMessage = Spooled(4);
  EXPECT_NE(firstMessage.find("FIRST\n"), std::string::npos);
  EXPECT_EQ(firstMessage.find("SECOND"), std::string::npos);
  EXPECT_NE(secondMessage.find("SECOND\n"), std::string::npos);
  EXPECT_EQ(secondMessage.find("FIRST"), std::string::npos);
  EXPECT_TRUE(testing::FilesIn(TempDirectory()).empty());
}

// The second AttachBegin stands for a terminal that starts its upload over; the file must then
// hold the new data alone, not the new data after the old.
TEST_F(MessageWriterTest, RepeatedAttachBeginEmptiesTheSessionsOwnFile) {
  const std::uint32_t s = StartCaller();
  site_.Send(s, Code(Command::PostBegin), 1);
  site_.Send(s, Code(Command::PostTo), 0, "bob@example.org");
  site_.Send(s, Code(Command::AttachBegin), 9, "notes.txt");
  site_.Send(s, Code(Command::AttachData), 4, "OLD\n");
  site_.Send(s, Code(Command::AttachBegin), 9, "notes.txt");
  site_.Send(s, Code(Command::AttachData), 4, "NEW\n");
  ASSERT_EQ(site_.Send(s, Code(Command::PostEnd)).at(0).value(), 1);
  EXPECT_NE(Spooled(1).find("NEW\n"), std::string::npos);
  EXPECT_EQ(Spooled(1).find("OLD"), std::string::npos);
  // Another name starts anew too, and leaves no file of the earlier one.
  site_.Send(s, Code(Command::AttachBegin), 9, "notes.txt");
  site_.Send(s, Code(Command::AttachBegin), 9, "other.txt");
  EXPECT_EQ(testing::FilesIn(TempDirectory()), std::vector<std::string>{SessionFileName(s, "other.txt")});
}

// A name that is not a plain file name, or is too long for the temporary
// path, keeps its last component, the bytes a path may hold, cut to 64: the
// attachment is never dropped, and no file outside the temp directory is
// touched.
TEST_F(MessageWriterTest, AttachBeginKeepsOnlyTheNamesLastComponent) {
  // Lies directly in the site's directory, one level above temp, where "../netid.dat" would lead.
  // Its content is compared after each case to show that it was not overwritten.
  WriteText(site_.Path("netid.dat"), "register");
  struct Case {
    std::string name;
    std::string kept;
  };
  // Both slash and backslash separate components. Names that leave nothing usable, such as ".",
  // ".." and "dir/", become "attachment". Blank, semicolon, control and 8-bit bytes turn into an
  // underscore apiece. The 304-byte name is cut to its first 64 bytes, so its extension is lost.
  const Case cases[] = {
      {"..\\netid.dat", "netid.dat"},
      {"C:\\x.txt", "x.txt"},
      {"a/b.txt", "b.txt"},
      {"../netid.dat", "netid.dat"},
      {"/etc/passwd", "passwd"},
      {".", "attachment"},
      {"..", "attachment"},
      {"dir/", "attachment"},
      {"my notes;1.txt", "my_notes_1.txt"},
      {"r\xe9sum\xe9.txt", "r_sum_.txt"},
      {"a\tb\x01.txt", "a_b_.txt"},
      {std::string(300, 'n') + ".txt", std::string(64, 'n')},
  };
  std::int32_t job = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE("AttachBegin \"" + c.name + "\"");
    const std::uint32_t s = StartCaller();
    site_.Send(s, Code(Command::PostBegin), 1);
    site_.Send(s, Code(Command::PostTo), 0, "bob@example.org");
    site_.Send(s, Code(Command::AttachBegin), 0, c.name);
    // The acknowledgement shows that the server took the data under the changed name.
    EXPECT_EQ(Codes(site_.Send(s, Code(Command::AttachData), 9, "QUJDREVG\n")),
              std::vector<std::uint16_t>{Code(Command::AttachNext)});
    EXPECT_EQ(testing::FilesIn(TempDirectory()), std::vector<std::string>{SessionFileName(s, c.kept)});

    const std::vector<SentPacket> end = site_.Send(s, Code(Command::PostEnd));
    ASSERT_EQ(end.size(), 1u);
    // Comparing the whole packet checks its length besides the value of 1; the answer to
    // AttachAbort, tested below, is one byte longer.
    EXPECT_EQ(end[0].bytes, (std::vector<std::uint8_t>{1, 30, 0, 1, 0})) << "posted, 5 bytes";
    EXPECT_NE(Spooled(job).find("QUJDREVG\n"), std::string::npos) << "the attachment is there";
    // The next posting on this site gets a job number three higher, so the cases read jobs 1, 4, 7
    // and so on.
    job += 3;
    EXPECT_TRUE(testing::FilesIn(TempDirectory()).empty());
    EXPECT_EQ(ReadText(site_.Path("netid.dat")), "register");
  }
}

// An attachment whose file cannot be made is lost: the posting is refused
// with a reason, never sent without it.
TEST_F(MessageWriterTest, AttachmentThatCannotBeStoredRefusesThePosting) {
  // A plain file named temp makes creating anything below it fail with "Not a directory", the
  // reason expected in the log.
  WriteText(site_.Path("temp"), "a file where the directory belongs");
  const std::uint32_t s = StartCaller();
  site_.Send(s, Code(Command::PostBegin), 1);
  site_.Send(s, Code(Command::PostTo), 0, "bob@example.org");
  site_.Send(s, Code(Command::AttachBegin), 9, "notes.txt");
  site_.Send(s, Code(Command::AttachData), 9, "QUJDREVG\n");
  // The failure came at AttachBegin, but the terminal learns of it here: value 0 with the reason
  // "spool" as text.
  const std::vector<SentPacket> end = site_.Send(s, Code(Command::PostEnd));
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].value(), 0);
  EXPECT_EQ(end[0].text(), "spool");
  const std::vector<std::string>& log = site_.host().log();
  // Searched for in the whole log because other lines may follow it, whereas the refusal itself
  // has to be the last line.
  EXPECT_NE(
      std::find(log.begin(), log.end(),
                "ZEB Mail: could not create the attachment's file " +
                    site_.Path("temp/" + SessionFileName(s, "notes.txt")) + ": Not a directory"),
      log.end());
  EXPECT_EQ(log.back(), "ZEB Mail: posting refused: the attachment could not be stored whole");
  // A refused posting must leave nothing in either spool directory, or a later run could pick up
  // half a job.
  EXPECT_TRUE(testing::FilesIn(site_.Path("spool/o")).empty());
  EXPECT_TRUE(testing::FilesIn(site_.Path("spool/c")).empty());
}

// A PostEnd sent again without a new posting posts the kept fields again;
// the attachment went with the first one, so the repeat is refused rather
// than sent with an empty attachment part.
TEST_F(MessageWriterTest, APostEndRepeatedAfterAnAttachmentIsRefused) {
  const std::uint32_t s = StartCaller();
  site_.Send(s, Code(Command::PostBegin), 1);
  site_.Send(s, Code(Command::PostTo), 0, "bob@example.org");
  site_.Send(s, Code(Command::AttachBegin), 9, "notes.txt");
  site_.Send(s, Code(Command::AttachData), 9, "QUJDREVG\n");
  const std::vector<SentPacket> first = site_.Send(s, Code(Command::PostEnd));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].value(), 1);
  // Counted after the first posting, so the check at the end shows that the refused repeat queued
  // nothing more.
  const std::size_t jobs = testing::FilesIn(site_.Path("spool/c")).size();

  // The attachment's temporary file was deleted when the first message was written, so the copy
  // fails and the writer reports the message as not written.
  const std::vector<SentPacket> again = site_.Send(s, Code(Command::PostEnd));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].value(), 0);
  EXPECT_EQ(again[0].text(), "spool");
  EXPECT_EQ(testing::FilesIn(site_.Path("spool/c")).size(), jobs) << "no second job";
}

TEST_F(MessageWriterTest, AttachAbortIsAnsweredWithASixBytePostEnd) {
  const std::uint32_t s = StartCaller();
  site_.Send(s, Code(Command::PostBegin), 1);
  site_.Send(s, Code(Command::AttachBegin), 9, "notes.txt");
  site_.Send(s, Code(Command::AttachData), 4, "ABC\n");
  // The answer uses PostEnd's code with value 0, so a terminal sees the abort as a posting that
  // was not made.
  const std::vector<SentPacket> answer = site_.Send(s, Code(Command::AttachAbort));
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].bytes, (std::vector<std::uint8_t>{1, 30, 0, 0, 0, 0}));
  EXPECT_TRUE(testing::FilesIn(TempDirectory()).empty()) << "the abandoned attachment is deleted";
}

// ---- Read back by a real MIME parser ------------------------------------------------

struct Section {
  std::map<std::string, std::string> fields;  // "content-type" -> "text/plain", ...
};

// reformime -i: blocks of "key: value" lines, each opened by "section: N".
std::map<std::string, Section> ParseSections(const std::string& text) {
  std::map<std::string, Section> sections;
  std::istringstream in(text);
  std::string line;
  std::string current;
  while (std::getline(in, line)) {
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    const std::string value = line.substr(colon + 2);
    if (key == "section") current = value;
    sections[current].fields[key] = value;
  }
  return sections;
}

// Returns a text that names what is missing instead of failing, so the caller's EXPECT_EQ prints
// the section or field that was not there.
std::string Field(const std::map<std::string, Section>& sections, const std::string& number,
                  const std::string& key) {
  const auto section = sections.find(number);
  if (section == sections.end()) return "<no section " + number + ">";
  const auto field = section->second.fields.find(key);
  return field == section->second.fields.end() ? "<no " + key + ">" : field->second;
}

// Runs through the shell, so the paths must hold no single quote. The result is the status from
// std::system, 0 when the program succeeded.
int Reformime(const std::string& arguments, const std::string& in, const std::string& out) {
  return std::system(("reformime " + arguments + " < '" + in + "' > '" + out + "'").c_str());
}

TEST_F(MessageWriterTest, MimeParserFindsThePartsAndTheAttachmentBytes) {
  ASSERT_EQ(std::system("command -v reformime > /dev/null"), 0)
      << "reformime (Debian package maildrop, installed by scripts/setup.sh) is missing";
  // 3172 bytes are twelve full rounds of the byte values and 100 more, so the data spans many
  // encoded lines and need not end on a full one.
  const Attachment data{"data.bin", AllByteValues(3 * 1024 + 100)};
  const std::uint32_t s = StartCaller();
  Posting posting;
  posting.signature = {"Ann Lee\r\n"};
  posting.attachment = &data;
  SendPosting(site_, s, posting);
  const std::string message = dir_ / "posted.eml";
  WriteText(message, Write(s, kWednesday2000));

  const std::string info = dir_ / "info.txt";
  ASSERT_EQ(Reformime("-i", message, info), 0);
  const std::map<std::string, Section> sections = ParseSections(ReadText(info));
  std::vector<std::string> numbers;
  for (const auto& [number, section] : sections) numbers.push_back(number);
  // Section 1 is the whole message; 1.1 is the text, 1.2 the attachment and 1.3 the signature with
  // the tag line. A boundary written wrongly would change this list.
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "1.1", "1.2", "1.3"}));
  EXPECT_EQ(Field(sections, "1", "content-type"), "multipart/mixed");
  EXPECT_EQ(Field(sections, "1.1", "content-type"), "text/plain");
  EXPECT_EQ(Field(sections, "1.2", "content-type"), "application/octet-stream");
  EXPECT_EQ(Field(sections, "1.2", "content-name"), "data.bin");
  EXPECT_EQ(Field(sections, "1.2", "content-transfer-encoding"), "base64");
  EXPECT_EQ(Field(sections, "1.3", "content-type"), "text/plain");

  const std::string decoded = dir_ / "decoded.bin";
  ASSERT_EQ(Reformime("-e -s 1.2", message, decoded), 0);
  EXPECT_EQ(ReadText(decoded).size(), data.bytes.size());
  // Compared with == inside EXPECT_TRUE so that a failure does not print several kilobytes of
  // binary data.
  EXPECT_TRUE(ReadText(decoded) == data.bytes) << "the decoded attachment differs";
  const std::string text = dir_ / "text.txt";
  ASSERT_EQ(Reformime("-e -s 1.1", message, text), 0);
  EXPECT_NE(ReadText(text).find("the meeting is at nine."), std::string::npos);
  // Reuses the file of the section before; the shell's redirection empties it first.
  ASSERT_EQ(Reformime("-e -s 1.3", message, text), 0);
  EXPECT_NE(ReadText(text).find("--\nAnn Lee"), std::string::npos);
  EXPECT_NE(ReadText(text).find(" * ZEB Mail"), std::string::npos);
}

// ---- Read as the Internet reads it ---------------------------------------------------

// What read_posting.py should read back, key by key (see the script).
using Reading = std::vector<std::pair<std::string, std::string>>;

// A value as Python's escape_decode takes it back.
std::string Escaped(const std::string& value) {
  std::string out;
  for (const char c : value) {
    // char may be signed, in which case a byte such as 0xE9 would be negative and come out of the
    // formatting with extra digits.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    }
  }
  return out;
}

// One posting and what must be read back from it. The caller's id is replaced before use, the
// settings hold for this case alone, and the reading lists just the fields the case is about.
struct ReadBackCase {
  const char* name;
  testing::TestUser caller;
  std::vector<std::pair<std::string, std::string>> settings;
  Posting posting;
  Reading reading;
};

// Name and text are Windows-1252 bytes, and the control byte and 0xFF make the content binary, so
// it must come back without any conversion.
const Attachment kCafe{"caf\xE9 r\xE9sum\xE9.txt", "Caf\xE9\nbytes \x01\xFF\n"};

// Callers and postings whose 8-bit bytes are Windows-1252. The expected values are written in the
// same set, which the calling test names to the script.
std::vector<ReadBackCase> ReadBackCases() {
  const testing::TestUser ann{.firstName = "Ann", .lastName = "Lee", .netId = "annlee"};
  testing::TestUser joerg = ann;
  joerg.firstName = "J\xF6rg";
  // The literal is split because a hex escape takes in every hex digit that follows: "\xFC"
  // directly before "denscheidt" would swallow the d and the e. The other split literals here have
  // the same reason or follow the same form.
  joerg.lastName =
      "M\xFC"
      "ller-L\xFC"
      "denscheidt";
  // The name goes into a comment in parentheses, where an open one of its own would leave the
  // comment unclosed unless it is escaped.
  testing::TestUser sysop = ann;
  sysop.lastName = "Lee (Sysop";
  testing::TestUser backslash = ann;
  // Backslash and closing parentheses both have a meaning inside a comment, and the 8-bit letter
  // in the last name calls for encoding besides, so one name tests both treatments together.
  backslash.firstName = "a\\b)";
  backslash.lastName = "(c)) \xC9mile";
  testing::TestUser zoe = ann;
  zoe.handle = "Zo\xEB";
  zoe.flags = {"zebhandle"};
  testing::TestUser john = ann;
  john.netId = "john.smith";

  // Starts from the default posting, so that a case spells out only what it changes.
  auto with = [](std::function<void(Posting&)> change) {
    Posting posting;
    change(posting);
    return posting;
  };
  // Both lines are over the 998 octets a mail line may have, so the cases expect quoted-printable:
  // 2000 ASCII bytes keep us-ascii as their set, 1500 bytes of 0xE9 need windows-1252 as well.
  const std::string longLine(2000, 'x');
  const std::string longEightBit(1500, '\xE9');
  return {
      {"8-bit names, Subject and body",
       joerg,
       {},
       with([](Posting& p) {
         // Byte 0x96 is a dash in Windows-1252 but a control code in ISO 8859-1, so this also
         // checks that the right one of the two sets is named.
         p.subject =
             "Gr\xFC\xDF"
             "e aus K\xF6ln \x96 caf\xE9";
         p.body =
             "Sch\xF6ne Gr\xFC\xDF"
             "e,\nJ\xF6rg\n";
       }),
       {{"From comment",
         "J\xF6rg M\xFC"
         "ller-L\xFC"
         "denscheidt"},
        {"Reply-To comment",
         "J\xF6rg M\xFC"
         "ller-L\xFC"
         "denscheidt"},
        {"From address", "annlee@mybbs.example"},
        {"Subject",
         "Gr\xFC\xDF"
         "e aus K\xF6ln \x96 caf\xE9"},
        {"body",
         "Sch\xF6ne Gr\xFC\xDF"
         "e,\nJ\xF6rg\n\n\n * ZEB Mail\n"},
        {"charset", "windows-1252"},
        {"cte", "8bit"}}},
      {"a name with an unbalanced parenthesis",
       sysop,
       {},
       Posting{},
       {{"From comment", "Ann Lee (Sysop"},
        {"Reply-To comment", "Ann Lee (Sysop"},
        {"Subject", "Greetings"},
        {"charset", "us-ascii"}}},
      {"backslashes, parentheses and 8-bit in one name",
       backslash,
       {},
       Posting{},
       {{"From comment", "a\\b) (c)) \xC9mile"}}},
      {"an 8-bit handle", zoe, {}, Posting{}, {{"From comment", "Zo\xEB"}}},
      {"a NetID with a dot",
       john,
       {},
       Posting{},
       {{"From address", "john.smith@mybbs.example"}, {"From comment", "Ann Lee"}}},
      {"an 8-bit BBS name",
       ann,
       {{"BBSName", "Caf\xE9 B\xE4rchen (Nord)"}},
       Posting{},
       {{"Organization", "Caf\xE9 B\xE4rchen (Nord)"}}},
      {"a long line",
       ann,
       {},
       with([&](Posting& p) { p.body = longLine + "\nshort\n"; }),
       {{"body", longLine + "\nshort\n\n\n * ZEB Mail\n"},
        {"charset", "us-ascii"},
        {"cte", "quoted-printable"}}},
      {"a long 8-bit line",
       ann,
       {},
       with([&](Posting& p) { p.body = longEightBit + " \n"; }),
       {{"body", longEightBit + " \n\n\n * ZEB Mail\n"},
        {"charset", "windows-1252"},
        {"cte", "quoted-printable"}}},
      {"mixed line ends",
       ann,
       {},
       with([](Posting& p) { p.body = "one\r\ntwo\nthree\rfour\r\n"; }),
       {{"body", "one\ntwo\nthree\nfour\n\n\n * ZEB Mail\n"}}},
      {"8-bit display names in To",
       ann,
       {},
       with([](Posting& p) {
         // The trailing comment in parentheses is not part of the expected To value; the quotes
         // stay because of the comma inside the name.
         p.to = "J\xF6rg M\xFCller <jm@example.de>, \"Smith, Zo\xEB\" <z@example.org> (B\xFCro)";
       }),
       {{"To", "J\xF6rg M\xFCller <jm@example.de>, \"Smith, Zo\xEB\" <z@example.org>"}}},
      {"a Subject that looks encoded and a long 8-bit one",
       ann,
       {},
       with([](Posting& p) { p.subject = "=?utf-8?Q?hi?= " + std::string(100, '\xE4'); }),
       {{"Subject", "=?utf-8?Q?hi?= " + std::string(100, '\xE4')}}},
      {"an 8-bit file name and signature",
       ann,
       {},
       with([](Posting& p) {
         // With an attachment the body is read back without the tag line, which moves to the
         // trailer part behind the signature.
         p.attachment = &kCafe;
         p.signature = {
             "Gr\xFC\xDF"
             "e\r\n"};
         p.body =
             "Anbei die \xDC"
             "bersicht.\n";
       }),
       {{"filename", kCafe.name},
        {"attachment", kCafe.bytes},
        {"body",
         "Anbei die \xDC"
         "bersicht.\n"},
        {"charset", "windows-1252"},
        {"cte", "8bit"},
        {"trailer",
         "--\nGr\xFC\xDF"
         "e\n\n\n * ZEB Mail\n"}}},
  };
}

// What read-back cases change is set back to the site's own afterwards.
const std::map<std::string, std::string> kSettingsAfter = {{"BBSName", "My BBS"},
                                                           {"ZEBTagString", "ZEB Mail"}};

// Posts each case as its own caller and has read_posting.py read the
// message as written, the expected values in `valuesCharset`.
void MessageWriterTest::ExpectReadBack(const std::vector<ReadBackCase>& cases,
                                       const char* valuesCharset) {
  // Raised before use, so the first caller is 11, clear of the fixture's own user 7. A caller for
  // each case keeps names and flags from carrying over.
  std::int32_t userId = 10;
  // Holds only while this helper makes the first postings of the site, so a test must not post
  // anything before calling it.
  std::int32_t job = 1;
  for (const ReadBackCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Done before the session starts, so that the session sees the changed settings from its
    // beginning.
    for (const auto& [key, value] : c.settings) site_.SetSetting(key, value);
    testing::TestUser caller = c.caller;
    caller.id = ++userId;
    site_.host().AddUser(caller);
    const std::uint32_t s = site_.Start(caller.id);
    sessions_.push_back(s);
    site_.Send(s, Code(Command::NetId));
    SendPosting(site_, s, c.posting);
    // PostEnd takes the server's own path to the spool, so names, set and job number here come
    // from the host and not from the fixture's fields.
    const std::vector<SentPacket> end = site_.Send(s, Code(Command::PostEnd));
    // A failed ASSERT leaves this function at once: the remaining cases are not run and the
    // settings are not put back.
    ASSERT_EQ(end.size(), 1u);
    ASSERT_EQ(end[0].value(), 1) << site_.host().log().back();

    std::string expected;
    // One line per expected field, escaped so that a value cannot break the line.
    for (const auto& [key, value] : c.reading) expected += key + "\t" + Escaped(value) + "\n";
    const std::string reading = dir_ / ("expected" + std::to_string(job));
    WriteText(reading, expected);
    const std::string message = site_.Path("spool/o/") + std::to_string(job);
    // The script gets the message, the expected values and the set they are written in, and
    // reports any difference through its exit code.
    const testing::CommandResult read = testing::RunCommand(
        "/usr/bin/python3", {Golden("read_posting.py"), message, reading, valuesCharset});
    EXPECT_EQ(read.exitCode, 0) << read.out << read.err << ReadText(message);
    job += 3;
    // at() throws for a setting missing from kSettingsAfter, so a case that changes another
    // setting needs an entry there.
    for (const auto& [key, value] : c.settings) site_.SetSetting(key, kSettingsAfter.at(key));
  }
}

TEST_F(MessageWriterTest, EveryFieldReadsBackThroughPythonsEmailPackage) {
  // Python's name for Windows-1252, the set in which the expected values of these cases are
  // written.
  ExpectReadBack(ReadBackCases(), "cp1252");
}

// ---- Postings in UTF-8, and host texts in UTF-8 -------------------------------------

constexpr std::uint16_t kUtf8 = 2;  // PostBegin's value for a UTF-8 posting

// The name needs UTF-8, while the content mixes UTF-8 text with bytes that are not valid in it;
// the content must come back untouched.
const Attachment kReport{"отчёт 2024.txt", "Отчёт\nbytes \x01\xFF\n"};
const Attachment kCjkFile{"報告書.pdf", "%PDF-1.4\n"};
const Attachment kEmojiFile{"🎉 party.txt", "🎉\n"};

std::string Times(std::string_view text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// Values read back in UTF-8.
std::vector<ReadBackCase> Utf8ReadBackCases() {
  const testing::TestUser ann{.firstName = "Ann", .lastName = "Lee", .netId = "annlee"};
  // Names as bbsd stores what the sysop typed: UTF-8.
  testing::TestUser greek = ann;
  // Greek letters do not fit Windows-1252, so the encoded name has to be UTF-8 although the
  // posting itself is plain ASCII and stays us-ascii.
  greek.firstName = "Γιώργος";
  greek.lastName = "Παπαδόπουλος";
  testing::TestUser joerg = ann;
  // These letters exist in Windows-1252 too, so this covers host names that are stored in UTF-8
  // but can be sent in the older set.
  joerg.firstName = "Jörg";
  joerg.lastName = "Müller";
  testing::TestUser taro = ann;
  taro.handle = "太郎";
  taro.flags = {"zebhandle"};

  // Like the helper of the cases above, but the posting announces UTF-8 in its PostBegin.
  auto utf8 = [](std::function<void(Posting&)> change) {
    Posting posting;
    posting.charset = kUtf8;
    change(posting);
    return posting;
  };
  // 600 characters but 1200 bytes: the limit of 998 counts octets, so the line needs
  // quoted-printable although it has fewer characters than that.
  const std::string longLine = Times("я", 600);  // 1200 bytes
  // In the case of the cut Subject, 100 times "é" is 200 bytes and 127 are kept. 63 characters
  // fill 126 of them and the next would end at 128, so 63 come back and no half character.
  return {
      {"UTF-8 names from the host",
       greek,
       {},
       Posting{},
       {{"From comment", "Γιώργος Παπαδόπουλος"},
        {"Reply-To comment", "Γιώργος Παπαδόπουλος"},
        {"charset", "us-ascii"}}},
      {"a UTF-8 name that fits Windows-1252",
       joerg,
       {},
       Posting{},
       {{"From comment", "Jörg Müller"}}},
      {"a UTF-8 handle", taro, {}, Posting{}, {{"From comment", "太郎"}}},
      {"Greek To, Subject and body",
       ann,
       {},
       utf8([](Posting& p) {
         p.to = "Γιώργος Παπαδόπουλος <gp@example.gr>";
         p.subject = "Καλημέρα από τη Θεσσαλονίκη";
         p.body = "Γεια σου,\r\nτα λέμε αύριο.\r\n";
       }),
       {{"To", "Γιώργος Παπαδόπουλος <gp@example.gr>"},
        {"Subject", "Καλημέρα από τη Θεσσαλονίκη"},
        {"body", "Γεια σου,\nτα λέμε αύριο.\n\n\n * ZEB Mail\n"},
        {"charset", "utf-8"},
        {"cte", "8bit"}}},
      {"Cyrillic with a signature and an attachment",
       ann,
       {},
       utf8([](Posting& p) {
         // As in the Windows-1252 cases, the quoted name keeps its quotes and the comment after
         // the address is not expected back.
         p.to = "\"Иванов, Пётр\" <p@example.ru> (Работа)";
         p.subject = "Отчёт за март";
         p.signature = {"С уважением,\r\n", "Анна\r\n"};
         p.body = "Отчёт во вложении.\r\n";
         p.attachment = &kReport;
       }),
       {{"To", "\"Иванов, Пётр\" <p@example.ru>"},
        {"Subject", "Отчёт за март"},
        {"body", "Отчёт во вложении.\n"},
        {"charset", "utf-8"},
        {"cte", "8bit"},
        {"filename", kReport.name},
        {"attachment", kReport.bytes},
        {"trailer", "--\nС уважением,\nАнна\n\n\n * ZEB Mail\n"}}},
      {"Chinese and Japanese",
       ann,
       {},
       utf8([](Posting& p) {
         p.to = "山田太郎 <taro@example.jp>, 王小明 <wang@example.cn>";
         p.subject = "东京からのお知らせ";
         p.body = "こんにちは、世界。\r\n你好！\r\n";
         p.signature = {"山田\r\n"};
         p.attachment = &kCjkFile;
       }),
       {{"To", "山田太郎 <taro@example.jp>, 王小明 <wang@example.cn>"},
        {"Subject", "东京からのお知らせ"},
        {"body", "こんにちは、世界。\n你好！\n"},
        {"filename", kCjkFile.name},
        {"trailer", "--\n山田\n\n\n * ZEB Mail\n"}}},
      {"emoji",
       ann,
       {},
       utf8([](Posting& p) {
         p.to = "Zoë 🙂 <zoe@example.org>";
         p.subject = "Party 🎉🎂 tonight";
         p.body = "See you there 😀\r\n";
         p.signature = {"🙂 Ann\r\n"};
         p.attachment = &kEmojiFile;
       }),
       {{"To", "Zoë 🙂 <zoe@example.org>"},
        {"Subject", "Party 🎉🎂 tonight"},
        {"body", "See you there 😀\n"},
        {"filename", kEmojiFile.name},
        {"attachment", kEmojiFile.bytes},
        {"trailer", "--\n🙂 Ann\n\n\n * ZEB Mail\n"}}},
      {"a long UTF-8 Subject, folded",
       ann,
       {},
       utf8([](Posting& p) {
         p.subject = "Очень длинная тема письма, которая не влезает в строку";
       }),
       {{"Subject", "Очень длинная тема письма, которая не влезает в строку"}}},
      {"a long UTF-8 line",
       ann,
       {},
       utf8([&](Posting& p) { p.body = longLine + "\r\n"; }),
       {{"body", longLine + "\n\n\n * ZEB Mail\n"},
        {"charset", "utf-8"},
        {"cte", "quoted-printable"}}},
      // The body goes in pieces of 200 bytes; the 200th byte is inside an "α".
      {"body pieces that split a character",
       ann,
       {},
       utf8([](Posting& p) { p.body = "x" + Times("α", 150) + "\n"; }),
       {{"body", "x" + Times("α", 150) + "\n\n\n * ZEB Mail\n"}}},
      {"a Subject over 127 bytes, cut on a character",
       ann,
       {},
       utf8([](Posting& p) { p.subject = Times("é", 100); }),
       {{"Subject", Times("é", 63)}}},
      {"a Subject that looks encoded",
       ann,
       {},
       utf8([](Posting& p) { p.subject = "=?utf-8?Q?hi?= Привет"; }),
       {{"Subject", "=?utf-8?Q?hi?= Привет"}}},
      {"UTF-8 BBS name and tag beside a Windows-1252 posting",
       ann,
       {{"BBSName", "Ζεύς BBS"}, {"ZEBTagString", "Ζεύς Mail"}},
       [] {
         // Keeps the default set, Windows-1252, while the tag line is Greek. Body and tag share
         // one part, which can name one set, so the caller's bytes must be converted and the part
         // sent as UTF-8.
         Posting p;
         p.body =
             "Gr\xFC\xDF"
             "e\r\n";
         return p;
       }(),
       {{"Organization", "Ζεύς BBS"}, {"body", "Grüße\n\n\n * Ζεύς Mail\n"}, {"charset", "utf-8"}}},
      {"a text of a UTF-8 posting that is not UTF-8",
       ann,
       {},
       utf8([](Posting& p) { p.subject = "caf\xE9"; }),
       {{"Subject", "café"}}},
      {"a PostBegin value other than 2",
       ann,
       {},
       [] {
         Posting p;
         // A value that names no known set is read as Windows-1252, so byte 0xE9 comes back as
         // "é".
         p.charset = 7;
         p.body = "caf\xE9\r\n";
         return p;
       }(),
       {{"body", "café\n\n\n * ZEB Mail\n"}, {"charset", "windows-1252"}}},
  };
}

TEST_F(MessageWriterTest, PostingsInEveryScriptReadBackThroughPythonsEmailPackage) {
  ExpectReadBack(Utf8ReadBackCases(), "utf-8");
}

// The header's lines of a field, its folded lines included.
std::vector<std::string> FieldLines(const std::string& message, const std::string& name) {
  std::vector<std::string> lines;
  // The LF in front ties the name to the start of a line, so "From" cannot match inside another
  // field. The envelope line is passed over because it opens the message and has no colon. A
  // missing field gives an empty list.
  std::size_t at = message.find("\n" + name + ": ");
  // at is the LF before the line in question: the first round takes the field's own line, later
  // ones go on while the next line starts with a blank.
  while (at != std::string::npos && (lines.empty() || message[at + 1] == ' ')) {
    const std::size_t end = message.find('\n', at + 1);
    lines.push_back(message.substr(at + 1, end - at - 1));
    at = end;
  }
  return lines;
}

TEST_F(MessageWriterTest, ALongUtf8SubjectIsFoldedIntoShortLinesOfWholeWords) {
  const std::uint32_t s = StartCaller();
  Posting posting;
  posting.charset = kUtf8;
  posting.subject = Times("Ωραία ", 12);  // 132 bytes: cut to 127 on a character
  SendPosting(site_, s, posting);
  const std::vector<std::string> lines = FieldLines(Write(s, kSunday1997), "Subject");
  // 127 bytes take 172 characters in base64, more than two lines of 76 can hold, so fewer than
  // three lines would mean the Subject was not folded.
  ASSERT_GE(lines.size(), 3u);
  for (const std::string& line : lines) {
    // 76 is the limit for a line holding encoded words. The next check wants such a word on each
    // line, so a word must not run across a fold.
    EXPECT_LE(line.size(), 76u) << line;
    EXPECT_NE(line.find("=?utf-8?B?"), std::string::npos) << "Greek goes in base64: " << line;
  }
}

// Fixes the exact bytes of a message with a Cyrillic name, signature and file name in one golden
// file, where the read-back tests would accept any form that decodes to the same values.
TEST_F(MessageWriterTest, AUtf8PostingGoesOutInItsForm) {
  const std::uint32_t s = StartCaller();
  Posting posting = Posting{};
  posting.charset = kUtf8;
  posting.to = "\"Иванов, Пётр\" <p@example.ru> (Работа)";
  posting.subject = "Отчёт: café";
  posting.signature = {"С уважением,\r\n", "Анна\r\n"};
  posting.body = "Отчёт во вложении.\r\n";
  posting.attachment = &kReport;
  SendPosting(site_, s, posting);
  ExpectGolden("message_utf8.eml", Write(s, kSunday1997));
}

// A site whose names fit Windows-1252 sends what it always sent, whether
// the host stores them in UTF-8 (bbsd) or in Windows-1252.
TEST_F(MessageWriterTest, HostTextsThatFitWindows1252GoOutAsTheyAlwaysDid) {
  std::vector<std::string> messages;
  for (const CallerNames& names :
       {CallerNames{.firstName = "J\xF6rg", .lastName = "M\xFCller", .handle = "j"},
        CallerNames{.firstName = "Jörg", .lastName = "Müller", .handle = "j"}}) {
    // Only the names given to the writer change; the site's caller stays the same, so the two
    // messages may differ only through how the names are stored.
    names_ = names;
    const std::uint32_t s = StartCaller();
    SendPosting(site_, s, Posting{});
    messages.push_back(Write(s, kSunday1997));
  }
  // Equal byte for byte: the UTF-8 names must be brought back to Windows-1252 before they are
  // encoded. The next check pins the form, in which the blank is written as an underscore.
  EXPECT_EQ(messages[0], messages[1]);
  EXPECT_NE(messages[0].find("(=?windows-1252?Q?J=F6rg_M=FCller?=)"), std::string::npos)
      << messages[0];
}

TEST_F(MessageWriterTest, EachPostBeginNamesTheSetOfItsOwnPosting) {
  const std::uint32_t s = StartCaller();
  Posting greek;
  greek.charset = kUtf8;
  greek.subject = "Γεια";
  greek.signature = {"Άννα\r\n"};  // sent before PostBegin: in the posting's set
  greek.body = "Γεια σου\r\n";
  SendPosting(site_, s, greek);
  ASSERT_EQ(site_.Send(s, Code(Command::PostEnd)).at(0).value(), 1);
  // Left at the default set, so the second PostBegin has to replace the UTF-8 of the first
  // posting; otherwise byte 0xE9 would be labelled wrongly.
  Posting latin;
  latin.subject = "Caf\xE9";
  latin.body = "Caf\xE9\r\n";
  SendPosting(site_, s, latin);
  ASSERT_EQ(site_.Send(s, Code(Command::PostEnd)).at(0).value(), 1);

  const std::string first = Spooled(1);
  EXPECT_NE(first.find("Content-Type: text/plain; charset=utf-8\n"), std::string::npos) << first;
  // The signature appears as plain UTF-8 bytes, which also shows that the short text was sent as
  // 8bit and not as quoted-printable.
  EXPECT_NE(first.find("\n--\nΆννα\n"), std::string::npos) << first;
  const std::string second = Spooled(4);
  EXPECT_NE(second.find("Content-Type: text/plain; charset=windows-1252\n"), std::string::npos)
      << second;
  EXPECT_NE(second.find("Subject: =?windows-1252?Q?Caf=E9?=\n"), std::string::npos) << second;
}

TEST_F(MessageWriterTest, TwoPostingsInOneSecondHaveTheirOwnMessageIds) {
  const std::uint32_t s = StartCaller();
  std::vector<std::string> ids;
  // The numbers the two postings are expected to get. The test need not control the clock: the
  // endings checked below differ by job number whether or not the second has changed in between.
  for (const std::int32_t job : {1, 4}) {
    SendPosting(site_, s, Posting{});
    ASSERT_EQ(site_.Send(s, Code(Command::PostEnd)).at(0).value(), 1);
    const std::string message = Spooled(job);
    const std::size_t at = message.find("\nMessage-ID: <");
    ASSERT_NE(at, std::string::npos);
    // The searched text is 14 characters long with its leading LF, so the id starts at at + 14.
    // Subtracting 13 and not 14 keeps the closing bracket, which the endings below include.
    ids.push_back(message.substr(at + 14, message.find('>', at) - at - 13));
  }
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_TRUE(ids[0].ends_with(".00001@mybbs.example>")) << ids[0];
  EXPECT_TRUE(ids[1].ends_with(".00004@mybbs.example>")) << "told apart by the job, whatever "
                                                            "the second: "
                                                         << ids[1];
}

}  // namespace
}  // namespace zeb::server
