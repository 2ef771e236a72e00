// The mail model: one message read for a person. The message is parsed once
// (GMime 3) and then asked for what a reader needs: its headers decoded, the
// text a reader means (the plain alternative over the HTML one, HTML turned
// into text, forwarded messages and delivery reports in readable form, every
// charset converted to UTF-8), the list of its attachments, the bytes of
// each, and what a reply takes from it. The terminal's read window, zebshow
// and zebextract all ask this library; none of them parses MIME itself.
//
// What comes out is UTF-8 with LF line ends. Nothing here touches the
// network: a message cannot make its reader fetch anything (remote images
// are never loaded, links are only text).
//
// A hostile message cannot exhaust memory or time: the parts walked and the
// nesting followed are bounded (kMaxParts, kMaxDepth; what lies beyond is
// named in a notice), a decoded part is never larger than the file, and a
// part that cannot be decoded is shown as it stands under a one-line notice,
// never silently dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeb::mail {

inline constexpr std::size_t kMaxDepth = 32;    // multiparts and messages inside each other
inline constexpr std::size_t kMaxParts = 1000;  // parts of one message walked

// A header of the reader's frame: its name as shown ("From", "To", "Cc",
// "Subject", "Date") and its value unfolded and decoded.
struct HeaderLine {
  std::string name;
  std::string value;
};

// A part the caller can save: every part that is not the text shown (and
// inline text parts after the first, which are shown and offered both),
// each uuencoded block found in a text part, a forwarded message (as .eml).
struct Attachment {
  int number = 0;          // 1, 2, ... in the order the parts stand
  std::string name;        // the file name it is saved under: decoded, safe
                           // (attachment_files.h), never empty
  std::string type;        // "image/png", lower case
  std::uint64_t size = 0;  // bytes it saves as
};

// What a reader sees of the message.
struct Reading {
  std::vector<HeaderLine> headers;  // From, To, Cc, Subject, Date, those present, in that order
  std::string text;                 // the text shown, notices included
  std::vector<Attachment> attachments;

  // What a reply takes.
  std::string replyTo;   // Reply-To when present, else From: decoded, "Name <address>, ..."
  std::string fromName;  // From's display name, else its address
  std::string subject;   // decoded
  std::string date;      // the Date value as written, unfolded
};

class Message {
 public:
  // Nothing when the file cannot be read.
  static std::optional<Message> FromFile(const std::string& path);
  static Message FromBytes(std::string_view bytes);

  Message(Message&&) noexcept;
  Message& operator=(Message&&) noexcept;
  ~Message();

  const Reading& reading() const;

  // Writes attachment `number` (its Attachment::number) to the open file
  // descriptor: the part's bytes with its transfer encoding undone and
  // nothing else changed (no charset conversion), or a forwarded message
  // as it stands. False when there is no such attachment or a write fails.
  bool WriteAttachment(int number, int fd) const;

 private:
  struct Impl;
  explicit Message(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zeb::mail
