// A terminal's end of the link without the terminal program: a TLS
// connection to a running bbsd that sends and receives frames as a test
// scripts them, for the tests of what bbsd does with a caller who speaks
// out of turn, too much, too slowly or not at all. It checks no
// certificate: tests look at the certificate themselves.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/link/frame.h"
#include "hosts/link/messages.h"

namespace zeb::testing {

class RawLink {
 public:
  explicit RawLink(std::uint16_t port);
  ~RawLink();
  RawLink(const RawLink&) = delete;
  RawLink& operator=(const RawLink&) = delete;

  bool connected() const;
  // SHA-256 of the server certificate's DER bytes, upper-case hex pairs
  // with colons.
  std::string CertificateFingerprint() const;

  void SendBytes(const std::vector<std::uint8_t>& bytes);
  // The next frame, or nothing when the link closed or the time passed.
  std::optional<link::Frame> Receive(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Reads and drops frames until the server closes the link.
  bool ClosedWithin(std::chrono::milliseconds timeout);
  // The frames received before the link closed (or the time passed).
  std::vector<link::Frame> ReceiveUntilClosed(std::chrono::milliseconds timeout);

  // Hello, the Welcome, Login; then answers every ModuleQuery with
  // `report` (named as asked), takes any transfer, and stops at Enter.
  struct Entry {
    bool entered = false;
    std::string refused;  // the Refused or Leave reason when not entered
    link::Welcome welcome;
    std::vector<link::ModuleVerdict> verdicts;
    std::vector<std::uint8_t> module;  // the bytes of a transfer
    link::Signature signature{};
    std::string enterName;
  };
  Entry Enter(const std::string& user, const std::string& password,
              link::ModuleReport report = {});

  // A module packet of the terminal (marker, code, value, text, NUL).
  void SendPacket(std::uint16_t code, std::uint16_t value = 0, const std::string& text = {});
  // The next module packet from the server; skips nothing else.
  std::optional<std::vector<std::uint8_t>> ReceivePacket(
      std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Sends a packet and collects the server's packets up to the first whose
  // code is `lastCode` (empty when that does not come).
  std::vector<std::vector<std::uint8_t>> Exchange(std::uint16_t code, std::uint16_t value,
                                                  const std::string& text,
                                                  std::uint16_t lastCode);
  // The terminal's opening exchange: Hello, Register, Domain, NetId,
  // CoSysop, FolderName; true when each was answered.
  bool OpeningExchange();

 private:
  struct State;
  std::unique_ptr<State> state_;
  link::FrameReader reader_;
};

// Fixed version and texts of a module file as a terminal reports them.
link::ModuleReport ReportOf(const std::string& moduleFile, const std::string& name);

}  // namespace zeb::testing
