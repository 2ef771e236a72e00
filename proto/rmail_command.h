// The command line of a mail job's execute file: "C rmail" and one argument
// per recipient, which the neighbour's uuxqt splits at the blanks and hands
// to rmail without a shell.
//
// An address of letters, digits and the characters @ . ! % _ + = , - /
// goes as it stands ("C rmail bob@example.org carol@example.org"). When an
// address holds any other character (a quoted local part, a "'" or "&"),
// the line is quoted: a "Q" line comes before it (Taylor UUCP's quoted
// arguments) and every byte outside that set is written as a backslash and
// three octal digits, so "john smith"@x goes as \042john\040smith\042@x
// and uuxqt unquotes it into exactly the address. Quoted or not, the line
// holds no blank inside an argument and no character that a shell or a
// uuxqt that does not know "Q" would act on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zeb::proto {

// The execute file's lines: "C rmail <addresses>\n", after "Q\n" when quoted.
std::string RmailLines(const std::vector<std::string>& addresses);

// The addresses of a C line's arguments (what follows "rmail "), taken back
// as RmailLines wrote them; false when they are not in that form (no
// argument, an empty one, an escape that is not three octal digits).
bool ParseRmailArguments(std::string_view arguments, bool quoted,
                         std::vector<std::string>* addresses);

}  // namespace zeb::proto
