// The host's settings; see host_settings.h.
#include "hosts/server/bbsd/host_settings.h"

#include <arpa/inet.h>

#include <charconv>

#include "platform/profile/profile.h"

namespace zeb::bbsd {
namespace {

std::string ReadText(const std::string& file, const char* section, const char* key,
                     const char* fallback) {
  char value[256];
  ProfileReadText(section, key, fallback, value, sizeof value, file.c_str());
  return value;
}

// inet_pton reads numeric addresses and looks up no names, which is why "localhost" fails. The 16
// bytes hold the larger result, an IPv6 address.
bool IsNumericAddress(const std::string& host) {
  unsigned char scratch[16];
  return inet_pton(AF_INET, host.c_str(), scratch) == 1 ||
         inet_pton(AF_INET6, host.c_str(), scratch) == 1;
}

}  // namespace

HostSettings ReadHostSettings(const SiteLayout& site) {
  const std::string file = site.Settings();
  HostSettings s;
  s.siteCode = ReadText(file, kHostSection, "SiteCode", "");
  s.listen = ReadText(file, kHostSection, "Listen", kDefaultListen);
  s.loginDelayMs =
      ProfileReadInt(kHostSection, "LoginDelay", kDefaultLoginDelayMs, file.c_str());
  // Zero is kept here and turns the throttle's waits into none, while a handshake timeout of zero
  // falls back to its default below.
  if (s.loginDelayMs < 0) s.loginDelayMs = kDefaultLoginDelayMs;
  s.handshakeTimeoutS =
      ProfileReadInt(kHostSection, "HandshakeTimeout", kDefaultHandshakeTimeoutS, file.c_str());
  if (s.handshakeTimeoutS <= 0) s.handshakeTimeoutS = kDefaultHandshakeTimeoutS;
  s.bbsName = ReadText(file, "ZEBOV!", "BBSName", "");
  return s;
}

std::optional<ListenAddress> ParseListen(std::string_view text) {
  // The last colon divides host and port, so an IPv6 address without brackets works too:
  // "::1:2323" gives "::1" and "2323". A colon at position 0 is refused, which also keeps
  // host.front() below valid.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  if (host.front() == '[') {
    // At least one character must stand between the brackets; "[::1]" becomes "::1".
    if (host.size() < 3 || host.back() != ']') return std::nullopt;
    host = host.substr(1, host.size() - 2);
  }
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // The number must reach the end of the text, so "23x" fails although 23 was read. 65536 fits an
  // unsigned and is caught by the range check, before the cast to 16 bits could make it 0.
  if (port.empty() || ec != std::errc{} || end != port.data() + port.size() ||
      value > 65535) {
    return std::nullopt;
  }
  ListenAddress address{std::string(host), static_cast<std::uint16_t>(value)};
  if (!IsNumericAddress(address.host)) return std::nullopt;
  return address;
}

}  // namespace zeb::bbsd
