// Base names of message files: eight characters from A-Z and 0-9, drawn
// from the system's random source, so that deliveries running at the same
// moment (in any number of processes) almost never pick the same name. The
// name is made unique in the mail directory by the store, which takes it
// with link(2) and draws again when it is taken.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace zeb::site {

inline constexpr std::size_t kBaseNameLength = 8;
inline constexpr char kMessageSuffix[] = ".001";

// Where the store takes its candidate names from; tests hand in their own.
using BaseNameSource = std::function<std::string()>;

// A fresh random base name of kBaseNameLength characters.
std::string RandomBaseName();

// A text is a base name when it has 1 to 8 characters from A-Z and 0-9.
bool IsBaseName(const std::string& name);

}  // namespace zeb::site
