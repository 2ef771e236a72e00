// The outgoing message writer; see message_writer.h.
#include "server/gateway/message_writer.h"

#include <ctime>
#include <vector>

#include "hosts/server/alchemw.h"
#include "platform/text/text.h"
#include "proto/address_list.h"
#include "proto/post_charset.h"
#include "server/gateway/body_text.h"
#include "server/gateway/header_words.h"
#include "server/gateway/text_charset.h"
#include "server/session/session_block.h"

namespace zeb::server {
namespace {

// Turns a session's posted fields into one mail message and writes it to an open file.
// WriteMessage borrows the session's block, GatherTexts brings body, signature and tag line to LF
// line ends and a known set, MessageHeader builds the header and WriteParts writes what follows
// it. The header's content lines and the parts take their labels from the same texts, so both
// steps must join and label them alike. An attachment is streamed from its temporary file through
// PartCopy and the file is then removed, so such a posting can be written once.
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kSeparators = " <>\t\n\"";
// The LF in front belongs to the boundary, so the text before it keeps its own last LF. The name
// after the hyphens must equal the boundary ContentLines announces.
constexpr std::string_view kBoundaryLine = "\n--ZEB0123456789\n";
constexpr std::string_view kClosingLine = "\n--ZEB0123456789--\n";
// The opening of the text part as the terminal sends it, its line ends made LF.
constexpr std::string_view kTextPartOpening =
    "\n--ZEB0123456789\nContent-Type: text/plain; charset=us-ascii\n\n";
constexpr std::string_view kAttachmentType = "Content-Type: application/octet-stream; name=\"";
// A header line of the part that reaches this length without an LF is passed on as it stands,
// which bounds what PartCopy holds in line_.
constexpr std::size_t kLongestPartHeaderLine = 4096;

proto::PostCharset PostingCharset(const SessionBlock& block) {
  return proto::PostCharsetOf(block.postCharset);
}

// The texts of the posting, their line ends made LF, each in its set
// (text_charset.h).
struct Texts {
  CharsetText body;     // without the terminal's opening of the text part
  bool opened = false;  // the body began with that opening
  CharsetText trailer;  // the signature and the tag line
};

// A null message buffer gives an empty body. Line ends are made LF first, because kTextPartOpening
// is spelled with LF and would not match the terminal's CR LF.
Texts GatherTexts(const SessionBlock& block) {
  const proto::PostCharset posting = PostingCharset(block);
  Texts texts;
  std::string body;
  if (block.messageBuffer != nullptr) {
    body = NormalLineEnds(FieldText(block.messageBuffer, kMessageBufferSize));
  }
  // WriteParts writes the opening anew with labels that fit the body, since the terminal's
  // us-ascii would not hold for 8-bit text. Without an attachment the same words count as the
  // caller's own text and stay.
  if (block.attachPresent && body.starts_with(kTextPartOpening)) {
    body.erase(0, kTextPartOpening.size());
    texts.opened = true;
  }
  texts.body = CallerText(body, posting);
  if (block.signaturePresent) {
    texts.trailer = CallerText(NormalLineEnds(FieldText(block.signatureText)), posting);
  }
  if (block.tagEnabled) {
    const CharsetText tag = HostText(NormalLineEnds(FieldText(block.tagString)));
    // With no signature and the tag "ZEB Mail", a body ending in LF is followed by two empty lines
    // and then " * ZEB Mail".
    texts.trailer = Joined(Joined(texts.trailer, {"\n\n * "}), Joined(tag, {"\n"}));
  }
  return texts;
}

CharsetText HostValue(const char* text) {
  return HostText(HeaderValue(text));
}

// The From and Reply-To value: the address, then the names or the handle
// in a comment unless the caller posts anonymously.
std::string SenderValue(std::uint32_t session, const std::string& address,
                        const CallerNames& names) {
  // Tested before the handle flag, so a caller holding both flags is shown by address alone.
  if (AlHasFlag(session, "zebanon")) return address;
  const CharsetText name =
      AlHasFlag(session, "zebhandle")
          ? HostValue(names.handle)
          : Joined(Joined(HostValue(names.firstName), {" "}), HostValue(names.lastName));
  return address + " (" + CommentWords(name.bytes, name.charset) + ")";
}

// The address the id line names: the To text's first.
std::string FirstRecipient(std::string_view to) {
  const proto::AddressList list = proto::ParseAddressList(to);
  // A To text that does not parse as a list still gives the id line a recipient through
  // CleanAddress. front() relies on an ok list holding at least one address.
  return list.ok() ? list.addresses.front() : CleanAddress(to);
}

// The header's labels of what follows it.
TextLabels LabelsOf(const CharsetText& text) {
  return LabelsOf(text.bytes, text.charset);
}

std::string ContentLines(const SessionBlock& block, const Texts& texts) {
  if (!block.attachPresent) {
    // Labels body and trailer as the single text WriteParts will write; plain labels add no
    // content lines to the header.
    const TextLabels labels = LabelsOf(Joined(texts.body, texts.trailer));
    return labels.plain() ? std::string() : TextPartLabels(labels);
  }
  std::string lines = "Content-Type: multipart/mixed; boundary=\"ZEB0123456789\"\n";
  // A quoted-printable part travels as 7-bit text, so it does not call for the 8bit line.
  const auto eightBit = [](const TextLabels& l) { return l.eightBit && !l.quotedPrintable; };
  if (eightBit(LabelsOf(texts.body)) || eightBit(LabelsOf(texts.trailer))) {
    lines += "Content-Transfer-Encoding: 8bit\n";
  }
  return lines;
}

struct Header {
  std::string text;
  // Offset in text of the job number's first digit.
  std::size_t jobDigitsAt = 0;
};

Header MessageHeader(std::uint32_t session, const SessionBlock& block, const Texts& texts,
                     const Moment& moment, std::int32_t job, const CallerNames& names) {
  const proto::PostCharset posting = PostingCharset(block);
  const std::string netId = HeaderValue(FieldText(block.netId));
  const std::string domain(FieldText(block.domainName));
  const CharsetText bbsName = HostText(FieldText(block.bbsName));
  const CharsetText to = CallerText(HeaderValue(FieldText(block.mailTo)), posting);
  const CharsetText subject = CallerText(HeaderValue(FieldText(block.mailSubject)), posting);
  const std::string address = netId + "@" + domain;
  const std::string sender = SenderValue(session, address, names);

  Header header;
  std::string& h = header.text;
  // This envelope line has no colon and must come first; its time carries no zone.
  h += "From " + address + " " + DateText(moment) + "\n";
  h += FoldedLine("Received: by " + domain + " ( " + CommentWords(bbsName.bytes, bbsName.charset) +
                  " )\n");
  // The tab makes this a continuation of the Received line. The id is day, hour, minute and second
  // in two digits apiece: the 5th at 09:05:03 gives 05090503.
  h += FormatString("\tid %02d%02d%02d%02d for ", moment.day, moment.hour, moment.minute,
                    moment.second) +
       FirstRecipient(to.bytes) + "\n";
  h += "MIME-Version: 1.0\n";
  h += ContentLines(block, texts);
  h += FoldedLine("Reply-To: " + sender + "\n");
  h += FoldedLine("From: " + sender + "\n");
  h += FoldedLine("To: " + ToValue(to.bytes, to.charset) + "\n");
  h += FoldedLine("Subject: " + UnstructuredWords(subject.bytes, subject.charset) + "\n");
  h += "Date: " + DateWithZone(moment) + "\n";
  const std::string id = MessageIdLine(moment, job, domain);
  // Computed before id is appended, while h.size() is still where the line will start. In
  // "Message-ID: <1.01.970105.090503.00017@..." the @ is at 37, so the digits start at 32. This
  // relies on a job number of exactly kJobDigits digits and a domain without an @.
  header.jobDigitsAt = h.size() + id.rfind('@') - kJobDigits;
  h += id;
  h += "X-Plug-In: ZEB Internet Mail\n";
  // The extra LF is the empty line that ends the header.
  h += FoldedLine("Organization: " + UnstructuredWords(bbsName.bytes, bbsName.charset) + "\n") +
       "\n";
  return header;
}

bool Write(FileHandle file, std::string_view text) {
  return WriteFile(file, text.data(), static_cast<std::uint32_t>(text.size())) >= 0;
}

// Copies an attachment part as the terminal sent it with its line ends
// made LF, and the file name of its Content-Type line (in the posting's
// set) written the way its bytes need (header_words.h).
class PartCopy {
 public:
  PartCopy(FileHandle out, proto::PostCharset posting) : out_(out), posting_(posting) {}

  // A CR is held back until the next byte shows whether an LF belongs to it, even when that byte
  // comes in the next call: "a\r" and then "\nb" give "a\nb". A lone CR becomes an LF.
  bool Feed(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
      if (pendingCr_) {
        text += '\n';
        pendingCr_ = false;
        if (c == '\n') continue;
      }
      if (c == '\r') {
        pendingCr_ = true;
      } else {
        text += c;
      }
    }
    return Take(text);
  }

  // To be called once after the last Feed: it turns a CR still held back into an LF and writes a
  // header line that never got its end.
  bool Finish() {
    const bool written = Take(pendingCr_ ? "\n" : "");
    return written && (line_.empty() || Write(out_, line_));
  }

 private:
  // In the part's header, whole lines are looked at; after it, bytes pass.
  bool Take(std::string_view text) {
    if (!inHeader_) return Write(out_, text);
    for (std::size_t i = 0; i < text.size(); ++i) {
      line_ += text[i];
      if (text[i] != '\n' && line_.size() < kLongestPartHeaderLine) continue;
      if (!Write(out_, HeaderLine(line_))) return false;
      line_.clear();
      // This line ended the header, so the rest of the text passes through unexamined.
      if (!inHeader_) return Write(out_, text.substr(i + 1));
    }
    return true;
  }

  std::string HeaderLine(const std::string& line) {
    // The part opens with an LF before its boundary, so an empty line ends the header only once
    // the boundary has been seen.
    if (line == "\n" && sawBoundary_) inHeader_ = false;
    if (line.starts_with("--")) sawBoundary_ = true;
    if (!line.starts_with(kAttachmentType) || !line.ends_with("\"\n")) return line;
    // The 2 takes off the closing quote and the LF, leaving the bare file name.
    const std::string_view name = std::string_view(line).substr(
        kAttachmentType.size(), line.size() - kAttachmentType.size() - 2);
    const CharsetText text = CallerText(name, posting_);
    return "Content-Type: application/octet-stream; " +
           FileNameParameter(text.bytes, text.charset) + "\n";
  }

  FileHandle out_;
  proto::PostCharset posting_;
  bool pendingCr_ = false;
  bool inHeader_ = true;
  bool sawBoundary_ = false;
  std::string line_;
};

// Copies the attachment part, its file and then what still waits in the
// session's attachment buffer, and deletes the file. False when it could
// not be read whole (or has no file at all): a message without the part it
// announces is not written.
bool CopyAttachment(FileHandle file, const SessionBlock& block) {
  const char* path = block.attachPath;
  // Without a path there is nothing to open or delete.
  if (path[0] == '\0') return false;
  FileHandle attachment = OpenFile(path, FileAccess::Read);
  bool copied = attachment != kNoFile;
  if (copied) {
    PartCopy copy(file, PostingCharset(block));
    std::vector<char> chunk(64 * 1024);
    std::int32_t n = 0;
    while (copied && (n = ReadFile(attachment, chunk.data(), chunk.size())) > 0) {
      copied = copy.Feed({chunk.data(), static_cast<std::size_t>(n)});
    }
    // n is 0 at the end of the file and negative after a read error. The buffered bytes come after
    // those in the file, so they are added only when the file was read to its end.
    if (copied && n == 0 && block.attachBuffer != nullptr) {
      copied = copy.Feed({block.attachBuffer, static_cast<std::size_t>(block.attachBuffered)});
    }
    copied = copied && n == 0 && copy.Finish();
    CloseFile(attachment);
  }
  // Keeps the errno of the failure for the caller, since removing the file may overwrite it.
  const int reason = errno;
  RemoveFile(path);
  errno = reason;
  return copied;
}

// The last part: the signature and the tag line, whose first LF ends the
// part's header.
std::string TrailerPart(const CharsetText& text) {
  const TextLabels labels = LabelsOf(text);
  std::string part = std::string(kBoundaryLine) + TextPartLabels(labels);
  std::string_view trailer = text.bytes;
  // With nothing to sign or tag, the part is just its boundary and labels.
  if (trailer.empty()) return part;
  if (trailer.front() == '\n') trailer.remove_prefix(1);
  return part + "\n" + EncodedText(trailer, labels);
}

bool WriteParts(FileHandle file, const SessionBlock& block, const Texts& texts) {
  if (!block.attachPresent) {
    // Must be the same join ContentLines labelled, or the header would announce another encoding
    // than the text has.
    const CharsetText text = Joined(texts.body, texts.trailer);
    return Write(file, EncodedText(text.bytes, LabelsOf(text)));
  }
  bool written = true;
  if (texts.opened) {
    const TextLabels labels = LabelsOf(texts.body);
    written = Write(file, std::string(kBoundaryLine) + TextPartLabels(labels) + "\n" +
                              EncodedText(texts.body.bytes, labels));
  } else {
    written = Write(file, texts.body.bytes);
  }
  // The call stands before "&& written" so that it runs, and deletes the temporary file, even
  // after an earlier write failed.
  written = CopyAttachment(file, block) && written;
  written = Write(file, TrailerPart(texts.trailer)) && written;
  return Write(file, kClosingLine) && written;
}

std::string ZoneText(int minutes) {
  // Taking the sign off first keeps the remainder positive: -570 minutes gives 9 and 30, so
  // "-0930".
  const int amount = minutes < 0 ? -minutes : minutes;
  return FormatString("%c%02d%02d", minutes < 0 ? '-' : '+', amount / 60, amount % 60);
}

}  // namespace

Moment MomentNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The values follow the order of Moment's fields, so a reordering there must be matched here.
  // tm_gmtoff is in seconds: 3600 becomes 60.
  return {local.tm_year + 1900, local.tm_mon + 1,
          local.tm_mday,        local.tm_wday,
          local.tm_hour,        local.tm_min,
          local.tm_sec,         static_cast<int>(local.tm_gmtoff / 60)};
}

std::string DateText(const Moment& moment) {
  // The remainders keep the index inside the tables: month 1 gives 0, month 12 gives 11, and a
  // month of 0 gives "Dec".
  return FormatString("%s, %d %s %d %02d:%02d:%02d", kWeekdays[moment.weekday % 7], moment.day,
                      kMonths[(moment.month + 11) % 12], moment.year, moment.hour, moment.minute,
                      moment.second);
}

std::string DateWithZone(const Moment& moment) {
  return DateText(moment) + " " + ZoneText(moment.zoneMinutes);
}

std::string MessageIdLine(const Moment& moment, std::int32_t job, std::string_view domain) {
  // A string_view need not end in a NUL, which %s requires, hence the copy.
  const std::string text(domain);
  return FormatString("Message-ID: <1.01.%d%02d%02d.%02d%02d%02d.%0*d@%s>\n", moment.year - 1900,
                      moment.month, moment.day, moment.hour, moment.minute, moment.second,
                      kJobDigits, job, text.c_str());
}

std::string CleanAddress(std::string_view text) {
  const std::size_t firstStart = text.find_first_not_of(kSeparators);
  // A text of separators alone, or an empty one, is returned unchanged.
  if (firstStart == std::string_view::npos) return std::string(text);
  for (std::size_t start = firstStart; start != std::string_view::npos;) {
    const std::size_t end = std::min(text.find_first_of(kSeparators, start), text.size());
    const std::string_view token = text.substr(start, end - start);
    if (token.find('@') != std::string_view::npos) return std::string(token);
    start = text.find_first_not_of(kSeparators, end);
  }
  // The cut is counted from the start of the text, so leading separators stay: "  postmaster and
  // more" gives "  postmaster".
  const std::size_t firstEnd = std::min(text.find_first_of(kSeparators, firstStart), text.size());
  return std::string(text.substr(0, firstEnd));
}

std::string HeaderValue(std::string_view text) {
  std::string value(text);
  for (char& c : value) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return value;
}

bool WriteMessage(std::uint32_t session, FileHandle file, const Moment& moment,
                  const CallerNames& names, std::int32_t job, std::int64_t* jobDigitsAt) {
  BlockLoan block(session);
  // Without a block nothing is written and the attachment's file stays.
  if (!block) return false;
  const Texts texts = GatherTexts(*block);
  const Header header = MessageHeader(session, *block, texts, moment, job, names);
  if (jobDigitsAt != nullptr) *jobDigitsAt = static_cast<std::int64_t>(header.jobDigitsAt);
  bool written = Write(file, header.text);
  written = WriteParts(file, *block, texts) && written;
  // Cleared even after a failed write, so a signature serves one posting; the texts were copied
  // out of the block above.
  block->signaturePresent = 0;
  return written;
}

}  // namespace zeb::server
