// Printing the text of a multi-line edit field, line for line as the field
// holds it: the reader's message as shown, the signature editor's text.
//
// The caller picks printer, copies and collation in the system's print
// dialog. The page is plain: the printer's default font, H = character
// height + external leading, W = printable width / average character width
// characters per line (a longer line is cut, never wrapped), P = printable
// height / H lines per page, each tab printed as nine blanks, no header,
// footer or page number. While the job runs the owner window is disabled
// and the "Printing..." dialog (dialog 3) over it offers Cancel; ABORTPROC
// keeps the rest of the program responsive while pages spool. The job is
// named after the owner's caption, at most 39 characters.
#pragma once

#include <cstdint>

#include "platform/ui/ui.h"

namespace zeb::terminal {

// 1 when printed, or when there was nothing to do (the print dialog
// cancelled); 0 when the job failed or the caller cancelled it.
std::int16_t PrintEditText(ui::Window owner, ui::Window field);

}  // namespace zeb::terminal
