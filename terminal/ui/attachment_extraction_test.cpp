// Attachment extraction on real files in a temporary directory: messages
// written by programs no one here wrote (mpack, GNU uuencode) and by the
// server module, every file given back byte for byte and the same as the
// peers (munpack, uudecode, Python's email package) give; then the rules
// one message at a time: which parts are offered, the names proposed and
// made safe, where parts end, cancels and files that cannot be written.
#include "terminal/ui/attachment_extraction.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "terminal/ui/attachment_test_support.h"

namespace zeb::terminal {
namespace {

using testing::AsText;
using testing::Bytes;
using testing::Fixture;
using testing::ReadBytes;
using testing::ReadText;
using testing::RunPeer;
using testing::TempDir;
using testing::WriteBytes;
using testing::WriteText;
using Names = std::vector<std::string>;

// Answers each Save As with a new path in its directory ("N-<proposed
// name>") until its answers run out, then cancels; keeps the names proposed.
class SaveAs {
 public:
  // Counts how many offers get a path before the cancels begin. The default is so large that no
  // test reaches it, SaveAs(0) cancels the first offer, and SaveAs(1) accepts one and cancels the
  // second.
  explicit SaveAs(std::size_t answers = std::numeric_limits<std::size_t>::max())
      : answers_(answers) {}

  // The callable keeps a pointer to this object, so the SaveAs must outlive it and stay where it
  // is. The name is recorded before the limit is checked, so a cancelled offer still shows in
  // proposed(): with answers_ 1, the second call makes the size 2, which exceeds 1, and cancels
  // with both names kept.
  ChooseTarget target() {
    return [this](const std::string& name) -> std::optional<std::string> {
      proposed_.push_back(name);
      if (proposed_.size() > answers_) return std::nullopt;
      // The running number keeps two parts with the same proposed name in separate files, and
      // gives a part with an empty name a usable one: the third offer with no name becomes "3-".
      return dir_ / (std::to_string(proposed_.size()) + "-" + name);
    };
  }
  const Names& proposed() const { return proposed_; }

 private:
  TempDir dir_;
  std::size_t answers_;
  Names proposed_;
};

// The MIME extraction of a message given as text: the names proposed and
// the files' contents.
struct Extraction {
  // Can be longer than contents, since a cancelled offer leaves a name here but no file.
  Names proposed;
  std::vector<std::string> contents;
};

// Writes the message to a file and runs one of the two extractions on it. The default SaveAs is
// built anew for each call, so numbering and recorded names start afresh. The contents are read
// before returning, while the directories of both the message and the saved files are still in
// scope, so callers get texts and no paths.
Extraction Extract(const std::string& message, bool mime = true, SaveAs save = SaveAs()) {
  TempDir dir;
  WriteText(dir / "message", message);
  // The temporary path string lives until the end of the full expression, so the pointer from
  // c_str() holds for the whole extraction.
  const std::vector<ExtractedFile> files =
      mime ? ExtractMimeParts((dir / "message").c_str(), save.target())
           : ExtractUuencodedFile((dir / "message").c_str(), save.target());
  Extraction extraction{.proposed = save.proposed()};
  for (const ExtractedFile& file : files) extraction.contents.push_back(ReadText(file.path));
  return extraction;
}

// A MIME message of parts, each given as its header lines and content.
std::string MimeMessage(const std::vector<std::pair<std::string, std::string>>& parts) {
  // Each headers string must end in a newline, because the one added after it forms the empty line
  // that closes the header. Each content must end in a newline too, or the next "--b0" would be
  // glued to the last data line.
  std::string message = "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b0\"\n\n";
  for (const auto& [headers, content] : parts) message += "--b0\n" + headers + "\n" + content;
  return message + "--b0--\n";
}

// Both header constants end in a newline, so they can be joined in either order, and with further
// header lines, to make a part's header.
const std::string kOctet = "Content-Type: application/octet-stream; name=\"a.bin\"\n";
const std::string kBase64 = "Content-Transfer-Encoding: base64\n";

// ---- Messages written by real programs ---------------------------------------------

TEST(ExtractionOfRealMessages, MpackPartsComeBackByteForByteAsMunpackGivesThem) {
  for (const testing::Sample& sample : testing::Samples()) {
    SCOPED_TRACE(sample.name);
    // Two directories, because munpack writes under the sample's own name: unpacked into the first
    // one it would meet the input file, and the comparison could pass on the original.
    TempDir in, peer;
    WriteBytes(in / sample.name, sample.bytes);
    testing::MpackMessage(in / sample.name, in / "message.eml");
    SaveAs save;
    const std::vector<ExtractedFile> files =
        ExtractMimeParts((in / "message.eml").c_str(), save.target());
    // The empty sample must also give one file, of size 0; an extraction that creates the file
    // only once data arrives would fail here.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(save.proposed(), Names{sample.name});
    EXPECT_EQ(files[0].size, sample.bytes.size());
    EXPECT_TRUE(files[0].complete);
    EXPECT_TRUE(ReadBytes(files[0].path) == sample.bytes) << "the saved file differs";

    RunPeer("munpack", {"-q", "-f", "-C", peer.path(), in / "message.eml"});
    EXPECT_TRUE(ReadBytes(peer / sample.name) == sample.bytes) << "munpack gives other bytes";
  }
}

TEST(ExtractionOfRealMessages, UuencodedFileInAPlainMessageAsUudecodeGivesIt) {
  for (const testing::Sample& sample : testing::Samples()) {
    SCOPED_TRACE(sample.name);
    TempDir in;
    // The block's name is the same for every sample and differs from the sample's own, so the
    // proposal checked below can only come from the "begin" line.
    WriteText(in / "message",
              testing::PlainMessageWith(testing::Uuencoded(sample.bytes, "report.doc")));
    SaveAs save;
    const std::vector<ExtractedFile> files =
        ExtractUuencodedFile((in / "message").c_str(), save.target());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(save.proposed(), Names{"report.doc"});
    EXPECT_TRUE(ReadBytes(files[0].path) == sample.bytes) << "the saved file differs";

    // The -o option overrides the name on the "begin" line, so the peer's output lands at a known
    // path.
    RunPeer("uudecode", {"-o", in / "peer", in / "message"});
    EXPECT_TRUE(ReadBytes(in / "peer") == sample.bytes) << "uudecode gives other bytes";
  }
}

TEST(ExtractionOfRealMessages, XUuencodePartTakesItsNameFromTheContentType) {
  for (const testing::Sample& sample : testing::Samples()) {
    SCOPED_TRACE(sample.name);
    TempDir in, peer;
    // The "begin" line and the Content-Type line name different files, so the proposal shows which
    // of them was used.
    const std::string block = testing::Uuencoded(sample.bytes, "other-name.bin");
    WriteText(in / "message", testing::XUuencodeMessage("data.bin", block));
    SaveAs save;
    const std::vector<ExtractedFile> files =
        ExtractMimeParts((in / "message").c_str(), save.target());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(save.proposed(), Names{"data.bin"}) << "not the begin line's name";
    // The part has the text line "The block follows." ahead of the block. Read as uuencoded data,
    // its 'T' would announce 84 - 32 = 52 bytes, which would stand in front of the real ones.
    EXPECT_TRUE(ReadBytes(files[0].path) == sample.bytes)
        << "the saved file differs (the line before \"begin\" must not be decoded)";

    RunPeer("python3", {Fixture("python_parts.py"), in / "message", peer.path()});
    EXPECT_TRUE(ReadBytes(peer / "data.bin") == sample.bytes) << "Python gives other bytes";
  }
}

TEST(ExtractionOfRealMessages, MessagesOfTheServersWriter) {
  for (const char* golden : {"message_attachment.eml", "message_attachment_bare.eml"}) {
    SCOPED_TRACE(golden);
    SaveAs save;
    const std::vector<ExtractedFile> files =
        ExtractMimeParts((std::string(ZEB_GATEWAY_TESTDATA) + "/" + golden).c_str(), save.target());
    // The names are checked before the assertion on the count, so a failure there still reports
    // what was offered.
    EXPECT_EQ(save.proposed(), Names{"notes.txt"});
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadText(files[0].path), "Line one\nLine two\n");
  }
}

TEST(ExtractionOfRealMessages, EveryPartInTurnWithItsNameMadeSafe) {
  SaveAs save;
  const std::vector<ExtractedFile> files =
      ExtractMimeParts(Fixture("several_parts.eml").c_str(), save.target());
  EXPECT_EQ(save.proposed(), (Names{"report.doc", "report.doc", "", ".profile", "AUTOEXEC.BAT"}));
  ASSERT_EQ(files.size(), 5u);
  // Parts one and two propose the same name, so this reads the second draft from its own numbered
  // file.
  EXPECT_EQ(ReadText(files[1].path), "Report, second draft.\n");
  EXPECT_EQ(ReadText(files[2].path), "A part without a name.\n");
  EXPECT_EQ(ReadText(files[4].path), "@ECHO OFF\r\n") << "decoded bytes keep their CR";
}

// ---- Which parts are offered --------------------------------------------------------

TEST(MimeExtraction, OnlyOctetStreamPartsInBase64OrXUuencodeAreOffered) {
  struct Case {
    const char* what;
    std::string headers;
    bool offered;
  };
  // The rows fix what is matched exactly: header names count in either case and the two headers in
  // either order, but the values application/octet-stream and base64 only in lower case, and the
  // type only in the Content-Type line.
  const Case cases[] = {
      {"octet-stream, base64", kOctet + kBase64, true},
      {"encoding first", kBase64 + kOctet, true},
      {"header names in lower case",
       "content-type: application/octet-stream; name=\"a.bin\"\n"
       "content-transfer-encoding: base64\n",
       true},
      {"image/gif", "Content-Type: image/gif; name=\"a.gif\"\n" + kBase64, false},
      {"quoted-printable", kOctet + "Content-Transfer-Encoding: quoted-printable\n", false},
      {"type in other case", "Content-Type: Application/Octet-Stream; name=\"a.bin\"\n" + kBase64,
       false},
      {"encoding in other case", kOctet + "Content-Transfer-Encoding: BASE64\n", false},
      {"type only in a later header", "X-Note: application/octet-stream\n" + kBase64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // "QUJD" has the six-bit values 16, 20, 9 and 3, which join to the bytes 0x41 0x42 0x43,
    // "ABC".
    const Extraction x = Extract(MimeMessage({{c.headers, "QUJD\n"}}));
    // Counting offers rather than files tells a part that was passed over from one that was
    // offered and then not saved.
    EXPECT_EQ(x.proposed.size(), c.offered ? 1u : 0u);
    if (c.offered) {
      EXPECT_EQ(x.contents, std::vector<std::string>{"ABC"});
    }
  }
}

TEST(MimeExtraction, CancellingAPartEndsTheExtraction) {
  const std::string message =
      MimeMessage({{kOctet + kBase64, "QUJD\n"}, {kOctet + kBase64, "REVG\n"}});
  const Extraction both = Extract(message);
  EXPECT_EQ(both.proposed.size(), 2u) << "two dialogs in turn";
  EXPECT_EQ(both.contents, (std::vector<std::string>{"ABC", "DEF"}));

  const Extraction cancelled = Extract(message, true, SaveAs(0));
  EXPECT_EQ(cancelled.proposed.size(), 1u) << "the second part is not offered";
  EXPECT_TRUE(cancelled.contents.empty());

  const Extraction first = Extract(message, true, SaveAs(1));
  EXPECT_EQ(first.contents, std::vector<std::string>{"ABC"}) << "what was written stays";
}

TEST(MimeExtraction, FileThatCannotBeCreatedOrWrittenEndsTheExtraction) {
  TempDir dir;
  WriteText(dir / "message",
            MimeMessage({{kOctet + kBase64, "QUJD\n"}, {kOctet + kBase64, "QUJD\n"}}));
  int asked = 0;
  // Creating a file fails here because its directory does not exist. The result is empty, as
  // nothing was created, and the count of one shows that the second part was not offered.
  const ChooseTarget missingDirectory = [&](const std::string&) {
    ++asked;
    return std::optional<std::string>(dir / "no/such/dir/a.bin");
  };
  EXPECT_TRUE(ExtractMimeParts((dir / "message").c_str(), missingDirectory).empty());
  EXPECT_EQ(asked, 1);

  asked = 0;
  // On Linux /dev/full opens normally but writes to it fail with "no space left". So, unlike the
  // case above, the file is listed, marked incomplete, and the extraction still stops before the
  // second part.
  const ChooseTarget full = [&](const std::string&) {
    ++asked;
    return std::optional<std::string>("/dev/full");
  };
  const std::vector<ExtractedFile> files = ExtractMimeParts((dir / "message").c_str(), full);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_FALSE(files[0].complete);
  EXPECT_EQ(asked, 1);
}

TEST(Extraction, MessageThatCannotBeOpenedOffersNothing) {
  SaveAs save;
  EXPECT_TRUE(ExtractMimeParts("/no/such/message", save.target()).empty());
  EXPECT_TRUE(ExtractUuencodedFile("/no/such/message", save.target()).empty());
  EXPECT_TRUE(save.proposed().empty());
}

// ---- Names -------------------------------------------------------------------------

TEST(MimeExtraction, ProposedNameIsCutAtTheQuoteOrTheSemicolon) {
  struct Case {
    std::string headers;  // before the encoding line
    std::string proposed;
  };
  const std::string type = "Content-Type: application/octet-stream; ";
  // The rows with "x=1" or "x-mac-type" put no name on the first line, so the search moves on to
  // later header lines: the tab row continues the Content-Type and the Content-Disposition row
  // counts, while X-Other is passed over. In the row with an opening quote only, the name ends at
  // the semicolon: "a.zip; size=3 gives a.zip.
  const Case cases[] = {
      {type + "name=\"a.zip\"\n", "a.zip"},
      {type + "name=\"a.zip; x\"\n", "a.zip; x"},
      {type + "name=\"a.zip; size=3\n", "a.zip"},
      {type + "name=a.zip; size=3\n", "a.zip"},
      {type + "name=  a.zip  \n", "a.zip"},
      {type + "name=\"\"\n", ""},
      {type + "filename=\"b.zip\"\n", "b.zip"},  // "name=" found in it
      {type + "x-mac-type=TEXT\n\tname=\"c.zip\"\n", "c.zip"},
      {type + "x=1\nContent-Disposition: attachment; filename=d.zip\n", "d.zip"},
      {type + "x=1\nX-Other: name=e.zip\n", ""},
      {type + "x=1\n", ""},
      {type + "name=\"../../.profile\"\n", ".profile"},
      {type + "name=\"C:\\AUTOEXEC.BAT\"\n", "AUTOEXEC.BAT"},
      {type + "name=\"evil\r\rname\"\n", "evilname"},
      {type + "name=\"" + std::string(300, 'n') + "\"\n", std::string(kMaxProposedName, 'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    // The encoding line goes last, so it cannot separate the type from its continuation line. An
    // empty expected name still means one offer, since Names{""} has one element.
    EXPECT_EQ(Extract(MimeMessage({{c.headers + kBase64, "QUJD\n"}})).proposed, Names{c.proposed});
  }
}

TEST(SafeProposedName, KeepsOnlyAPlainLastComponent) {
  struct Case {
    std::string name;
    std::string safe;
  };
  // Some rows depend on the order of the steps. ".\n." becomes ".." once the newline is gone, so
  // the check for dots must follow the removal. "../" with 300 letters must lose its directory
  // before the cut: cut first, only 252 letters would remain instead of 255.
  const Case cases[] = {
      {"report.doc", "report.doc"},
      {"my report.doc", "my report.doc"},
      {"../../.profile", ".profile"},
      {"/etc/passwd", "passwd"},
      {"C:\\AUTOEXEC.BAT", "AUTOEXEC.BAT"},
      {"a\\b/c\\d.txt", "d.txt"},
      {"line\r\nbreak", "linebreak"},
      {"\x1B[31mred\x7F", "[31mred"},
      {".", ""},
      {"..", ""},
      {".\n.", ""},
      {"dir/", ""},
      {"", ""},
      {std::string(300, 'x'), std::string(255, 'x')},
      {"../" + std::string(300, 'y'), std::string(255, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SafeProposedName(c.name), c.safe);
  }
}

// ---- Where a part ends -------------------------------------------------------------

TEST(MimeExtraction, UnquotedBoundaryLosesItsEndsButStillEndsThePart) {
  const std::string message =
      "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=abcdef\n\n--abcdef\n" + kOctet +
      kBase64 + "\nQUJD\n--abcdef\nContent-Type: text/plain\n\nREVG\n--abcdef--\n";
  // "--abcdef" contains "bcde", so it ends the part after "QUJD"; the text/plain part that follows
  // is not offered, and its "REVG" appears nowhere.
  EXPECT_EQ(Extract(message).contents, std::vector<std::string>{"ABC"});
  // The text in force is "bcde": any line holding it ends the part.
  const std::string inner = "Content-Type: multipart/mixed; boundary=abcdef\n" + kOctet + kBase64 +
                            "\nQUJD\nxbcdex\nREVG\n";
  // The line "xbcdex" has no leading dashes and neither the 'a' nor the 'f' of the boundary, yet
  // it ends the part before "REVG".
  EXPECT_EQ(Extract(inner).contents, std::vector<std::string>{"ABC"});
}

TEST(MimeExtraction, LongBoundaryIsMatchedWhole) {
  const std::string boundary(100, 'A');
  // The data line is 80 letters 'A', so a boundary shortened to 80 characters or fewer would be
  // found in it and end the part empty. Kept at 100, it does not match, and the line decodes to 80
  // / 4 * 3 = 60 zero bytes.
  const std::string message = "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n--" +
                              boundary + "\n" + kOctet + kBase64 + "\n" + std::string(80, 'A') +
                              "\n--" + boundary + "--\nQUJD\n";
  const Extraction x = Extract(message);
  ASSERT_EQ(x.contents.size(), 1u);
  EXPECT_EQ(x.contents[0], std::string(60, '\0')) << "80 characters of the boundary are data";
}

TEST(MimeExtraction, PartBeforeAnyBoundaryRunsToTheEndOrADashLine) {
  // The empty line between the two data lines belongs to the body and must not end the part.
  const std::string single = "MIME-Version: 1.0\n" + kOctet + kBase64 + "\nQUJD\n\nREVG\n";
  EXPECT_EQ(Extract(single).contents, std::vector<std::string>{"ABCDEF"});
  const std::string dashes = "MIME-Version: 1.0\n" + kOctet + kBase64 + "\nQUJD\n--x\nREVG\n";
  EXPECT_EQ(Extract(dashes).contents, std::vector<std::string>{"ABC"});
  // An empty text is found in every line, so taking it as the boundary would end the part at its
  // first data line.
  const std::string emptyBoundary =
      "Content-Type: multipart/mixed; boundary=\"\"\n" + kOctet + kBase64 + "\nQUJD\nREVG\n";
  EXPECT_EQ(Extract(emptyBoundary).contents, std::vector<std::string>{"ABCDEF"})
      << "an empty boundary text ends nothing";
}

TEST(MimeExtraction, XUuencodePartEndsAtEndOrBoundary) {
  const std::string uu = "Content-Transfer-Encoding: x-uuencode\n";
  // '#' is 35 - 32 = 3 bytes; the next four characters give 24, 22, 9 and 35, which join to 0x61
  // 0x62 0x63.
  const std::string data = "#86)C\n";  // "abc"
  struct Case {
    const char* what;
    std::string content;
    std::string bytes;
  };
  // Data after the end line, or before the "begin" line, is itself a valid line, so decoding it by
  // mistake would show as a second "abc". The last row expects an empty file, not a missing one.
  const Case cases[] = {
      {"end", "begin 644 x\n" + data + "end\n" + data, "abc"},
      {"END", "begin 644 x\n" + data + "END\n" + data, "abc"},
      {"boundary", "begin 644 x\n" + data, "abc"},
      {"before begin: skipped", "M not data\n" + data + "BEGIN 600 x\n" + data + "end\n", "abc"},
      {"no begin: nothing", data, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Extraction x =
        Extract(MimeMessage({{kOctet + uu, c.content}, {kOctet + kBase64, "QUJD\n"}}));
    EXPECT_EQ(x.contents, (std::vector<std::string>{c.bytes, "ABC"}))
        << "the part ends, the next is offered";
  }
}

// ---- The uuencoded file of a plain message ------------------------------------------

TEST(UuencodeExtraction, StartLineNeedsBeginAsItsFirstWord) {
  struct Case {
    std::string line;
    std::optional<std::string> proposed;  // none: no start line
  };
  // Words are split at spaces, and a run of them counts as one, so the third word of "begin  644
  // two  blanks" is "two". A tab does not split: "begin\t644" is a single word and no start line.
  const Case cases[] = {
      {"begin 644 report.doc", "report.doc"},
      {"   begin 644 report.doc", "report.doc"},
      {"BEGIN 600 Report.DOC", "Report.DOC"},
      {"begin  644  two  blanks", "two"},
      {"begin 644 my file.doc", "my"},
      {"begin 644", ""},
      {"begin", ""},
      {"begin 644 ../../.profile", ".profile"},
      {"begin\t644 report.doc", std::nullopt},
      {"beginning 644 report.doc", std::nullopt},
      {"> begin 644 report.doc", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Extraction x = Extract("Subject: x\n\n" + c.line + "\n#86)C\nend\n", false);
    // An empty name and no start line are different results: "begin" alone expects one offer of
    // "", the nullopt rows expect no offer.
    EXPECT_EQ(x.proposed, c.proposed ? Names{*c.proposed} : Names{});
    if (c.proposed) {
      EXPECT_EQ(x.contents, std::vector<std::string>{"abc"});
    }
  }
}

TEST(UuencodeExtraction, OnlyTheFirstBlockAfterTheHeader) {
  const std::string message =
      "Subject: begin 644 header.txt\nX: y\n\nbegin 644 one.txt\n#86)C\nEND\n"
      "begin 644 two.txt\n#9&5F\nend\n";
  // The first block closes with "END" in upper case. Had the second been taken too, "two.txt" and
  // "def" would appear in the lists.
  const Extraction x = Extract(message, false);
  EXPECT_EQ(x.proposed, Names{"one.txt"}) << "the header is passed, the second block not offered";
  EXPECT_EQ(x.contents, std::vector<std::string>{"abc"});
  EXPECT_TRUE(Extract("Subject: x\n\nNo file here.\n", false).proposed.empty());
  // Here the "begin" line is a proper start line, and just the lack of an empty line before it
  // keeps it from being offered.
  EXPECT_TRUE(Extract("Subject: x\nbegin 644 a\n#86)C\nend\n", false).proposed.empty())
      << "a message without an empty line has no body";
}

}  // namespace
}  // namespace zeb::terminal
