// The usual file name extensions of the media types mail carries, both
// ways: a nameless part is named by its type ("attachment-2.png"), and a
// uuencoded file, which names no type, is given the one of its extension.
#pragma once

#include <string>
#include <string_view>

namespace zeb::mail {

// "png" for "image/png" (any case); empty for a type without a usual one.
std::string_view ExtensionOfType(std::string_view type);
// "image/png" for "png" or "PNG"; "application/octet-stream" for one not known.
std::string_view TypeOfExtension(std::string_view extension);
// The type of a file name by its extension, as TypeOfExtension.
std::string_view TypeOfFileName(std::string_view name);

}  // namespace zeb::mail
