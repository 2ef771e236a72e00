// TerminalSession: the terminal module's one record, module-wide, from
// PLUGINIT to PLUGDESTROY. It serves one caller: the server's answers, the
// caller's NetID and folder, the requests waiting for the server, the
// transfers under way, the local store's position, the progress display,
// and the state of the six windows.
//
// A plain struct of fixed-width fields: texts are NUL-terminated 8-bit
// strings in fixed arrays, every copy into one bounded by its array; file
// handles hold kNoFile while no file is open; window handles 0 while the
// window does not exist.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files/files.h"
#include "platform/ui/ui.h"
#include "proto/folder_record.h"
#include "proto/packet.h"

namespace zeb::terminal {

inline constexpr std::size_t kMessageBufferSize = 65000;

// Terminal states of the opening exchange; PLUGPROCESS acts on them. Once
// idle, each step sends the next queued request (requests.h).
enum class TerminalState : std::uint16_t {
  MainWindow = 8,  // send Ready and open the option window
  Idle = 11,
  Opening = 80,  // send Hello
};

// A request to the server, queued in the order the caller made it
// (requests.h). Its text is the new NetID or the message file name.
enum class RequestKind : std::uint8_t { FolderRequest, ChangeNetId, FetchMail, Exit };
inline constexpr std::size_t kRequestTextSize = 21;
inline constexpr std::size_t kMaxRequests = 512;

struct Request {
  RequestKind kind;
  std::uint8_t sent;     // out to the server, its answer awaited
  std::uint8_t discard;  // FetchMail: the record went meanwhile; keep nothing that arrives
  std::uint16_t value;   // FetchMail: the record's number when it was asked for
  char text[kRequestTextSize];
};

// The six window classes, in the order they are registered.
enum WindowKind : int {
  kOptionWindow,
  kMailListWindow,
  kMailReadWindow,
  kMailComposeWindow,
  kSignatureWindow,
  kAddressBookWindow,
  kWindowKinds,
};

// Where the composer's attachment upload stands. The server's AttachNext
// moves it from the part header or a piece to the next piece, or to
// Complete when the file is exhausted (PostEnd sent); the server's PostEnd
// answer ends it. A posting is refused while one runs.
enum class UploadState : std::uint16_t {
  Idle,
  HeaderSent,  // the part header is out, waiting for AttachNext
  PieceSent,   // a base64 line is out, waiting for AttachNext
  Complete,    // the terminal's PostEnd is out, waiting for the server's
};

struct WindowState {
  ui::Window handle;  // 0 while the window does not exist
  std::int16_t open;  // the open flag (listOpen, readOpen, ...)
  ui::Menu popup;     // its popup menu while it exists
};

struct TerminalSession {
  std::uint32_t session;
  TerminalState state;
  ui::Window mdiClient;
  char savedCaption[80];   // caption of the active MDI child at start
  char caption[80];        // "ZEB Mail"
  char confirmText[80];    // what the confirmation dialog shows
  char moduleDir[256];     // the module file's directory, with its separator
  char siteDir[13];        // site directory name from Hello
  char localDir[256];      // moduleDir and siteDir: the local mail store
  char mailDomain[128];
  char netId[21];
  char mailAddress[128];   // netId@mailDomain
  char newNetId[21];       // the NetID typed into the change dialog
  char folderName[proto::kMaxText + 1];  // zebNNNNN, as long as the user id makes it
  std::int16_t attachAllowed;
  std::int16_t signatureOn;
  char* messageBuffer;     // kMessageBufferSize bytes, the windows' shared text buffer
  proto::OutPacket outPacket;
  FileHandle folderFile = kNoFile;   // the local index, open from FolderBegin to FolderEnd
  FileHandle messageFile = kNoFile;  // the message being received (under its
                                     // transfer name), MailBegin to MailEnd
  char receivingName[proto::kMaxText + 1];               // the message file name of MailBegin
  std::uint8_t partialRecord[proto::kFolderRecordSize];  // a record not yet received whole
  std::uint16_t partialBytes;
  std::uint16_t recordCount;
  std::int16_t currentRecord;                 // the reader's record, else the list's selection
  char readerName[proto::kBaseNameSize + 1];  // base name of the reader's message
  std::int16_t deletionsPending;
  std::int16_t compactionDeferred;  // the list closed while a folder transfer ran
  std::int16_t listBroughtForward;  // the mail list came to the front: ask for new mail
  std::int16_t unloading;           // the module is unloaded: windows close without asking
  std::int64_t folderAskedAt;       // monotonic nanoseconds of the last folder request
  Request requests[kMaxRequests];   // queued and in flight, oldest first
  std::uint16_t requestCount;
  std::uint16_t spinnerIndex;
  std::uint16_t spinShownRecently;  // progress texts shown lately (SpinStep's allowance)
  std::int64_t spinCountedAt;       // monotonic nanoseconds the allowance was counted at
  std::int16_t spinHidden;          // the text at spinnerIndex is not shown yet
  ui::Object fixedFont;
  ui::FileDialog fileDialog;

  WindowState windows[kWindowKinds];

  // The reader.
  std::int16_t fullHeaders;
  std::int16_t mimeMessage;
  std::int16_t decodedView;  // 1: the decoded view, reply and detach; 0: the literal ones
  // The composer's attachment.
  std::int16_t attachChosen;
  char attachPath[256];
  FileHandle attachFile = kNoFile;  // open from the posting to the end of the upload
  UploadState upload;
  // Printing.
  std::int16_t printAborted;
  ui::Window printDialog;
};

// The module's one session record.
TerminalSession& Session();

}  // namespace zeb::terminal
