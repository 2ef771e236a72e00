// New passwords as a sysop gives them to `bbsd user add` and `passwd`:
// asked twice on the terminal (/dev/tty) with echo off, or read as one
// line from standard input for scripts (--password-stdin; without echo too
// when standard input is a terminal). A password is
// never echoed, printed or logged; its bytes are wiped when it goes. The
// terminal's settings are restored also when the sysop breaks off with a
// signal (Ctrl-C), which then takes its usual course.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zeb::bbsd {

inline constexpr std::size_t kMaxPassword = 1023;

// A password's bytes in a fixed buffer, wiped on destruction.
class Password {
 public:
  Password() = default;
  ~Password();
  Password(const Password&) = delete;
  Password& operator=(const Password&) = delete;
  Password(Password&& other) noexcept;

  std::string_view text() const { return {bytes_.data(), length_}; }
  // Takes one more byte; false when the buffer is full.
  bool Append(char c);
  void DropLineEnd();  // a trailing CR of a CR LF line end

 private:
  std::array<char, kMaxPassword> bytes_{};
  std::size_t length_ = 0;
};

enum class PasswordSource { kTerminal, kStandardInput };

// The new password for `handle`: not empty; from the terminal, typed the
// same twice. nullopt with the reason in *error.
std::optional<Password> ReadNewPassword(PasswordSource source, std::string_view handle,
                                        std::string* error);

}  // namespace zeb::bbsd
