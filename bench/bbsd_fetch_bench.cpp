// bbsd_fetch_bench: one caller fetches 1000 messages of 10 KB through bbsd
// over loopback TLS (each fetch deletes the message on the site): one at a
// time, and pipelined with up to 16 requests under way, as the terminal
// module's request queue may send them. Beside it, Dovecot's POP3 server
// fetched and emptied with RETR + DELE pipelined (peers.h), and the same
// bytes copied over a plain loopback TCP connection and over loopback TLS.
//
//   bbsd_fetch_bench [MESSAGES] [KB]   (default 1000 messages of 10 KB)
#include <asio.hpp>
#include <asio/ssl.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "bench/bbsd_bench_site.h"
#include "bench/peers.h"
#include "bench/side_by_side.h"
#include "tests/support/raw_link.h"

namespace {

using Clock = std::chrono::steady_clock;

double MegabytesPerSecond(std::size_t bytes, Clock::duration took) {
  return bytes / 1e6 / std::chrono::duration<double>(took).count();
}

std::vector<std::string> BaseNames(const std::vector<std::vector<std::uint8_t>>& folder) {
  std::string records;
  for (const auto& p : folder) {
    if ((p[1] | p[2] << 8) == 301) records.append(p.begin() + 5, p.begin() + 5 + (p[3] | p[4] << 8));
  }
  std::vector<std::string> names;
  for (std::size_t at = 0; at + 150 <= records.size(); at += 150) {
    names.emplace_back(records.data() + at + 1, strnlen(records.data() + at + 1, 8));
  }
  return names;
}

// Copies `total` bytes from a loopback server to a client in 16 KiB writes.
template <typename MakeServerStream, typename MakeClientStream>
Clock::duration LoopbackCopy(std::size_t total, MakeServerStream server, MakeClientStream client) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  const auto port = acceptor.local_endpoint().port();
  std::thread sender([&] {
    asio::ip::tcp::socket socket = acceptor.accept();
    auto stream = server(std::move(socket));
    std::vector<std::uint8_t> block(16384, 'x');
    for (std::size_t sent = 0; sent < total; sent += block.size()) {
      asio::write(*stream, asio::buffer(block.data(), std::min(block.size(), total - sent)));
    }
  });
  asio::io_context clientIo;
  asio::ip::tcp::socket socket(clientIo);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  auto stream = client(std::move(socket));
  std::vector<std::uint8_t> buffer(65536);
  const auto start = Clock::now();
  for (std::size_t got = 0; got < total;) got += stream->read_some(asio::buffer(buffer));
  const auto took = Clock::now() - start;
  sender.join();
  return took;
}

constexpr std::size_t kWindow = 16;  // requests under way when pipelined

// Fetches every name, `window` requests under way at a time; the bytes of
// mail received.
std::size_t FetchAll(zeb::testing::RawLink& link, const std::vector<std::string>& names,
                     std::size_t window) {
  std::size_t bytes = 0;
  std::size_t asked = 0;
  std::size_t answered = 0;
  while (answered < names.size()) {
    while (asked < names.size() && asked - answered < window) {
      link.SendPacket(1, 0, names[asked++] + ".001");
    }
    const auto p = link.ReceivePacket();
    if (!p) break;
    const int code = (*p)[1] | (*p)[2] << 8;
    if (code == 401) bytes += (*p)[3] | (*p)[4] << 8;
    if (code == 402) ++answered;
  }
  return bytes;
}

// One caller's fetch of `messages` messages through bbsd; seconds and bytes.
struct Fetched {
  double seconds = -1;
  std::size_t bytes = 0;
  std::size_t messages = 0;
};

Fetched FetchThroughBbsd(int messages, int kilobytes, std::size_t window) {
  zeb::bench::BenchSite site;
  const auto ids = site.AddCallers(1);
  const std::string header = "From: bench@example.org\nSubject: fetch\n\n";
  const std::string message =
      header + std::string(kilobytes * 1000 - header.size() - 1, 'f') + "\n";
  for (int i = 0; i < messages; ++i) {
    if (ids.empty() || !site.Deliver(ids[0], message)) return {};
  }
  if (!site.Serve()) return {};
  zeb::testing::RawLink link(site.port());
  if (!link.Enter("caller1", "pw", site.CurrentModule()).entered || !link.OpeningExchange()) {
    return {};
  }
  const auto names = BaseNames(link.Exchange(41, 0, "", 302));
  const auto start = Clock::now();
  const std::size_t bytes = FetchAll(link, names, window);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  site.Stop();
  return {names.size() == static_cast<std::size_t>(messages) ? seconds : -1, bytes, names.size()};
}

}  // namespace

int main(int argc, char** argv) {
  const int messages = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int kilobytes = argc > 2 ? std::atoi(argv[2]) : 10;
  std::size_t bytes = 0;
  zeb::bench::Figure ours[2];
  for (const std::size_t window : {std::size_t{1}, kWindow}) {
    const std::optional<double> seconds = zeb::bench::MedianSeconds([&] {
      const Fetched fetched = FetchThroughBbsd(messages, kilobytes, window);
      bytes = fetched.bytes;
      return fetched.seconds;
    });
    ours[window == 1 ? 0 : 1] = {seconds, zeb::bench::Rate(bytes, seconds.value_or(0))};
  }
  const std::string workload =
      "bbsd fetch + delete " + std::to_string(messages) + " x " + std::to_string(kilobytes) + " KB";
  const zeb::bench::Figure dovecot =
      zeb::bench::DovecotFetchDelete(messages, static_cast<std::size_t>(kilobytes) * 1000);
  zeb::bench::PrintRow(workload + ", one at a time", ours[0], "Dovecot POP3, RETR+DELE pipelined",
                       dovecot);
  zeb::bench::PrintRow(workload + ", 16 under way", ours[1], "Dovecot POP3, RETR+DELE pipelined",
                       dovecot);

  zeb::bench::BenchSite site;  // its certificate serves the TLS copy
  const auto tcp = LoopbackCopy(
      bytes, [](asio::ip::tcp::socket s) { return std::make_unique<asio::ip::tcp::socket>(std::move(s)); },
      [](asio::ip::tcp::socket s) { return std::make_unique<asio::ip::tcp::socket>(std::move(s)); });
  asio::ssl::context serverTls(asio::ssl::context::tls_server);
  serverTls.use_certificate_chain_file(site.dir() + "/tls/cert.pem");
  serverTls.use_private_key_file(site.dir() + "/tls/key.pem", asio::ssl::context::pem);
  asio::ssl::context clientTls(asio::ssl::context::tls_client);
  using TlsStream = asio::ssl::stream<asio::ip::tcp::socket>;
  const auto tls = LoopbackCopy(
      bytes,
      [&](asio::ip::tcp::socket s) {
        auto stream = std::make_unique<TlsStream>(std::move(s), serverTls);
        stream->handshake(asio::ssl::stream_base::server);
        return stream;
      },
      [&](asio::ip::tcp::socket s) {
        auto stream = std::make_unique<TlsStream>(std::move(s), clientTls);
        stream->set_verify_mode(asio::ssl::verify_none);
        stream->handshake(asio::ssl::stream_base::client);
        return stream;
      });
  std::printf("loopback TCP copy      %.1f MB/s\n", MegabytesPerSecond(bytes, tcp));
  std::printf("loopback TLS copy      %.1f MB/s\n", MegabytesPerSecond(bytes, tls));
  return ours[0].seconds && ours[1].seconds ? 0 : 1;
}
