// A message's bytes made ready for GMime's parser where they hold what the
// standards allow and GMime reads otherwise:
//
//   a header block that ends without its empty line (a line that is
//             neither a field nor a folded continuation begins the body,
//             as RFC 5322 readers take it): the empty line is put in
//   boundary lines with transport padding (blanks after the boundary,
//             which RFC 2046 allows): the blanks are taken off, for the
//             boundaries the parsed message declares
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeb::mail {

// The bytes with the empty line put in; nothing when the header block ends
// as it should.
std::optional<std::string> WithHeaderSeparator(std::string_view bytes);

// The bytes with the blanks after those boundary lines taken off; nothing
// when no boundary line has any.
std::optional<std::string> WithoutBoundaryPadding(std::string_view bytes,
                                                  const std::vector<std::string>& boundaries);

}  // namespace zeb::mail
