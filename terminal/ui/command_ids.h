// The command ids of the terminal's windows — each the id of the button
// that sends it and of its popup menu item — and the ids of the windows'
// main controls. One list for all six windows, since several share a
// command (close, previous, next, delete, compose, print).
#pragma once

namespace zeb::terminal {

inline namespace commands {
inline constexpr int kOpenFolder = 3;          // Option: "Open &mail folder"
inline constexpr int kChangeNetId = 305;       // Option: "Change/Set neti&d"
inline constexpr int kEditSignature = 306;     // Option: "Edit &signature"
inline constexpr int kEditAddressBook = 307;   // Option, MailList
inline constexpr int kClose = 301;             // every window
inline constexpr int kSaveAndClose = kClose;   // Signature: saves first
inline constexpr int kCloseWithoutSaving = 323;  // Signature
inline constexpr int kPrevious = 6;            // MailList, MailRead
inline constexpr int kNext = 7;                // MailList, MailRead
inline constexpr int kRead = 317;              // MailList: read the current mail
inline constexpr int kDelete = 303;            // MailList, MailRead: mark; AddressBook: delete
inline constexpr int kCompose = 302;           // MailList, AddressBook
inline constexpr int kReply = 11;              // MailRead
inline constexpr int kPrint = 316;             // MailRead, Signature
inline constexpr int kToggleHeaders = 318;     // MailRead
inline constexpr int kDetach = 324;            // MailRead
inline constexpr int kPost = 14;               // MailCompose
inline constexpr int kAttach = 325;            // MailCompose
inline constexpr int kRemoveAttachment = 326;  // MailCompose
inline constexpr int kAddAddress = 313;        // AddressBook
inline constexpr int kSignatureSwitch = 101;   // Signature: the button only
}  // namespace commands

inline namespace controls {
inline constexpr int kList = 0;      // MailList, AddressBook
inline constexpr int kText = 1;      // MailRead, Signature
inline constexpr int kTo = 310;      // MailCompose
inline constexpr int kSubject = 311; // MailCompose
inline constexpr int kBody = 1;      // MailCompose
inline constexpr int kAttachmentLine = 312;  // MailCompose: the attached file, in the band
}  // namespace controls

}  // namespace zeb::terminal
