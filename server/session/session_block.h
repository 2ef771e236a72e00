// SessionBlock: everything the server module knows about one caller's
// session, kept in the 6000-byte block that the host creates for it and
// lends to the module for the length of one call (AlLendBlock/AlEndLoan).
//
// The block is a plain struct of fixed-width fields in the order below; it
// holds no owning C++ object, since the host owns its memory. Texts are
// NUL-terminated 8-bit strings in fixed arrays, and every copy into one is
// bounded by the array; the posting's texts are in the set postCharset
// names, and a cut of one of a UTF-8 posting keeps its characters whole. File handles hold kNoFile
// while no file is open. The message buffer, the attachment's buffer, the id table, the rebuild's
// record buffer and the served-names ledger are the module's own
// allocations, freed by PLUGDESTROY.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/files/files.h"

namespace zeb::server {

class ServedNames;

inline constexpr std::uint16_t kBlockSize = 6000;
inline constexpr std::size_t kMessageBufferSize = 65000;
// The attachment's lines are gathered and written to its file in blocks.
inline constexpr std::int32_t kAttachBufferSize = 32 * 1024;

// Plug-in states, kept by the host for each session.
enum class PluginState : std::uint16_t {
  Ending = 9,          // PLUGPROCESS returns 2: the host ends the session
  Running = 11,        // nothing to do
  RebuildWalk = 108,   // the NetID register is rebuilt, one user id per step
  RebuildQuery = 113,  // the register is missing: ask the host for the user ids
  RegisterWait = 114,  // another session rebuilds the register: ask again
};

struct SessionBlock {
  char tagString[80];          // text of the tag line of posted mail (ZEBTagString)
  char siteDir[25];            // site code, rewritten into the site directory name
  char userName[80];           // account below usr that holds the callers' mailboxes
  char* messageBuffer;         // kMessageBufferSize bytes: the text being posted
  char mailTo[128];            // To text of the message being posted
  char mailSubject[128];       // its Subject
  char localSite[80];          // this site's UUCP name (LocalSite)
  char domainName[80];         // the BBS's mail domain (DomainName)
  char bbsName[80];            // BBSName
  char tag[80];                // ZEBTag setting text
  char sitePrefix[8];          // first five characters of localSite
  char winNetDir[80];          // root of the site's UUCP tree (WinNetDir)
  char signatureText[3208];    // signature block of the message being posted
  std::int16_t signaturePresent;
  std::int16_t fileId;         // number of the current spool job
  std::int32_t idCount;        // user ids in the host's list during a rebuild
  std::int32_t walkId;         // user id the rebuild handles next
  char netId[21];              // the caller's NetID, at most 20 characters
  char deleteName[15];         // file name given by DeleteMail
  std::int32_t idSlots;        // one more than the highest user id of the list
  std::int16_t moduleNamed;    // PLUGNEXTDLL has named the terminal module
  std::int16_t tagEnabled;     // posted mail gets the tag line
  std::int16_t attachPresent;  // the message being posted has an attachment
  char attachPath[256];        // the attachment's temporary file
  std::int16_t attachLost;     // the attachment's file could not be made or written whole
  std::int32_t attachBuffered; // bytes of the attachment waiting in attachBuffer
  char* attachBuffer;          // kAttachBufferSize bytes from AttachBegin to PostEnd, or null
  std::int16_t mailCost;       // charge per 1000 bytes of fetched mail, >= 0
  std::int16_t newsCost;       // charge per 1000 bytes of posted mail, >= 0
  FileHandle registerFile;     // netid.dat while a rebuild runs
  FileHandle attachFile;       // the attachment file from AttachBegin to PostEnd
  std::int16_t attachAllowed;  // callers may attach files
  std::int32_t* idTable;       // a rebuild's user ids, ascending (idCount), or null
  std::int16_t bodyOverflow;       // the posted text did not fit the message buffer
  std::int16_t signatureOverflow;  // the signature did not fit signatureText
  ServedNames* servedNames;        // the caller's served names, from the first use on
  std::uint8_t* rebuildRecords;    // rebuilt records not yet written, or null
  std::int32_t rebuildBuffered;    // how many records wait in rebuildRecords
  std::int32_t rebuildEnd;         // records the rebuild has appended (the next user id)
  std::int16_t rebuildFailed;      // a write failed: the rebuilt register is not put in place
  std::int16_t netIdPending;       // the register could not settle netId: try again
  std::uint16_t postCharset;       // the last PostBegin's value: the set of the posting's
                                   // texts, its signature's too (proto/post_charset.h)
};

static_assert(sizeof(SessionBlock) <= kBlockSize, "SessionBlock must fit the host's block");

// Borrows a session's block for the length of a scope; the loan ends when
// the scope does, on every path. get() is null when the host has no block.
class BlockLoan {
 public:
  explicit BlockLoan(std::uint32_t session);
  ~BlockLoan();
  BlockLoan(const BlockLoan&) = delete;
  BlockLoan& operator=(const BlockLoan&) = delete;

  SessionBlock* get() const { return block_; }
  SessionBlock* operator->() const { return block_; }
  SessionBlock& operator*() const { return *block_; }
  explicit operator bool() const { return block_ != nullptr; }

 private:
  std::uint32_t session_;
  SessionBlock* block_;
};

}  // namespace zeb::server
