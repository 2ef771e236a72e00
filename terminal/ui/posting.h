// Posting the composed mail: the packets that carry it to the server, in
// the order the server takes them —
//
//   SigBegin, SigLine..., SigEnd   the signature file, when the signature is on
//   PostBegin, PostTo, PostSubject the charset (posting_texts.h), To (at most
//                                  127 bytes), Subject cut to 127 bytes
//   PostText, PostText             with an attachment: the opening of the text part
//   PostText...                    the wrapped body with one LF appended, in
//                                  pieces of at most 200 bytes
//   PostEnd                        without an attachment; with one:
//   AttachBegin, AttachText x2,    the attachment part's header, then one
//   AttachHeaderEnd, AttachData... AttachData (165 bytes in 220 base64
//   PostEnd                        characters and LF) per AttachNext, and
//                                  PostEnd when the file is exhausted.
//
// The server answers PostEnd with the outcome (the session's packet
// handling shows it, ShowPostingRefusal naming a refusal's reason). A
// posting is refused before any packet goes out, with a message box and the
// composer left as it is, while an earlier posting's upload still runs (the
// server would mix the two), when the To text is not a list of addresses
// that can be sent (the box says what is wrong with it, proto/address_list.h)
// or is longer than the 127 bytes that go out (a cut list could name
// someone else),
// when the body does not fit messageBuffer, or when the chosen attachment
// cannot be opened.
// SendNextChunk and EndUpload, which the server's answers drive, are in
// windows.h.
#pragma once

#include <string>

#include "platform/ui/ui.h"

namespace zeb::terminal {

// Posts what the compose window holds and closes it; false when refused.
bool PostMail(ui::Window composer);
// The open-file dialog: a confirmed choice becomes the attachment, a
// cancelled one drops any earlier choice.
void ChooseAttachment();
// The chosen file's name, without drive and directory, in UTF-8: what the
// posting names the attachment and the composer's band shows.
std::string AttachmentName();

}  // namespace zeb::terminal
