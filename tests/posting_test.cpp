// Posting mail end to end: both real modules linked through the test hosts,
// the composer driven on the headless window layer as a caller drives it
// (typing, choosing a file, pressing post), the server answering. What the
// terminal sends is checked packet by packet, byte for byte; what the server
// wrote into the spool is read back by real MIME parsers (Python's email
// package and maildrop's reformime) as separate processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "proto/commands.h"
#include "terminal/ui/command_ids.h"
#include "tests/support/child_process.h"
#include "tests/support/linked_site.h"

namespace zeb {
namespace {

using proto::Code;
using proto::Command;
using testing::LinkedSite;
using ui::Window;

using namespace terminal::commands;
using namespace terminal::controls;

constexpr int kConfirmText = 201;  // dialog 5's text

// The text part of a posting with an attachment opens with this line as a PostText packet, and the
// attachment with the same line as an AttachText packet. It goes out as a packet of its own, so
// the tests compare it whole, its CRLFs included.
constexpr char kBoundary[] = "\r\n--ZEB0123456789\r\n";
constexpr char kTextPart[] = "Content-Type: text/plain; charset=us-ascii\r\n\r\n";
// The second CRLF is the empty line that ends the part's headers, which is why this text travels
// as AttachHeaderEnd: the base64 lines follow straight after it.
constexpr char kBase64Header[] = "Content-Transfer-Encoding: base64\r\n\r\n";

// One packet the terminal sent, taken apart.
struct Packet {
  // Together with the value and the text this is the whole content of a packet. Marker and
  // terminator are left out here because Decode has already compared them byte for byte.
  std::uint16_t code = 0;
  std::uint16_t value = 0;
  std::string text;
  // Compares all three fields, so an EXPECT_EQ on two vectors of packets checks order, codes,
  // values and texts at once.
  bool operator==(const Packet&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it when a comparison fails. It shows
// at most 60 characters of the text and writes LF and CR as escapes, so that a posting of hundreds
// of packets stays readable, one line each.
void PrintTo(const Packet& p, std::ostream* os) {
  *os << p.code << "/" << p.value << "/\"";
  for (const char c : p.text.substr(0, 60)) {
    if (c == '\n')
      *os << "\\n";
    else if (c == '\r')
      *os << "\\r";
    else
      *os << c;
  }
  *os << (p.text.size() > 60 ? "...\"" : "\"");
}

// A text packet whose value is its text's length.
Packet Text(Command code, std::string text) {
  // Taken before the text is moved into the packet, since a moved-from string no longer tells its
  // length. The value has 16 bits, so the helper suits texts of up to 65535 bytes.
  const auto length = static_cast<std::uint16_t>(text.size());
  return {Code(code), length, std::move(text)};
}
// For packets whose value is not their text's length: PostTo carries 0 beside its address, SigLine
// carries 1 beside its line, and PostBegin carries the number that tells the character set apart,
// 1 or 2.
Packet Bare(Command code, std::uint16_t value, std::string text = {}) {
  return {Code(code), value, std::move(text)};
}

// Each packet must be exactly marker, code, value, text and terminator, 6 + n
// bytes, as a terminal sends it.
std::vector<Packet> Decode(const std::vector<testing::TerminalSentPacket>& sent) {
  // Rebuilds each packet from its decoded code, value and text and compares the result with the
  // bytes that were really sent. A byte that the three parts do not account for shows up here,
  // even when the decoded fields look right. The check is an EXPECT, so the packets still come
  // back for the test's own comparison.
  std::vector<Packet> packets;
  for (const auto& p : sent) {
    packets.push_back({p.code(), p.value(), p.text()});
    EXPECT_EQ(p.bytes, testing::TerminalPacket(p.code(), p.value(), p.text()))
        << "packet " << p.code() << " is not a plain text packet";
  }
  return packets;
}

// Keeps the packets of one command in the order they were sent, so pieces of a body can be joined
// or counted from the result.
std::vector<Packet> Only(const std::vector<Packet>& packets, Command code) {
  std::vector<Packet> chosen;
  std::copy_if(packets.begin(), packets.end(), std::back_inserter(chosen),
               [&](const Packet& p) { return p.code == Code(code); });
  return chosen;
}

// Puts a text that was sent in pieces together again. No separator goes in between, because the
// pieces are cut by size and not at line ends.
std::string Joined(const std::vector<Packet>& packets) {
  std::string text;
  for (const Packet& p : packets) text += p.text;
  return text;
}

std::string Repeat(char c, std::size_t n) {
  return std::string(n, c);
}

// "w0001 w0002 ..." up to `count` words of five letters.
std::string Words(int first, int count) {
  // Each word is "w" and four digits, so lengths can be reckoned: n words take 6n - 1 characters,
  // as in Words(1, 12) with 12 * 5 letters and 11 blanks, 71 in all. That holds for numbers up to
  // 9999.
  std::string text;
  for (int i = first; i < first + count; ++i) {
    char word[8];
    std::snprintf(word, sizeof word, "w%04d", i);
    // The blank goes before each word but the first, so the text neither starts nor ends with one
    // and a line built from it has no stray blank before its LF.
    text += (text.empty() ? "" : " ") + std::string(word);
  }
  return text;
}

// Fills the bytes from their index. The parameter is a plain function pointer, so a lambda passed
// here must capture nothing.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t (*at)(std::size_t)) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = at(i);
  return bytes;
}

// Built from the iterators, so zero bytes inside an attachment are kept and the comparison covers
// the whole file instead of stopping at the first NUL.
std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// Runs the parts of a message through Python's email package: one line per
// leaf part ("content-type filename"), its decoded payload in partN.
constexpr char kPythonParts[] = R"(
import email, email.policy, pathlib, sys
message = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.compat32)
out = pathlib.Path(sys.argv[2])
leaves = [part for part in message.walk() if not part.is_multipart()]
for n, part in enumerate(leaves):
    (out / f'part{n}').write_bytes(part.get_payload(decode=True) or b'')
    print(part.get_content_type(), part.get_filename() or '-')
print('defects', len(message.defects))
)";

// Each test writes its settings and files first, then calls Open, then composes and posts. The
// settings come first because the session and the composer take them up when they start. Post is
// for mail the server takes, RefusalShown for mail it turns down, and PressPost for anything the
// terminal itself may hold back.
class PostingTest : public ::testing::Test {
 protected:
  // The variable's value comes from site_, so site_ has to be declared before moduleDir_: members
  // are initialised in the order of their declaration.
  PostingTest() : moduleDir_("ZEB_MODULE_DIR", site_.ModuleDir()) {
    site_.server().WriteRegister(100);
  }
  // A dialog or box that no test step had announced fails the test here, whatever else it checked,
  // and the transcript shows what came up.
  void TearDown() override {
    EXPECT_TRUE(site_.ui().Unexpected().empty()) << site_.ui().TranscriptText();
  }

  // The opening exchange and the mail list, from which the composer opens.
  void Open() {
    site_.Open();
    ASSERT_TRUE(site_.ui().PressButton(site_.OptionWindow(), kOpenFolder));
    site_.Run();
    // The opening exchange has left packets and server codes behind. Both records are emptied
    // here, so that a test which reads them later sees its own posting alone.
    site_.terminal().TakePackets();
    site_.TakeServerCodes();
  }

  // Gives 0 when no composer is open, which the tests use to check that the window has closed or,
  // by comparing handles, that the same one has stayed.
  Window Composer() { return site_.ui().FindWindow("MailCompose"); }
  Window OpenComposer() {
    EXPECT_TRUE(site_.ui().PressButton(site_.MailListWindow(), kCompose));
    return Composer();
  }
  // Opens a fresh composer and types into its three fields, but does not post. A test can still
  // attach a file or look at the window before it presses post.
  Window Compose(std::string_view to, std::string_view subject, std::string_view body) {
    const Window composer = OpenComposer();
    EXPECT_TRUE(site_.ui().Type(composer, kTo, to));
    EXPECT_TRUE(site_.ui().Type(composer, kSubject, subject));
    EXPECT_TRUE(site_.ui().Type(composer, kBody, body));
    return composer;
  }
  void Attach(Window composer, const std::string& path) {
    // The answer must be waiting before the menu item is chosen, because the file chooser comes up
    // while that command runs.
    site_.ui().QueueFileAnswer(path);
    EXPECT_TRUE(site_.ui().ChoosePopupItem(composer, {200, 20}, kAttach));
  }
  // Returns the full path, which is what the chooser hands over. The message carries only the
  // file's own name, as the attachment test shows.
  std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = files_ / name;
    testing::WriteBytes(path, bytes);
    return path;
  }

  // Presses post and runs both sides; what the terminal sent.
  std::vector<Packet> PressPost(Window composer) {
    // Both records are emptied before the press, so the packets returned belong to this press
    // alone. The server's codes are not read here; they stay for a test that wants to compare them
    // with TakeServerCodes afterwards.
    site_.terminal().TakePackets();
    site_.TakeServerCodes();
    EXPECT_TRUE(site_.ui().PressButton(composer, kPost));
    site_.Run();
    return Decode(site_.terminal().TakePackets());
  }
  // Answers the confirmation dialog the server's outcome brings; `shown`
  // gets its text.
  void ExpectConfirmation(std::string* shown) {
    *shown = "<no confirmation>";
    // The handler runs later, while the two sides exchange packets, and writes through the
    // pointer, so the caller's string has to live until then. If the dialog never comes, the
    // placeholder set above stays and the comparison in the caller fails with it.
    site_.ui().ExpectDialog(5, [shown](ui::RunningDialog& d) {
      *shown = d.Text(kConfirmText);
      d.Press(1);
    });
  }
  // The same for a posting the server takes: the confirmation follows.
  std::vector<Packet> Post(Window composer) {
    // The order matters: the dialog's answer is announced before the press, since the confirmation
    // comes up inside PressPost. Without the announcement it would count as unexpected.
    std::string shown;
    ExpectConfirmation(&shown);
    std::vector<Packet> packets = PressPost(composer);
    EXPECT_EQ(shown, "Your mail has been sent!");
    EXPECT_EQ(Composer(), 0u) << "the composer closes once the mail is out";
    return packets;
  }

  // Posts what the server refuses; the message box the caller reads.
  std::string RefusalShown(Window composer) {
    // Packets that went out and a composer that has closed tell a refusal by the server from one
    // by the terminal, which sends nothing and keeps the window open.
    const std::vector<Packet> sent = PressPost(composer);
    EXPECT_FALSE(sent.empty());
    EXPECT_EQ(Composer(), 0u);
    // The list of boxes grows through the whole test, so this helper fits the first box of a test
    // only. With none or several it returns the transcript in angle brackets, which matches no
    // sentence and shows in the failure what really happened.
    if (site_.ui().MessageBoxes().size() != 1) return "<" + site_.ui().TranscriptText() + ">";
    EXPECT_EQ(site_.ui().MessageBoxes()[0].caption, "ZEB Mail");
    return site_.ui().MessageBoxes()[0].text;
  }

  // The newest message in the spool: the data file of the last job.
  std::string LastSpooledMessage() {
    // The directory holds more than messages: the file with a job's execute lines lies beside its
    // data file under the next number. The data file is known by its opening "From ", and the
    // highest number among those is the newest.
    std::string newest;
    int highest = -1;
    for (const auto& entry : std::filesystem::directory_iterator(site_.server().Path("spool/o"))) {
      const std::string text = testing::ReadText(entry.path().string());
      const std::string name = entry.path().filename().string();
      // The text is checked first, so std::stoi only meets the names of data files. Comparing as
      // numbers matters once the digits grow: as text, "10" would sort before "9". An empty path
      // comes back when no message is there.
      if (text.rfind("From ", 0) == 0 && std::stoi(name) > highest) {
        highest = std::stoi(name);
        newest = entry.path().string();
      }
    }
    return newest;
  }

  // The two lists run in step: payloads[n] is the decoded content of the part described by
  // kinds[n], in the order of the message. Multipart containers are not in them.
  struct Parts {
    std::vector<std::string> kinds;     // "text/plain -", "application/octet-stream a.bin"
    std::vector<std::string> payloads;  // decoded
  };
  Parts PythonParts(const std::string& message) {
    // Each call gets a directory of its own, parts-1, parts-2 and so on, so a test that posts
    // several mails cannot read a part left by an earlier one.
    const std::string out = files_ / ("parts-" + std::to_string(++parsed_));
    testing::MakeDirs(out);
    const testing::CommandResult run =
        testing::RunCommand("/usr/bin/python3", {"-c", kPythonParts, message, out});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    Parts parts;
    std::size_t start = 0;
    // Takes the output line by line and stops at the last LF. The script ends each line with one,
    // so nothing is left over.
    for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = run.out.substr(start, end - start);
      // The script's last line counts the defects the parser found in the message. It is checked
      // and skipped, since it describes no part.
      if (line.rfind("defects ", 0) == 0) {
        EXPECT_EQ(line, "defects 0");
        continue;
      }
      // The payload must be read before the kind is added: until then kinds.size() is this part's
      // own number. For the first part it is 0 and the file is part0; the other way round it would
      // ask for part1.
      parts.payloads.push_back(
          testing::ReadText(out + "/part" + std::to_string(parts.kinds.size())));
      parts.kinds.push_back(line);
    }
    return parts;
  }

  // Stays ahead of moduleDir_, whose value is taken from it during construction.
  LinkedSite site_;
  testing::ScopedEnv moduleDir_;  // zebaddrs.txt is looked up beside the module
  testing::TempDir files_;        // the caller's own files
  // Numbers the output directories of PythonParts; it is raised before use, so the first is 1.
  int parsed_ = 0;
};

// ---- The packets of a posting ---------------------------------------------------------

TEST_F(PostingTest, AMailGoesOutAsTheServerTakesItAndTheCallerIsTold) {
  Open();
  const Window composer = Compose("carl@example.net", "Greetings", "Hello Carl,\nsee you.");
  // The body shows both things the terminal does to typed text: a typed line break goes out as a
  // blank and LF, and the end of the text gets an LF of its own. The 20 characters typed thus
  // become 22, which is also the packet's value.
  EXPECT_EQ(Post(composer),
            (std::vector<Packet>{
                Bare(Command::PostBegin, 1), Bare(Command::PostTo, 0, "carl@example.net"),
                Text(Command::PostSubject, "Greetings"),
                Text(Command::PostText, "Hello Carl, \nsee you.\n"), Bare(Command::PostEnd, 0)}));
  // Without an attachment the server answers once, at the end of the posting; there is no
  // AttachNext to wait for in between.
  EXPECT_EQ(site_.TakeServerCodes(), std::vector<std::uint16_t>{Code(Command::PostEnd)});
  const std::vector<std::string>& status = site_.terminal().status();
  ASSERT_GE(status.size(), 2u);
  // The posting sets its caption first and the outcome puts the old one back, so these are the
  // last two entries, whatever the opening wrote before them.
  EXPECT_EQ(status[status.size() - 2], "May take a while...");
  EXPECT_EQ(status.back(), "") << "the outcome restores the caption saved at the start";
  const std::string message = testing::ReadText(LastSpooledMessage());
  EXPECT_NE(message.find("To: carl@example.net\nSubject: Greetings\n"), std::string::npos)
      << message;
}

// Typed in UTF-8, a mail whose every character has a place in the Windows
// set goes out in that set, with the very bytes the terminal always sent,
// and is labelled windows-1252.
TEST_F(PostingTest, AMailThatFitsTheWindowsSetGoesOutAsItAlwaysDid) {
  Open();
  // The literals are split after some escapes because a hex escape takes all hex digits that
  // follow: without the split, the "5" after \xAC and the "e" after \x9F would be read as part of
  // the escape.
  const Window composer = Compose("Zo\xC3\xAB <zoe@example.fr>", "Caf\xC3\xA9 \xE2\x82\xAC" "5",
                                  "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x93 J\xC3\xB6rg");
  // The values count the bytes sent, not those typed: the subject is typed in 10 bytes of UTF-8
  // and leaves as 7, one for each character. PostBegin carries 1 here, as for plain ASCII, and 2
  // only when a text does not fit the set.
  EXPECT_EQ(Post(composer),
            (std::vector<Packet>{Bare(Command::PostBegin, 1),
                                 Bare(Command::PostTo, 0, "Zo\xEB <zoe@example.fr>"),
                                 Text(Command::PostSubject, "Caf\xE9 \x80" "5"),
                                 Text(Command::PostText, "Gr\xFC\xDF" "e \x96 J\xF6rg\n"),
                                 Bare(Command::PostEnd, 0)}));
  const std::string message = testing::ReadText(LastSpooledMessage());
  EXPECT_NE(message.find("charset=windows-1252"), std::string::npos) << message;
}

TEST_F(PostingTest, TheBodyGoesOutWrappedInPiecesOfAtMost200Characters) {
  // The typed text, what must arrive once all pieces are joined, and, for some cases, the piece
  // sizes. An empty list of sizes means that the case is about wrapping; the general rule for
  // pieces is checked for it all the same.
  struct Case {
    const char* what;
    std::string typed;
    std::string sent;
    std::vector<std::size_t> pieces;  // the sizes, when the case is about them
  };
  // 100 words and 99 blanks make 599 characters. Wrapping turns blanks into LFs one for one and
  // adds one LF at the end, which gives 600, exactly three full pieces.
  const std::string hundred = Words(1, 100);
  std::string wrapped;  // 8 lines of 12 words (71 characters) and one of 4
  for (int line = 0; line < 8; ++line) wrapped += Words(1 + 12 * line, 12) + "\n";
  wrapped += Words(97, 4) + "\n";
  const std::string longWord = Repeat('x', 90);
  // The limit shows in the pair of two-word lines: 35 + 1 + 36 is 72 and stays, 35 + 1 + 37 is 73
  // and breaks. The LF of a break takes the place of the blank, while a line break the caller
  // typed keeps a blank before it. A line that begins with ">" is not broken, but the lines after
  // it are.
  const Case cases[] = {
      {"an empty body is its one LF", "", "\n", {1}},
      {"198 characters and the LF", Repeat('a', 198), Repeat('a', 198) + "\n", {199, 0}},
      {"199 characters and the LF", Repeat('a', 199), Repeat('a', 199) + "\n", {200, 0}},
      {"100 five-letter words", hundred, wrapped, {200, 200, 200, 0}},
      {"a line of 72 stays",
       Repeat('a', 35) + " " + Repeat('b', 36),
       Repeat('a', 35) + " " + Repeat('b', 36) + "\n",
       {}},
      {"a line of 73 breaks",
       Repeat('a', 35) + " " + Repeat('b', 37),
       Repeat('a', 35) + "\n" + Repeat('b', 37) + "\n",
       {}},
      {"a quoted line stays whole", "> " + hundred, "> " + hundred + "\n", {}},
      {"a first line quoted stays whole",
       ">" + hundred + "\n" + hundred,
       ">" + hundred + " \n" + wrapped,
       {}},
      {"a word of 90 keeps its line", "ab " + longWord + " cd", "ab\n" + longWord + "\ncd\n", {}},
      {"typed lines end in a blank", "ab\ncd", "ab \ncd\n", {7}},
      // Found by the terminal's fuzz target: a NUL in a field went out
      // inside a packet, whose length then said more than its text.
      {"a NUL ends the text, as it ends a window's", std::string("ab\0cd", 5), "ab\n", {3}},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case posts a mail of its own through a new composer, so the pieces counted here come
    // from one body.
    const std::vector<Packet> body =
        Only(Post(Compose("carl@example.net", "Wrap", c.typed)), Command::PostText);
    EXPECT_EQ(Joined(body), c.sent);
    // The last packet is always shorter than 200, so a body that fills its pieces is followed by
    // an empty one. The LF alone gives 2 / 200 + 1 = 1 packet; 199 bytes give 200 / 200 + 1 = 2,
    // of 199 and 0; 600 bytes give 601 / 200 + 1 = 4.
    EXPECT_EQ(body.size(), (c.sent.size() + 1) / 200 + 1);
    for (std::size_t k = 0; k < body.size(); ++k) {
      // The start is held to the text's length because substr throws when it lies beyond the end.
      // For 199 bytes the second piece would start at 200; held to 199, it is the empty text
      // expected.
      EXPECT_EQ(body[k].text, c.sent.substr(std::min(c.sent.size(), 200 * k), 200)) << k;
      if (!c.pieces.empty() && k < c.pieces.size()) {
        EXPECT_EQ(body[k].text.size(), c.pieces[k]);
      }
    }
  }
}

TEST_F(PostingTest, SubjectIsCutAt127CharactersAndALongerToIsRefused) {
  Open();
  // 18 characters before the filling, 108 in it and the closing parenthesis: 127, the longest To
  // field that still goes out, and it must go out unchanged.
  const std::string to = "carl@example.net (" + Repeat('C', 108) + ")";
  ASSERT_EQ(to.size(), 127u);
  // The two fields are treated differently: a subject of 200 characters loses its end without a
  // word, since a shorter subject still reaches the right person, while the To field is never cut.
  const std::vector<Packet> sent = Post(Compose(to, Repeat('s', 200), "Hi"));
  EXPECT_EQ(Only(sent, Command::PostTo), std::vector<Packet>{Bare(Command::PostTo, 0, to)});
  EXPECT_EQ(Only(sent, Command::PostSubject),
            std::vector<Packet>{Text(Command::PostSubject, Repeat('s', 127))});

  // A list cut at 127 characters could end in someone else's address.
  const Window composer = Compose(Repeat('a', 100) + "@example.net, carl@example.net", "Hi", "");
  // The field holds 100 + 12 + 2 + 16 = 130 characters. Cut at 127 it would end in
  // "carl@example.", another address than the one typed, so nothing may be sent at all.
  EXPECT_TRUE(PressPost(composer).empty());
  ASSERT_EQ(site_.ui().MessageBoxes().size(), 1u);
  EXPECT_EQ(site_.ui().MessageBoxes()[0].text,
            "The To field holds 130 characters, and at most 127 can be sent. Please send this "
            "mail to fewer addresses at a time.");
}

TEST_F(PostingTest, TheSignatureGoesFirstLineByLineWhenItIsOn) {
  // Two files work together: the setting beside the server's profile switches the signature on,
  // and the caller's own file in the module directory holds its text. Both are written before
  // Open.
  testing::WriteText(site_.server().ProfileDir() + "/exzeb.ini", "[ZEB]\r\nSignature=Yes\r\n");
  // A signature packet holds at most 244 characters. This line has 250, so it goes out as 244 and
  // then the 6 left with their LF.
  const std::string longLine = Repeat('=', 250);
  testing::WriteText(site_.ModuleDir() + "zeb00042.sig",
                     "Ann Lee\r\n" + longLine + "\r\nHarbour Lights BBS");
  Open();
  const std::vector<Packet> sent = Post(Compose("carl@example.net", "Signed", "Hi"));
  ASSERT_GE(sent.size(), 6u);
  // Line ends change from CRLF to LF on the way, and the last line, which has none in the file,
  // goes out without one. Comparing all six together also proves that SigBegin and SigEnd enclose
  // the lines with nothing in between.
  EXPECT_EQ(std::vector<Packet>(sent.begin(), sent.begin() + 6),
            (std::vector<Packet>{Bare(Command::SigBegin, 1), Bare(Command::SigLine, 1, "Ann Lee\n"),
                                 Bare(Command::SigLine, 1, longLine.substr(0, 244)),
                                 Bare(Command::SigLine, 1, longLine.substr(244) + "\n"),
                                 Bare(Command::SigLine, 1, "Harbour Lights BBS"),
                                 Bare(Command::SigEnd, 1)}));
  // The signature is complete before the posting begins, though it stands at the end of the
  // message.
  EXPECT_EQ(sent[6], Bare(Command::PostBegin, 1));
  EXPECT_NE(testing::ReadText(LastSpooledMessage()).find("\n--\nAnn Lee\n"), std::string::npos);
}

// ---- Attachments ---------------------------------------------------------------------

TEST_F(PostingTest, AnAttachmentGoesOutInBase64LinesOneForEachAttachNext) {
  // The bytes of the file and, for the small cases, the lines or line sizes expected. The other
  // cases rest on the reckoning below and on the decoded file.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> lines;  // spelled out where the case is about them
    std::vector<std::size_t> lineSizes;
  };
  // A line carries 165 bytes of the file, which is a multiple of 3 and so makes 220 base64
  // characters without padding, 221 with the LF. The cases stand around that limit: no byte, one
  // byte, one byte more than a full line, and a large file that holds all byte values.
  const Case cases[] = {
      {"empty.bin", {}, {}, {}},
      {"ff.bin", {0xFF}, {"/w==\n"}, {5}},
      {"piece-and-one.bin",
       Bytes(166, [](std::size_t i) { return std::uint8_t(i * 7); }),
       {},
       {221, 5}},
      {"all-bytes.bin", Bytes(100 * 1024, [](std::size_t i) { return std::uint8_t(i); }), {}, {}},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Window composer = Compose("carl@example.net", "A file", "Here it is.");
    // The file keeps the case's name, which has to come back in AttachBegin, in the part's header
    // and in the parsed message.
    Attach(composer, WriteFile(c.name, c.bytes));
    const std::vector<Packet> sent = Post(composer);
    const std::string type =
        std::string("Content-Type: application/octet-stream; name=\"") + c.name + "\"\r\n";
    // With a file attached, the typed text is no longer the whole body: boundary and part header
    // go ahead of it as packets of their own. The attachment then opens with its name, the
    // boundary and its two headers, all before the first line of data.
    const std::vector<Packet> expectedOpening = {
        Bare(Command::PostBegin, 1),          Bare(Command::PostTo, 0, "carl@example.net"),
        Text(Command::PostSubject, "A file"), Text(Command::PostText, kBoundary),
        Text(Command::PostText, kTextPart),   Text(Command::PostText, "Here it is.\n"),
        Text(Command::AttachBegin, c.name),   Text(Command::AttachText, kBoundary),
        Text(Command::AttachText, type),      Text(Command::AttachHeaderEnd, kBase64Header)};
    // Guards the range taken next, which would run past the end of a shorter posting.
    ASSERT_GT(sent.size(), expectedOpening.size());
    EXPECT_EQ(std::vector<Packet>(sent.begin(), sent.begin() + expectedOpening.size()),
              expectedOpening);
    EXPECT_EQ(sent.back(), Bare(Command::PostEnd, 0));

    const std::vector<Packet> lines = Only(sent, Command::AttachData);
    // Rounds up: 0 bytes give 0 lines, 1 gives 1, 165 still give 1, 166 give 2, and 102400 give
    // 621.
    const std::size_t pieces = (c.bytes.size() + 164) / 165;
    ASSERT_EQ(lines.size(), pieces);
    // The ten packets of the opening, the data lines and PostEnd account for the whole posting, so
    // no other kind of packet can hide between them.
    EXPECT_EQ(sent.size(), expectedOpening.size() + pieces + 1) << "nothing else in between";
    for (std::size_t k = 0; k < lines.size(); ++k) {
      EXPECT_EQ(lines[k].value, lines[k].text.size()) << k;
      EXPECT_EQ(lines[k].text.back(), '\n') << k;
      if (k < c.lines.size()) {
        EXPECT_EQ(lines[k].text, c.lines[k]);
      }
      if (k < c.lineSizes.size()) {
        EXPECT_EQ(lines[k].text.size(), c.lineSizes[k]);
      }
      // Full lines up to the last one. A short line in the middle would carry padding inside the
      // base64 text, where a decoder may stop.
      if (k + 1 < lines.size()) {
        EXPECT_EQ(lines[k].text.size(), 221u) << k;
      }
    }
    // The one byte left over makes two base64 characters, padded with "==" to a group of four.
    if (c.bytes.size() == 166) {
      EXPECT_EQ(lines[1].text.substr(2), "==\n");
    }
    // The server asks once more than there are lines: the empty file still gets one AttachNext,
    // and the file of 166 bytes gets three for its two lines. The PostEnd that follows is the
    // outcome.
    std::vector<std::uint16_t> answers(pieces + 1, Code(Command::AttachNext));
    answers.push_back(Code(Command::PostEnd));
    EXPECT_EQ(site_.TakeServerCodes(), answers);

    const Parts parts = PythonParts(LastSpooledMessage());
    // The typed text, the attachment and a closing text part that the server adds, so the
    // attachment is always at index 1.
    ASSERT_EQ(parts.kinds.size(), 3u);
    EXPECT_EQ(parts.kinds[1], std::string("application/octet-stream ") + c.name);
    EXPECT_EQ(parts.payloads[1], AsText(c.bytes)) << "the attachment decodes to the file";
  }
}

TEST_F(PostingTest, ThePostedMessageReadsBackThroughRealMimeParsers) {
  testing::WriteText(site_.server().ProfileDir() + "/exzeb.ini", "[ZEB]\r\nSignature=Yes\r\n");
  testing::WriteText(site_.ModuleDir() + "zeb00042.sig", "Ann Lee\r\nHarbour Lights BBS\r\n");
  Open();
  // 3089 bytes that run down from 255 to 5 and start again. The run of 251 does not fit the lines
  // of 165 bytes, so a line lost, doubled or swapped changes the decoded file.
  const std::vector<std::uint8_t> data =
      Bytes(3 * 1024 + 17, [](std::size_t i) { return std::uint8_t(255 - i % 251); });
  const Window composer = Compose("Carl <carl@example.net>", "The minutes",
                                  "Hello Carl,\nthe minutes are attached.\n\nAnn");
  Attach(composer, WriteFile("minutes.pdf", data));
  Post(composer);
  const std::string message = LastSpooledMessage();

  const Parts parts = PythonParts(message);
  // An ASSERT, because the payloads are read by index right after it.
  ASSERT_EQ(parts.kinds,
            (std::vector<std::string>{"text/plain -", "application/octet-stream minutes.pdf",
                                      "text/plain -"}));
  // The typed line breaks have their blank here too, also the empty line, which arrives as a line
  // with a single blank.
  EXPECT_EQ(parts.payloads[0], "Hello Carl, \nthe minutes are attached. \n \nAnn\n");
  EXPECT_EQ(parts.payloads[1], AsText(data));
  EXPECT_NE(parts.payloads[2].find("--\nAnn Lee\nHarbour Lights BBS\n"), std::string::npos)
      << parts.payloads[2];

  // A second parser reads the same message from its standard input, independently of the first.
  // Section 1.2 is the second part inside the multipart message, the attachment; the next command
  // extracts it by that number.
  const testing::CommandResult info =
      testing::RunCommand("/usr/bin/reformime", {"-i"}, testing::ReadText(message));
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_NE(info.out.find("section: 1.2\ncontent-type: application/octet-stream\n"),
            std::string::npos)
      << info.out;
  const testing::CommandResult part =
      testing::RunCommand("/usr/bin/reformime", {"-e", "-s", "1.2"}, testing::ReadText(message));
  ASSERT_EQ(part.exitCode, 0) << part.err;
  EXPECT_EQ(part.out, AsText(data)) << "reformime decodes the same bytes";
}

TEST_F(PostingTest, CancellingTheChooserDropsTheChosenFile) {
  Open();
  const Window composer = Compose("carl@example.net", "No file after all", "Hi");
  // A file is chosen first, so that the cancelled chooser has something to drop. Without it the
  // test would pass even if a cancel changed nothing.
  Attach(composer, WriteFile("a.bin", {1, 2, 3}));
  site_.ui().QueueFileCancel();
  ASSERT_TRUE(site_.ui().ChoosePopupItem(composer, {200, 20}, kAttach));
  const auto& dialog = site_.ui().FileDialogs().back();
  EXPECT_EQ(dialog.kind, ui::FileDialogKind::Open);
  EXPECT_EQ(dialog.title, "Get File to be attached");
  EXPECT_EQ(dialog.proposed, "");
  EXPECT_EQ(dialog.filterName, "All Files(*.*)");
  EXPECT_EQ(dialog.filterPattern, "*.*");
  // The chooser lets a name through that does not exist. Such a file is noticed when the mail is
  // posted, before any packet goes out.
  EXPECT_EQ(dialog.flags & ui::kFileMustExist, 0u);
  EXPECT_NE(dialog.flags & ui::kFileHideReadOnly, 0u);

  // The posting is the same as one that never had a file: no boundary, no part header and no
  // attach packets.
  const std::vector<Packet> sent = Post(composer);
  EXPECT_EQ(sent, (std::vector<Packet>{
                      Bare(Command::PostBegin, 1), Bare(Command::PostTo, 0, "carl@example.net"),
                      Text(Command::PostSubject, "No file after all"),
                      Text(Command::PostText, "Hi\n"), Bare(Command::PostEnd, 0)}));
}

// ---- Texts in any script ------------------------------------------------------------------

// What Python's email package reads of a posting, one "key: value" line each
// (values with their line breaks as \n): subject, the To display names, each
// text part, the attachment's file name.
constexpr char kPythonReading[] = R"(
import email, email.policy, sys
message = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
def show(key, value):
    sys.stdout.write(key + ': ' + value.replace('\n', '\\n') + '\n')
show('subject', str(message['Subject']))
for address in message['To'].addresses:
    show('to', address.display_name)
for part in message.walk():
    if part.get_content_type() == 'text/plain':
        show('text', part.get_content())
    elif not part.is_multipart():
        show('file', part.get_filename())
show('defects', str(sum(len(p.defects) for p in message.walk())))
)";

// A posting with texts beyond Windows-1252 goes out in UTF-8 (PostBegin 2)
// and reads on the Internet as it was typed.
TEST_F(PostingTest, APostingInAnyScriptReadsBackAsItWasTyped) {
  // The signature takes part as well: it is text of the posting like subject, body, names and file
  // name, and must come back in the same script.
  testing::WriteText(site_.server().ProfileDir() + "/exzeb.ini", "[ZEB]\r\nSignature=Yes\r\n");
  testing::WriteText(site_.ModuleDir() + "zeb00042.sig",
                     "С уважением,\r\nАнна 🙂\r\n");
  Open();
  const Window composer =
      Compose("Γιώργος Παπαδόπουλος <gp@example.gr>, 山田太郎 <taro@example.jp>", "Καλημέρα 東京 🎉",
              "Γεια σου,\nこんにちは、世界。");
  Attach(composer, WriteFile("отчёт 報告 🎉.txt", {'o', 'k', '\n'}));
  const std::vector<Packet> sent = Post(composer);
  ASSERT_FALSE(sent.empty());
  // The 2 announces UTF-8 for all texts of the posting. One packet of this kind means that the
  // choice is made once for the whole mail, not field by field.
  EXPECT_EQ(Only(sent, Command::PostBegin), std::vector<Packet>{Bare(Command::PostBegin, 2)});

  const testing::CommandResult read =
      testing::RunCommand("/usr/bin/python3", {"-c", kPythonReading, LastSpooledMessage()});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  // The attachment stands between the two text parts, as in the message. The doubled backslashes
  // are the script's own way of writing a line break, which keeps each value on one line; the last
  // text holds the signature and then the tag line.
  EXPECT_EQ(read.out,
            "subject: Καλημέρα 東京 🎉\n"
            "to: Γιώργος Παπαδόπουλος\n"
            "to: 山田太郎\n"
            "text: Γεια σου, \\nこんにちは、世界。\\n\n"
            "file: отчёт 報告 🎉.txt\n"
            "text: --\\nС уважением,\\nАнна 🙂\\n\\n\\n * ZEB Mail\\n\n"
            "defects: 0\n")
      << testing::ReadText(LastSpooledMessage());
}

// ---- The caller's names -----------------------------------------------------------------

// The comment after the From address, its encoded words decoded.
constexpr char kPythonFromComment[] = R"(
import email, email.header, email.policy, sys
message = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.compat32)
value = message['From']
comment = value[value.index('(') + 1:value.rindex(')')]
print(str(email.header.make_header(email.header.decode_header(comment))), end='')
)";

// A name in any script, stored in UTF-8 as bbsd stores what the sysop
// typed, reaches the Internet as it was typed.
TEST_F(PostingTest, TheCallersNameInAnyScriptGoesOutAsItWasTyped) {
  const std::string names[][2] = {
      {"Γιώργος", "Παπαδόπουλος"}, {"Пётр", "Иванов"}, {"太郎", "山田"}, {"Jörg", "Müller"}};
  Open();
  // The session stays open while the name changes, so each posting has to carry the name as it is
  // at that moment. Two scripts may not even share a character set from one mail to the next.
  for (const auto& [first, last] : names) {
    SCOPED_TRACE(first);
    testing::TestUser* caller = site_.serverHost().User(42);
    ASSERT_NE(caller, nullptr);
    caller->firstName = first;
    caller->lastName = last;
    Post(Compose("carl@example.net", "Greetings", "Hello Carl"));
    const testing::CommandResult read =
        testing::RunCommand("/usr/bin/python3", {"-c", kPythonFromComment, LastSpooledMessage()});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(read.out, first + " " + last);
  }
}

// ---- The outcome and the refusals ------------------------------------------------------

TEST_F(PostingTest, APostingTheBalanceDoesNotCoverIsRefusedByTheServer) {
  site_.server().SetSetting("NewsCost", "5");  // per 1000 bytes
  Open();
  // 2000 bytes at 5 for each 1000 cost 10, so a balance of 9 is short by one. The headers add to
  // the length, which can only raise the charge.
  site_.serverHost().User(42)->balance = 9;
  const std::string body = Repeat('b', 2000);  // over 2000 bytes: a charge of 10
  const std::vector<Packet> sent = PressPost(Compose("carl@example.net", "Costly", body));
  // The whole posting goes out first, because the charge depends on the finished message; the
  // refusal is the answer to PostEnd. The balance must then be untouched and the status caption
  // restored, as after a success.
  EXPECT_EQ(sent.back(), Bare(Command::PostEnd, 0));
  ASSERT_EQ(site_.ui().MessageBoxes().size(), 1u);
  EXPECT_EQ(site_.ui().MessageBoxes()[0].text, "Not enough balance");
  EXPECT_EQ(site_.ui().MessageBoxes()[0].caption, "ZEB Mail");
  EXPECT_EQ(site_.serverHost().User(42)->balance, 9);
  EXPECT_EQ(site_.terminal().status().back(), "");

  site_.serverHost().User(42)->balance = 100;
  Post(Compose("carl@example.net", "Costly", body));
  const std::size_t length = testing::ReadText(LastSpooledMessage()).size();
  // The product is formed before the division, which then drops the remainder: a message of 2345
  // bytes costs 11725 / 1000 = 11. Dividing first would charge 10.
  EXPECT_EQ(site_.serverHost().User(42)->balance, 100 - static_cast<int>(5 * length / 1000));
}

TEST_F(PostingTest, AServerRefusalTellsTheCallerItsTrueReason) {
  // Set before the session opens. The semicolon is what makes this netId unfit for an address, so
  // the posting itself has nothing wrong with it and the caller must be told about the UserID.
  site_.serverHost().AddUser({.id = 42, .firstName = "Ann", .lastName = "Lee", .netId = "ann;lee"});
  Open();
  EXPECT_EQ(RefusalShown(Compose("carl@example.net", "Hi", "Hello")),
            "Your mail was not sent: your UserID cannot be used in an Internet address. Please "
            "change your UserID, or ask the sysop.");
}

TEST_F(PostingTest, ASpoolThatCannotBeWrittenIsNamedAsTheReason) {
  Open();
  // Removed once the session is open, so the failure meets the posting itself and not the opening.
  std::filesystem::remove_all(site_.server().Path("spool/c"));
  EXPECT_EQ(RefusalShown(Compose("carl@example.net", "Hi", "Hello")),
            "Your mail was not sent: the server could not store it for sending. Please try again "
            "later.");
}

TEST_F(PostingTest, TheToFieldIsCheckedBeforeAnyPacket) {
  // Each pair is a To field and the sentence the caller must read. The sentence quotes only the
  // piece at fault, as in the second pair, where the name without brackets is quoted and not the
  // address after it.
  const std::string sentences[][2] = {
      {"", "Please write the address this mail is for in the To field."},
      {"Carl Smith carl@example.net",
       "\"Carl Smith\" in the To field is not an address; write a name before its address in "
       "angle brackets, as in Ann Lee <ann@example.org>, and separate addresses with commas."},
      {"carl@example.net, -oQ/tmp/x@example.net",
       "The address \"-oQ/tmp/x@example.net\" begins with a dash, which no mail system takes as "
       "an address."},
      {"b\xF6rje@example.se",
       "The address \"b\xF6rje@example.se\" holds a letter that is not plain ASCII (such as an "
       "accented letter); an Internet address cannot carry it."},
      {"carl @example.net",
       "The address \"carl @example.net\" has a blank inside it; an address holds no blanks "
       "outside double quotes."},
      {"Carl <carl@example.net",
       "The To field has a quote, parenthesis or bracket that is not closed: "
       "\"<carl@example.net\"."},
  };
  Open();
  for (const auto& [to, sentence] : sentences) {
    SCOPED_TRACE("To \"" + to + "\"");
    const Window composer = Compose(to, "Hi", "Hello");
    // Counted before the press, since the boxes of the earlier rounds stay in the list.
    const std::size_t boxes = site_.ui().MessageBoxes().size();
    EXPECT_TRUE(PressPost(composer).empty()) << "nothing goes out";
    ASSERT_EQ(site_.ui().MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(site_.ui().MessageBoxes().back().text, sentence);
    EXPECT_EQ(Composer(), composer) << "the composer stays for the caller to mend the To field";
    // The refused composer is still open. It is closed so that the next round's lookup by window
    // name finds the new one.
    ui::SendClose(composer);
  }

  // Every recipient of a list goes on the job's command line.
  Post(Compose("Carl <carl@example.net>, dora@example.net (Dora)", "Hi", "Hello"));
  const std::string data = LastSpooledMessage();
  // The job's execute file has the number after its data file. It holds the command line with the
  // bare addresses: the display name before the first address and the comment after the second are
  // gone.
  const std::string execute = std::to_string(std::stoi(std::filesystem::path(data).filename()) + 1);
  EXPECT_TRUE(testing::ReadText(site_.server().Path("spool/o/" + execute))
                  .ends_with("\nC rmail carl@example.net dora@example.net\n"));
}

TEST_F(PostingTest, ABodyTooLongForTheBufferIsRefusedBeforeAnyPacket) {
  Open();
  // The buffer holds 65000 bytes. This text with its LF and its terminator needs 65001, one too
  // many.
  const Window composer = Compose("carl@example.net", "Long", Repeat('l', 64999));
  EXPECT_TRUE(PressPost(composer).empty());
  ASSERT_EQ(site_.ui().MessageBoxes().size(), 1u);
  EXPECT_EQ(site_.ui().MessageBoxes()[0].caption, "ZEB Mail");
  EXPECT_NE(site_.ui().MessageBoxes()[0].text.find("too long"), std::string::npos);
  ASSERT_EQ(Composer(), composer) << "the window stays open with the text";
  EXPECT_EQ(site_.ui().Control(composer, kBody)->text.size(), 64999u);

  // The longest body that fits: its text, the LF and the terminator fill the buffer.
  ASSERT_TRUE(site_.ui().ReplaceText(composer, kBody, Repeat('l', 64998)));
  const std::vector<Packet> body = Only(Post(composer), Command::PostText);
  // 64999 bytes go out: 324 full pieces make 64800, one more holds 199, and an empty one closes
  // the body, 326 in all. As a single word without blanks the text is not wrapped, so it comes
  // back unchanged.
  EXPECT_EQ(body.size(), 326u);
  EXPECT_EQ(Joined(body), Repeat('l', 64998) + "\n");
}

TEST_F(PostingTest, AnAttachmentThatCannotBeOpenedStopsThePostingBeforeAnyPacket) {
  Open();
  const Window composer = Compose("carl@example.net", "Missing", "Hi");
  // The path is only put together and no file is written there. The chooser's answer is accepted
  // all the same, and the box at posting time must name this path.
  const std::string missing = files_ / "gone.bin";
  Attach(composer, missing);
  EXPECT_TRUE(PressPost(composer).empty());
  ASSERT_EQ(site_.ui().MessageBoxes().size(), 1u);
  EXPECT_NE(site_.ui().MessageBoxes()[0].text.find(missing), std::string::npos)
      << site_.ui().MessageBoxes()[0].text;
  EXPECT_EQ(Composer(), composer);
}

TEST_F(PostingTest, ASecondPostingIsRefusedWhileAnUploadRuns) {
  Open();
  const Window first = Compose("carl@example.net", "First", "with a file");
  Attach(first, WriteFile("big.bin", Bytes(2000, [](std::size_t i) { return std::uint8_t(i); })));
  // Only the terminal's side has acted: the opening packets are out and the upload waits for the
  // server's first AttachNext. The composer has closed by then, which is why a second one can be
  // opened and found.
  ASSERT_TRUE(site_.ui().PressButton(first, kPost));  // out, the server not yet answering
  EXPECT_EQ(Composer(), 0u);
  const Window second = Compose("dora@example.net", "Second", "Hi Dora");
  // Drops the record of the first posting's packets, so that whatever is found after the second
  // press would have to come from the second mail.
  site_.terminal().TakePackets();
  ASSERT_TRUE(site_.ui().PressButton(second, kPost));
  EXPECT_TRUE(site_.terminal().TakePackets().empty()) << "nothing of the second goes out";
  ASSERT_EQ(site_.ui().MessageBoxes().size(), 1u);
  EXPECT_NE(site_.ui().MessageBoxes()[0].text.find("still being sent"), std::string::npos);
  EXPECT_EQ(Composer(), second);
  EXPECT_EQ(site_.ui().Control(second, kBody)->text, "Hi Dora");

  // The first upload runs to its end; then the second posts.
  std::string shown;
  // Announced before both sides run, because the first mail's confirmation comes up in the middle
  // of that run.
  ExpectConfirmation(&shown);
  site_.Run();
  EXPECT_EQ(shown, "Your mail has been sent!");
  const Parts parts = PythonParts(LastSpooledMessage());
  ASSERT_EQ(parts.kinds.size(), 3u);
  EXPECT_EQ(parts.payloads[1].size(), 2000u);
  // The same window posts now, with the text it kept while it was refused. The caller does not
  // have to type the mail again.
  EXPECT_EQ(Only(Post(second), Command::PostTo),
            std::vector<Packet>{Bare(Command::PostTo, 0, "dora@example.net")});
  EXPECT_NE(testing::ReadText(LastSpooledMessage()).find("Hi Dora"), std::string::npos);
}

// ---- The window --------------------------------------------------------------------

TEST_F(PostingTest, TheComposerHasItsFieldsInPlaceAndOffersItsCommands) {
  Open();
  const Window composer = OpenComposer();
  ASSERT_NE(composer, 0u);
  EXPECT_EQ(site_.ui().Info(composer)->title, "Internet E-Mail Composer");
  // The fields stretch with the window, so their right edges, and the body's lower edge, are given
  // relative to the client area. The three buttons keep fixed places, 36 wide and each starting
  // where the one before ends.
  const ui::Rect client = ui::GetClientRect(composer);
  struct Place {
    int id;
    ui::ControlKind kind;
    ui::Rect rect;
  } places[] = {
      {kPost, ui::ControlKind::Button, {5, 3, 41, 39}},
      {kClose, ui::ControlKind::Button, {41, 3, 77, 39}},
      {kAttach, ui::ControlKind::Button, {77, 3, 113, 39}},  // the server allows attachments
      // The attached file's line in the band, clear of the logo.
      {kAttachmentLine, ui::ControlKind::Static, {121, 13, client.right - 63, 29}},
      {kTo, ui::ControlKind::ComboBox, {100, 48, client.right - 5, 73}},
      {kSubject, ui::ControlKind::Edit, {100, 84, client.right - 5, 109}},
      {kBody, ui::ControlKind::Edit, {5, 120, client.right - 5, client.bottom - 5}},
  };
  // The edges are compared one by one, so a failure names the control and the edge that is off.
  for (const Place& p : places) {
    SCOPED_TRACE(p.id);
    const auto control = site_.ui().Control(composer, p.id);
    ASSERT_TRUE(control.has_value());
    EXPECT_EQ(control->kind, p.kind);
    EXPECT_EQ(control->rect.left, p.rect.left);
    EXPECT_EQ(control->rect.top, p.rect.top);
    EXPECT_EQ(control->rect.right, p.rect.right);
    EXPECT_EQ(control->rect.bottom, p.rect.bottom);
  }
  EXPECT_TRUE(site_.ui().Control(composer, kBody)->focused);
  EXPECT_EQ(site_.ui().Control(composer, kPost)->toolTip, "Post this mail");
  EXPECT_EQ(site_.ui().Control(composer, kClose)->toolTip, "Close this window");
  EXPECT_EQ(site_.ui().Control(composer, kAttach)->toolTip, "Attach a file (Alt+A)");
  ASSERT_TRUE(site_.ui().RightClick(composer, {200, 20}));
  // Attaching and taking the file off again have their shortcuts beside them.
  EXPECT_EQ(site_.ui().Popups().back().items,
            (std::vector<std::pair<int, std::string>>{
                {kPost, "&Post this mail"},
                {kAttach, "&Attach a file\tAlt+A"},
                {kRemoveAttachment, "&Remove the attached file\tAlt+R"},
                {kClose, "&Close this window"}}));
  ASSERT_TRUE(site_.ui().PressButton(composer, kClose));
  EXPECT_EQ(Composer(), 0u);
}

TEST_F(PostingTest, WithoutTheServersLeaveThereIsNoAttachCommand) {
  // Set before Open: the terminal learns from the server during the session's opening whether it
  // may offer attachments.
  site_.server().SetSetting("Attachment", "No");
  Open();
  const Window composer = OpenComposer();
  ASSERT_TRUE(site_.ui().RightClick(composer, {200, 20}));
  EXPECT_EQ(site_.ui().Popups().back().items,
            (std::vector<std::pair<int, std::string>>{{kPost, "&Post this mail"},
                                                      {kClose, "&Close this window"}}));
  EXPECT_FALSE(site_.ui().Control(composer, kAttach).has_value()) << "no paper clip either";
  EXPECT_FALSE(site_.ui().Control(composer, kAttachmentLine).has_value());
  // The shortcut must go with the button and the menu items; otherwise the key would still reach a
  // command that the window no longer shows.
  EXPECT_FALSE(site_.ui().PressKey(composer, 'A', ui::kModifierAlt)) << "nor its shortcut";
}

// An address book record as the book window writes it: slot, name, address.
std::string BookRecord(std::int32_t slot, const std::string& name, const std::string& address) {
  // The layout is fixed at 132 bytes: the slot in 4, the name from byte 4 and the address from
  // byte 68, 64 bytes each. The record starts as zeros, so whatever a text does not fill stays
  // zero and ends it.
  std::string record(132, '\0');
  // Lowest byte first, whatever the machine's own order. The slot is shifted as an unsigned
  // number, so -1 becomes four bytes of 0xFF.
  for (int i = 0; i < 4; ++i)
    record[i] = static_cast<char>(static_cast<std::uint32_t>(slot) >> (8 * i));
  // Overwrites as many bytes as it puts in, so the record keeps its length and the address keeps
  // its place. A name longer than its 64 bytes would run into the address.
  record.replace(4, name.size(), name);
  record.replace(68, address.size(), address);
  return record;
}

TEST_F(PostingTest, TheToFieldOffersTheListedAddressesAndTheBook) {
  // 5 + 295 + 12 = 312 characters, longer than the 255 an entry takes, so the line appears as two
  // entries of 255 and 57.
  const std::string longLine = "long." + Repeat('l', 295) + "@example.org";
  // The lines cover the edge cases of the list: CRLF and LF as line ends, an empty line that gives
  // no entry, a line of one character that does, and a last "z" without a line end, which is not
  // among the choices expected.
  testing::WriteText(site_.ModuleDir() + "zebaddrs.txt",
                     "sysop@mybbs.example\r\n\nx\n" + longLine + "\nlist@lists.example.org\nz");
  // The record with slot -1 must not be offered. The other two are written in one order and
  // expected in the other, since the book's entries are sorted by name and follow the listed
  // addresses.
  testing::WriteText(site_.ModuleDir() + "zeb00042.add",
                     BookRecord(0, "zoe", "zoe@example.org") +
                         BookRecord(-1, "Gone", "gone@x.org") +
                         BookRecord(2, "Bob Stone", "bob@example.org"));
  Open();
  const Window composer = OpenComposer();
  const auto to = site_.ui().Control(composer, kTo);
  std::vector<std::string> choices;
  for (const auto& line : to->lines) choices.push_back(line.text);
  EXPECT_EQ(choices,
            (std::vector<std::string>{"sysop@mybbs.example", "x", longLine.substr(0, 255),
                                      longLine.substr(255), "list@lists.example.org",
                                      "Bob Stone <bob@example.org>", "zoe <zoe@example.org>"}));
  // Entries count from 0: five come from the address file, so 5 is the first one from the book.
  // Choosing it puts name and address into the field, and that full text is what PostTo carries.
  ASSERT_TRUE(site_.ui().ChooseComboEntry(composer, kTo, 5));
  ASSERT_TRUE(site_.ui().Type(composer, kSubject, "Chosen"));
  EXPECT_EQ(Only(Post(composer), Command::PostTo),
            std::vector<Packet>{Bare(Command::PostTo, 0, "Bob Stone <bob@example.org>")});
}

}  // namespace
}  // namespace zeb
