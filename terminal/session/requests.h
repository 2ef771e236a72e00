// The terminal's requests to the server, kept in the order the caller made
// them, so that every confirmed action goes out exactly once and in order:
// each step of PLUGPROCESS sends the oldest one waiting, and it stays queued
// until its answer comes back.
//
//   kind           sent                          answer
//   FolderRequest  41, after "May take a while"  300, 301..., 302
//                  (also an open list's refresh,
//                  folder_refresh.h)
//   ChangeNetId    601 with its own NetID        601
//   FetchMail      1 with record and name        400 (the name), 401..., 402;
//                                                402 with value 0; or nothing
//   Exit           9, last                       9 (the module ends)
//
// The server answers each request within the call that received it, and the
// hosts keep packets in order, so an answer belongs to the oldest request of
// its kind in flight (a fetch's: the one of its name). A fetch the server has
// no file for gets no answer at all; that shows when a request sent after it
// is answered, and the reader is told if it was waiting for that message.
//
// One folder request in flight at a time, the next one waiting (two waiting
// ones are one); one fetch per message name, however often the caller asks
// for it before it arrives. When the queue is full, a request is refused
// with a message box.
#pragma once

#include <cstdint>
#include <string_view>

#include "terminal/session/terminal_session.h"

namespace zeb::terminal {

// Queues a request; false when it was refused (and the caller told).
bool QueueRequest(RequestKind kind, std::uint16_t value = 0, std::string_view text = {});
// Sends the oldest waiting request when it may go; false when none went.
bool SendNextRequest(std::uint32_t session);
// An answer of `kind` arrived (a fetch's with its message file name, or an
// empty name for a refusal, which answers the oldest fetch). The request it
// answers leaves the queue, copied to *answered; fetches sent before it
// leave as unanswered. False when no request was waiting for this answer.
bool TakeAnswer(RequestKind kind, std::string_view name, Request* answered = nullptr);
// Whether a request of the kind is queued, waiting or under way.
bool IsQueued(RequestKind kind);
// The message file's fetch, if one is queued, keeps nothing that arrives
// (its record has been compacted away; the fetch still empties the server).
void DiscardFetch(std::string_view name);

}  // namespace zeb::terminal
