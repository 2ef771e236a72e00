// The site settings of the server module: section "ZEBOV!" of zeb.ini, read
// at every session start into the session block.
//
//   key           unset or missing                     effect
//   UserName      "NotSetYet" written back; refuse     userName
//   LocalSite     as UserName                          localSite, sitePrefix (5 chars)
//   DomainName    as UserName                          domainName
//   BBSName       as UserName                          bbsName
//   Attachment    "Yes" written back                   attachAllowed: 0 for "no", else 1
//   ZEBTag        "Yes" written back and used          tag; tagEnabled: 0 for "NO", else 1
//   ZEBTagString  "ZEB Mail" written back and used     tagString
//   WinNetDir     "NotSetYet" written back and logged; refuse   winNetDir
//   MailCost      "0" written back, 0 used             mailCost (absolute value)
//   NewsCost      "0" written back, 0 used             newsCost (absolute value)
//
// A text key is unset when it reads "NotSetYet" in any case, so a missing key
// and one written as NotSetYet are the same. Texts are cut to 79 bytes, a
// UTF-8 text (valid UTF-8 with 8-bit bytes: BBSName or ZEBTagString as an
// editor writes them today) on a character boundary. An integer key reading -1 (also what a value
// that is not a number reads as) counts as missing; a cost that was not a number is logged, naming
// the key, when it is written back. Every key is read, also once a reason to refuse has been found,
// so the sysop finds all unset keys in one go.
//
// A UserName that is not a plain directory name (platform/files'
// IsPlainFileName, no control byte), or a LocalSite that is not a UUCP node
// name (letters, digits and '-'), refuses the session with a log line that
// names the key: both reach paths and the spool's files.
//
// The host log also gets the settings file's path and the reason when it is
// missing (a fresh installation: every key is written back) or cannot be read
// (the session is refused and the file left alone), and a WinNetDir that is
// not a directory, with the reason.
#pragma once

#include <cstdint>

#include "server/session/session_block.h"

namespace zeb::server {

inline constexpr char kSettingsFile[] = "zeb.ini";
inline constexpr char kSettingsSection[] = "ZEBOV!";
inline constexpr char kUnset[] = "NotSetYet";

// Fills the block from the settings; false when the session must not start.
bool ReadSettings(std::uint32_t session, SessionBlock& block);

}  // namespace zeb::server
