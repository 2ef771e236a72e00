// The queue of requests to the server; see requests.h.
#include "terminal/session/requests.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "proto/commands.h"
#include "terminal/session/folder_refresh.h"
#include "terminal/session/progress.h"
#include "terminal/ui/windows.h"

namespace zeb::terminal {
namespace {

using proto::Command;

// A view of the occupied entries only. Its length is fixed when it is made, so after a Remove it
// still counts the old number and has to be taken again.
std::span<Request> Queued() {
  TerminalSession& s = Session();
  return {s.requests, s.requestCount};
}

// Closes the gap by moving the later requests down one place, which keeps the queue oldest first.
// `at` must be below requestCount, and references to entries from `at` on then name a different
// request.
void Remove(std::size_t at) {
  TerminalSession& s = Session();
  std::copy(s.requests + at + 1, s.requests + s.requestCount, s.requests + at);
  --s.requestCount;
}

// An empty name matches a request of the kind whatever its text.
bool Holds(const Request& r, RequestKind kind, std::string_view name) {
  return r.kind == kind && (name.empty() || FieldText(r.text) == name);
}

// A request that is queued already need not be queued again: a folder
// request not yet sent, or any fetch of the same message.
bool Redundant(RequestKind kind, std::string_view text) {
  // ChangeNetId and Exit are never redundant: two NetID changes in a row both go out, in order.
  return std::ranges::any_of(Queued(), [&](const Request& r) {
    if (kind == RequestKind::FolderRequest) return Holds(r, kind, {}) && r.sent == 0;
    return kind == RequestKind::FetchMail && Holds(r, kind, text);
  });
}

// A folder request waits while another one is in flight.
bool MayGo(const Request& next) {
  // Only the oldest waiting request is tested, so a held folder request also holds those behind
  // it. With a folder request in flight, then a second one and a fetch waiting, neither goes until
  // the first is answered.
  return next.kind != RequestKind::FolderRequest ||
         std::ranges::none_of(Queued(), [](const Request& r) {
           return r.sent != 0 && r.kind == RequestKind::FolderRequest;
         });
}

void Send(std::uint32_t session, const Request& r) {
  const std::string_view text = FieldText(r.text);
  switch (r.kind) {
    case RequestKind::FolderRequest:
      ShowStatus("May take a while...");
      SendPacketAs(session, Command::FolderRequest, 0);
      NoteFolderAsked(MonotonicNow());
      break;
    case RequestKind::ChangeNetId:
      SendPacketAs(session, Command::ChangeNetId, static_cast<std::uint16_t>(text.size()), text);
      break;
    case RequestKind::FetchMail:
      SendPacketAs(session, Command::FetchMail, r.value, text);
      break;
    case RequestKind::Exit:
      SendPacketAs(session, Command::Exit, 0);
      break;
  }
}

// The reader is told when the message it waits for did not come.
void TellUnanswered(std::string_view messageName) {
  const TerminalSession& s = Session();
  if (s.windows[kMailReadWindow].open == 0) return;
  // The reader keeps a base name without extension: a reader on "abc" is told only about the fetch
  // of "abc.001".
  if (messageName != FormatString("%s.001", s.readerName)) return;
  ShowNotice("The server did not send the message you asked to read, so it cannot be shown.");
  CloseReaderLeftEmpty(messageName);
}

}  // namespace

// True also when an equal request already queued stands in for this one. Of the 512 places, other
// kinds are refused once 511 are taken, Exit only at 512.
bool QueueRequest(RequestKind kind, std::uint16_t value, std::string_view text) {
  TerminalSession& s = Session();
  if (Redundant(kind, text)) return true;
  // The last place is kept for Exit, so the caller can always leave.
  if (s.requestCount >= kMaxRequests - (kind == RequestKind::Exit ? 0 : 1)) {
    ShowNotice(
        "The server has not yet answered your earlier requests, so this one could not be "
        "made. Please try again when they have been answered.");
    return false;
  }
  Request& r = s.requests[s.requestCount++];
  // The slot may still hold a request that Remove moved down, so every field is set anew.
  r = Request{.kind = kind, .sent = 0, .discard = 0, .value = value, .text = {}};
  CopyText(r.text, text);
  return true;
}

bool SendNextRequest(std::uint32_t session) {
  const std::span<Request> queued = Queued();
  const auto next = std::ranges::find(queued, std::uint8_t{0}, &Request::sent);
  if (next == queued.end() || !MayGo(*next)) return false;
  Send(session, *next);
  if (next->kind == RequestKind::Exit) {
    Remove(static_cast<std::size_t>(next - queued.begin()));  // answered by the module's end
  } else {
    next->sent = 1;
  }
  return true;
}

bool TakeAnswer(RequestKind kind, std::string_view name, Request* answered) {
  const std::span<Request> queued = Queued();
  const auto match = std::ranges::find_if(
      queued, [&](const Request& r) { return r.sent != 0 && Holds(r, kind, name); });
  if (match == queued.end()) return false;
  if (answered != nullptr) *answered = *match;
  // Fetches sent before the answered request went unanswered.
  std::vector<std::string> unanswered;
  // Each removal ahead of the answered request lowers its index. With fetch A, a folder request
  // and fetch B in flight, B's answer starts at 2; A leaves, the folder request stays, and B is
  // removed at 1.
  std::size_t at = static_cast<std::size_t>(match - queued.begin());
  for (std::size_t i = 0; i < at;) {
    const Request& r = Session().requests[i];
    if (r.sent == 0 || r.kind != RequestKind::FetchMail) {
      ++i;
      continue;
    }
    // The name is copied because Remove overwrites the entry; a discarded fetch leaves without a
    // notice.
    if (r.discard == 0) unanswered.emplace_back(FieldText(r.text));
    Remove(i);
    --at;
  }
  Remove(at);
  for (const std::string& fetch : unanswered) TellUnanswered(fetch);
  return true;
}

bool IsQueued(RequestKind kind) {
  return std::ranges::any_of(Queued(), [kind](const Request& r) { return r.kind == kind; });
}

// The request stays queued, so its answer still finds it, and TakeAnswer's copy carries the mark
// to the caller.
void DiscardFetch(std::string_view name) {
  for (Request& r : Queued()) {
    if (Holds(r, RequestKind::FetchMail, name)) r.discard = 1;
  }
}

}  // namespace zeb::terminal
