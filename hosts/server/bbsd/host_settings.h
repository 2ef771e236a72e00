// What bbsd serve takes from the site's zeb.ini: the host's own section
// [Bbsd] (site_layout.h lists its keys) and the BBS name of the module's
// section, which the Welcome carries to callers. Missing or unreadable
// values take their defaults; ParseListen checks an address the sysop gave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/server/bbsd/site_layout.h"

namespace zeb::bbsd {

struct ListenAddress {
  std::string host;  // "127.0.0.1", "::1", "0.0.0.0"
  std::uint16_t port = 0;
};

struct HostSettings {
  std::string siteCode;
  std::string listen = kDefaultListen;
  int loginDelayMs = kDefaultLoginDelayMs;
  int handshakeTimeoutS = kDefaultHandshakeTimeoutS;
  std::string bbsName;
};

HostSettings ReadHostSettings(const SiteLayout& site);

// "HOST:PORT" or "[IPV6]:PORT" with a numeric address and a port 0..65535
// (0: any free port).
std::optional<ListenAddress> ParseListen(std::string_view text);

}  // namespace zeb::bbsd
