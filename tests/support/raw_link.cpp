// A scripted terminal end of the link; see raw_link.h.
#include "tests/support/raw_link.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <cstdio>

#include "hosts/link/module_version.h"
#include "proto/packet.h"

namespace zeb::testing {

// Drives one TLS connection from the calling thread: sends block, while Receive waits on an
// asynchronous read so that it can give up at a deadline. Incoming bytes go into a frame reader
// that outlives the single call, so frames that arrived together are handed out one per call
// before the socket is read again. The login, packet and exchange helpers take their input through
// Receive, directly or through one another, and so share its buffered bytes and the closed flag.
struct RawLink::State {
  asio::io_context io;
  asio::ssl::context tls{asio::ssl::context::tls_client};
  // Built from io and tls, so it is declared after both: constructed last of the three and
  // destroyed first.
  asio::ssl::stream<asio::ip::tcp::socket> stream{io, tls};
  bool connected = false;
  bool closed = false;
};

RawLink::RawLink(std::uint16_t port) : state_(std::make_unique<State>()) {
  asio::error_code error;
  state_->stream.lowest_layer().connect(
      asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
  // A failed connect or handshake does not throw; it leaves connected() false, so a test has to
  // ask before it relies on the link.
  if (error) return;
  state_->stream.set_verify_mode(asio::ssl::verify_none);
  state_->stream.handshake(asio::ssl::stream_base::client, error);
  state_->connected = !error;
}

RawLink::~RawLink() {
  asio::error_code ignored;
  state_->stream.lowest_layer().close(ignored);
}

bool RawLink::connected() const { return state_->connected; }

std::string RawLink::CertificateFingerprint() const {
  // get1 hands over a reference of our own, which X509_free below gives back. Null, as when no
  // handshake took place, gives an empty text.
  X509* cert = SSL_get1_peer_certificate(state_->stream.native_handle());
  if (cert == nullptr) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  X509_digest(cert, EVP_sha256(), digest, &length);
  X509_free(cert);
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    char pair[4];
    // A colon, two digits and the NUL fill the four bytes of pair. The 32 digest bytes give 32 * 2
    // + 31 = 95 characters.
    std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : ":%02X", digest[i]);
    text += pair;
  }
  return text;
}

void RawLink::SendBytes(const std::vector<std::uint8_t>& bytes) {
  asio::error_code ignored;
  // Blocks until all bytes are written or the link fails. The error is dropped, so a failed send
  // shows only in what is received afterwards.
  asio::write(state_->stream, asio::buffer(bytes), ignored);
}

std::optional<link::Frame> RawLink::Receive(std::chrono::milliseconds timeout) {
  link::Frame frame;
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!state_->closed) {
    // Buffered frames are served before the clock is looked at, so even a timeout of zero returns
    // a frame that is already complete.
    const auto result = reader_.Next(&frame);
    if (result == link::FrameReader::Result::Frame) return frame;
    if (result == link::FrameReader::Result::Error) return std::nullopt;
    const auto left = end - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return std::nullopt;
    std::array<std::uint8_t, 16384> buffer;
    bool done = false;
    state_->stream.async_read_some(asio::buffer(buffer),
                                   [&](const asio::error_code& error, std::size_t n) {
                                     done = true;
                                     if (error) state_->closed = true;
                                     reader_.Feed(std::span(buffer.data(), n));
                                   });
    // An io_context that ran out of work stays stopped until restarted; without this, run_for
    // would return at once from the second read on. It returns early once the handler has run,
    // since no other work is queued.
    state_->io.restart();
    state_->io.run_for(left);
    if (!done) {
      // The handler refers to buffer and done, so it must have run before they go out of scope:
      // cancel makes the pending read finish, and the second run calls its handler.
      state_->stream.lowest_layer().cancel();
      state_->io.restart();
      state_->io.run();
      if (!done || state_->closed) return std::nullopt;
    }
  }
  // The link is closed, but bytes read before or along with the error may still hold a whole
  // frame.
  return reader_.Next(&frame) == link::FrameReader::Result::Frame ? std::optional(frame)
                                                                  : std::nullopt;
}

std::vector<link::Frame> RawLink::ReceiveUntilClosed(std::chrono::milliseconds timeout) {
  std::vector<link::Frame> frames;
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!state_->closed && std::chrono::steady_clock::now() < end) {
    // Each Receive gets only what is left of the whole time, so a steady stream of frames does not
    // push the deadline back.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (auto frame = Receive(left)) frames.push_back(std::move(*frame));
  }
  return frames;
}

bool RawLink::ClosedWithin(std::chrono::milliseconds timeout) {
  ReceiveUntilClosed(timeout);
  return state_->closed;
}

RawLink::Entry RawLink::Enter(const std::string& user, const std::string& password,
                              link::ModuleReport report) {
  Entry entry;
  SendBytes(link::Encode(link::Hello{}));
  // Each wait has Receive's default limit to itself, so a login may take longer than that in all.
  // When a wait yields nothing, the entry is returned as filled so far, with entered false and
  // refused empty.
  while (auto frame = Receive()) {
    switch (frame->kind) {
      case link::FrameKind::Welcome:
        entry.welcome = *link::DecodeWelcome(frame->body);
        SendBytes(link::Encode(link::Login{.user = user, .password = password}));
        break;
      case link::FrameKind::ModuleQuery:
        // One report answers each query; only its name changes, to the one asked for.
        report.name = link::DecodeModuleQuery(frame->body)->name;
        SendBytes(link::Encode(report));
        break;
      case link::FrameKind::ModuleVerdict:
        entry.verdicts.push_back(*link::DecodeModuleVerdict(frame->body));
        break;
      case link::FrameKind::ModuleChunk:
        entry.module.insert(entry.module.end(), frame->body.begin(), frame->body.end());
        break;
      case link::FrameKind::ModuleSignature:
        entry.signature = link::DecodeModuleSignature(frame->body)->signature;
        break;
      case link::FrameKind::Enter:
        entry.entered = true;
        entry.enterName = link::DecodeEnter(frame->body)->name;
        return entry;
      case link::FrameKind::Refused:
        entry.refused = link::DecodeRefused(frame->body)->reason;
        return entry;
      case link::FrameKind::Leave:
        entry.refused = link::DecodeLeave(frame->body)->reason;
        return entry;
      default:
        break;
    }
  }
  return entry;
}

void RawLink::SendPacket(std::uint16_t code, std::uint16_t value, const std::string& text) {
  const proto::OutPacket packet = proto::TextPacket(static_cast<proto::Command>(code), value, text);
  SendBytes(link::EncodePacket(std::span(packet.data(), packet.length)));
}

std::optional<std::vector<std::uint8_t>> RawLink::ReceivePacket(std::chrono::milliseconds timeout) {
  auto frame = Receive(timeout);
  // A frame of another kind is consumed and gives nothing, which also ends a running Exchange with
  // an empty result.
  if (!frame || frame->kind != link::FrameKind::Packet) return std::nullopt;
  return frame->body;
}

std::vector<std::vector<std::uint8_t>> RawLink::Exchange(std::uint16_t code, std::uint16_t value,
                                                         const std::string& text,
                                                         std::uint16_t lastCode) {
  SendPacket(code, value, text);
  std::vector<std::vector<std::uint8_t>> answers;
  while (auto packet = ReceivePacket()) {
    answers.push_back(*packet);
    // The code follows the marker byte, low byte first: 0x58, 0x02 give 0x58 | 0x02 << 8 = 600.
    // The size check keeps at() from throwing on a shorter body.
    if (packet->size() >= 3 && (packet->at(1) | packet->at(2) << 8) == lastCode) return answers;
  }
  return {};
}

bool RawLink::OpeningExchange() {
  // Each code is also the code of its answer, which is awaited before the next packet is sent; the
  // first one left unanswered ends the exchange.
  for (std::uint16_t code : {80, 600, 107, 108, 808, 700}) {
    if (Exchange(code, 0, "", code).empty()) return false;
  }
  return true;
}

link::ModuleReport ReportOf(const std::string& moduleFile, const std::string& name) {
  link::ModuleReport report{.name = name};
  const std::optional<link::ModuleVersion> version = link::ReadModuleVersion(moduleFile);
  // Without a readable version the report carries the name alone, and present keeps its default.
  if (!version) return report;
  report.present = true;
  report.fixedVersion = version->fixedVersion;
  report.company = version->company;
  report.module = version->module;
  report.version = version->version;
  report.product = version->product;
  return report;
}

}  // namespace zeb::testing
