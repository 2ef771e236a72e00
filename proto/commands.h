// The command codes that the two modules exchange, with their names. Both
// modules build from this one list.
#pragma once

#include <cstdint>

namespace zeb::proto {

enum class Command : std::uint16_t {
  FetchMail = 1,
  Ready = 8,
  Exit = 9,
  PostBegin = 28,
  PostText = 29,
  PostEnd = 30,
  PostSubject = 35,
  FolderRequest = 41,
  DeleteMail = 48,
  PostTo = 70,
  Hello = 80,
  Domain = 107,
  NetId = 108,
  SigBegin = 109,
  SigLine = 110,
  SigEnd = 111,
  RebuildTick = 116,
  ExtendTick = 117,
  FolderBegin = 300,
  FolderData = 301,
  FolderEnd = 302,
  MailBegin = 400,
  MailData = 401,
  MailEnd = 402,
  Register = 600,
  ChangeNetId = 601,
  FolderName = 700,
  CoSysop = 808,
  AttachText = 809,
  AttachBegin = 810,
  AttachAbort = 811,
  AttachNext = 812,
  AttachData = 813,
  AttachHeaderEnd = 814,
};

constexpr std::uint16_t Code(Command c) {
  return static_cast<std::uint16_t>(c);
}

// The command's name ("FetchMail"), or nullptr for a code not in the set.
const char* CommandName(std::uint16_t code);

}  // namespace zeb::proto
