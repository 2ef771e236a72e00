// The outgoing message writer; see message_writer.h.
#include "server/gateway/message_writer.h"

#include <ctime>
#include <vector>

#include "hosts/server/alchemw.h"
#include "platform/text/text.h"
#include "server/session/session_block.h"

namespace zeb::server {
namespace {

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kSeparators = " <>\t\n\"";
constexpr std::string_view kBoundaryLine = "\r\n--ZEB0123456789\n";

// The From and Reply-To value: the address, then the names or the handle
// unless the caller posts anonymously.
std::string SenderValue(std::uint32_t session, const std::string& address,
                        const CallerNames& names) {
  if (AlHasFlag(session, "zebanon")) return address;
  if (AlHasFlag(session, "zebhandle")) return address + " (" + HeaderValue(names.handle) + ")";
  return address + " (" + HeaderValue(names.firstName) + " " + HeaderValue(names.lastName) + ")";
}

std::string Header(std::uint32_t session, const SessionBlock& block, const Moment& moment,
                   const CallerNames& names) {
  const std::string netId = HeaderValue(FieldText(block.netId));
  const std::string domain(FieldText(block.domainName));
  const std::string bbsName(FieldText(block.bbsName));
  const std::string to = HeaderValue(FieldText(block.mailTo));
  const std::string date = DateText(moment);
  const std::string address = netId + "@" + domain;
  const std::string sender = SenderValue(session, address, names);

  std::string header;
  header += "From " + address + " " + date + "\n";
  header += "Received: by " + domain + " ( " + bbsName + " )\n";
  header += FormatString("\tid %02d%02d%02d%02d for ", moment.day, moment.hour, moment.minute,
                   moment.second) +
            CleanAddress(to) + "\n";
  header += "MIME-Version: 1.0\n";
  if (block.attachPresent) {
    header += "Content-Type: multipart/mixed; boundary=\"ZEB0123456789\"\n";
  }
  header += "Reply-To: " + sender + "\n";
  header += "From: " + sender + "\n";
  header += "To: " + to + "\n";
  header += "Subject: " + HeaderValue(FieldText(block.mailSubject)) + "\n";
  header += "Date: " + date + "\n";
  header += MessageIdLine(moment, domain);
  header += "X-Plug-In: ZEB Internet Mail\n";
  header += "Organization: " + bbsName + "\n\n";
  return header;
}

bool Write(FileHandle file, std::string_view text) {
  return WriteFile(file, text.data(), static_cast<std::uint32_t>(text.size())) >= 0;
}

// Copies the attachment part byte for byte and deletes its file; a file
// that does not open contributes nothing.
bool CopyAttachment(FileHandle file, const char* path) {
  bool written = true;
  FileHandle attachment = path[0] != '\0' ? OpenFile(path, FileAccess::Read) : kNoFile;
  if (attachment != kNoFile) {
    std::vector<std::uint8_t> chunk(64 * 1024);
    std::int32_t n;
    while (written && (n = ReadFile(attachment, chunk.data(), chunk.size())) > 0) {
      written = WriteFile(file, chunk.data(), static_cast<std::uint32_t>(n)) >= 0;
    }
    CloseFile(attachment);
  }
  if (path[0] != '\0') RemoveFile(path);
  return written;
}

}  // namespace

Moment MomentNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::string DateText(const Moment& moment) {
  return FormatString("%s, %d %s %d %02d:%02d:%02d", kWeekdays[moment.weekday % 7], moment.day,
                kMonths[(moment.month + 11) % 12], moment.year, moment.hour, moment.minute,
                moment.second);
}

std::string MessageIdLine(const Moment& moment, std::string_view domain) {
  const std::string text(domain);
  return FormatString("Message-ID: <1.01.%d%02d%02d.%02d%02d%02d@%s>\n", moment.year - 1900,
                moment.month, moment.day, moment.hour, moment.minute, moment.second,
                text.c_str());
}

std::string CleanAddress(std::string_view text) {
  const std::size_t firstStart = text.find_first_not_of(kSeparators);
  if (firstStart == std::string_view::npos) return std::string(text);
  for (std::size_t start = firstStart; start != std::string_view::npos;) {
    const std::size_t end = std::min(text.find_first_of(kSeparators, start), text.size());
    const std::string_view token = text.substr(start, end - start);
    if (token.find('@') != std::string_view::npos) return std::string(token);
    start = text.find_first_not_of(kSeparators, end);
  }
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
                  const CallerNames& names) {
  BlockLoan block(session);
  if (!block) return false;
  bool written = Write(file, Header(session, *block, moment, names));
  if (block->messageBuffer != nullptr) {
    written = Write(file, FieldText(block->messageBuffer, kMessageBufferSize)) && written;
  }
  if (block->attachPresent) {
    written = CopyAttachment(file, block->attachPath) && written;
    written = Write(file, kBoundaryLine) && written;
    written = Write(file, "Content-Type: text/plain; charset=us-ascii\n") && written;
  }
  if (block->signaturePresent) {
    written = Write(file, FieldText(block->signatureText)) && written;
    block->signaturePresent = 0;
  }
  if (block->tagEnabled) {
    written = Write(file, "\n\n * " + std::string(FieldText(block->tagString)) + "\n") && written;
  }
  if (block->attachPresent) written = Write(file, "\r\n--ZEB0123456789--\n") && written;
  return written;
}

}  // namespace zeb::server
