// Names of the command codes, for logs, dumps and tests. Every code in the
// Command set has exactly one name, spelled as the system spells it; any other
// code has none.
#include "proto/commands.h"

namespace zeb::proto {

// Turns a raw 16-bit code into a string through one switch, with no table or other state. The
// returned pointer refers to a literal, so it stays valid for the life of the program and must not
// be freed. A new Command needs a case here as well as its enumerator in the header; without one
// its code gets nullptr, just as an unknown code does.
const char* CommandName(std::uint16_t code) {
  // The cast is defined for all 16-bit values, since Command has std::uint16_t as its fixed
  // underlying type; 2, for example, matches no case. There is no default label, so a compiler
  // that warns of unhandled enumerators can report a forgotten one.
  switch (static_cast<Command>(code)) {
    case Command::FetchMail:
      return "FetchMail";
    case Command::Ready:
      return "Ready";
    case Command::Exit:
      return "Exit";
    case Command::PostBegin:
      return "PostBegin";
    case Command::PostText:
      return "PostText";
    case Command::PostEnd:
      return "PostEnd";
    case Command::PostSubject:
      return "PostSubject";
    case Command::FolderRequest:
      return "FolderRequest";
    case Command::DeleteMail:
      return "DeleteMail";
    case Command::PostTo:
      return "PostTo";
    case Command::Hello:
      return "Hello";
    case Command::Domain:
      return "Domain";
    case Command::NetId:
      return "NetId";
    case Command::SigBegin:
      return "SigBegin";
    case Command::SigLine:
      return "SigLine";
    case Command::SigEnd:
      return "SigEnd";
    case Command::RebuildTick:
      return "RebuildTick";
    case Command::ExtendTick:
      return "ExtendTick";
    case Command::FolderBegin:
      return "FolderBegin";
    case Command::FolderData:
      return "FolderData";
    case Command::FolderEnd:
      return "FolderEnd";
    case Command::MailBegin:
      return "MailBegin";
    case Command::MailData:
      return "MailData";
    case Command::MailEnd:
      return "MailEnd";
    case Command::Register:
      return "Register";
    case Command::ChangeNetId:
      return "ChangeNetId";
    case Command::FolderName:
      return "FolderName";
    case Command::CoSysop:
      return "CoSysop";
    case Command::AttachText:
      return "AttachText";
    case Command::AttachBegin:
      return "AttachBegin";
    case Command::AttachAbort:
      return "AttachAbort";
    case Command::AttachNext:
      return "AttachNext";
    case Command::AttachData:
      return "AttachData";
    case Command::AttachHeaderEnd:
      return "AttachHeaderEnd";
  }
  // Code 0 or 2 ends here; test the result before using it as text.
  return nullptr;
}

}  // namespace zeb::proto
