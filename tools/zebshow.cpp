// zebshow: a mail message as the terminal's read window shows it, printed as
// UTF-8 with LF line ends, for people and scripts.
//
//   zebshow MESSAGE            the decoded view (mail/decoded_view.h)
//   zebshow --reply MESSAGE    what a reply starts with: "To: ", "Subject: ",
//                              an empty line, then the attribution and the
//                              quoted text (mail/reply_text.h)
//   zebshow --literal MESSAGE  the description's partial view (the first
//                              From, Subject and Date lines between rules,
//                              then the body as it stands in the file)
//   zebshow --full MESSAGE     the whole file, line for line
//
// The text is exactly the window's, CR LF made LF. Exit status: 0 shown;
// 1 the message cannot be read; 2 usage.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "mail/decoded_view.h"
#include "mail/mail_message.h"
#include "mail/reply_text.h"
#include "platform/text/text.h"
#include "terminal/ui/message_view.h"

namespace {

constexpr char kUsage[] = "usage: zebshow [--reply | --literal | --full] MESSAGE\n";
constexpr char kHelp[] =
    "usage: zebshow [--reply | --literal | --full] MESSAGE\n"
    "Prints the mail message in the file MESSAGE as the ZEB Mail reader shows it:\n"
    "its From, To, Cc, Subject and Date decoded, the text a reader means (the plain\n"
    "alternative, HTML as text, every charset converted), then its attached files.\n"
    "Output is UTF-8.\n"
    "\n"
    "  --reply    the text a reply to the message starts with\n"
    "  --literal  the reader's literal partial view: From, Subject, Date, raw body\n"
    "  --full     the whole file, line for line\n"
    "  --help     this text\n"
    "  --version  the program's version\n";

int Fail(const std::string& path) {
  std::fprintf(stderr, "zebshow: %s: %s\n", path.c_str(), std::strerror(errno));
  return 1;
}

int Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int ShowDecoded(const char* path, bool reply) {
  const std::optional<zeb::mail::Message> message = zeb::mail::Message::FromFile(path);
  if (!message) return Fail(path);
  if (!reply) return Print(zeb::mail::DecodedViewText(message->reading(), path));
  const zeb::mail::ReplyText text = zeb::mail::ReplyTo(message->reading());
  return Print("To: " + text.to + "\nSubject: " + text.subject + "\n\n" + text.quoted);
}

int ShowLiteral(const char* path, bool full) {
  zeb::terminal::MessageView view;
  if (!zeb::terminal::BuildMessageView(path, full, view)) return Fail(path);
  return Print(zeb::LfLineEnds(view.text));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (argc == 2 && first == "--help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && first == "--version") {
    std::printf("zebshow (ZEB Mail) %s\n", ZEB_VERSION);
    return 0;
  }
  if (argc == 2 && argv[1][0] != '-') return ShowDecoded(argv[1], false);
  if (argc == 3 && argv[2][0] != '-') {
    if (first == "--reply") return ShowDecoded(argv[2], true);
    if (first == "--literal") return ShowLiteral(argv[2], false);
    if (first == "--full") return ShowLiteral(argv[2], true);
  }
  std::fputs(kUsage, stderr);
  return 2;
}
