// bbsd_fetch_bench: one caller fetches 1000 messages of 10 KB through bbsd
// over loopback TLS, one at a time as the terminal module asks for them
// (each fetch deletes the message on the site), and the same bytes copied
// over a plain loopback TCP connection and over loopback TLS for scale.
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

}  // namespace

int main(int argc, char** argv) {
  const int messages = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int kilobytes = argc > 2 ? std::atoi(argv[2]) : 10;
  zeb::bench::BenchSite site;
  const auto ids = site.AddCallers(1);
  const std::string header = "From: bench@example.org\nSubject: fetch\n\n";
  const std::string message = header + std::string(kilobytes * 1000 - header.size() - 1, 'f') + "\n";
  std::printf("delivering %d messages of %d KB...\n", messages, kilobytes);
  for (int i = 0; i < messages; ++i) {
    if (ids.empty() || !site.Deliver(ids[0], message)) return std::fprintf(stderr, "delivery failed\n"), 1;
  }
  if (!site.Serve()) return std::fprintf(stderr, "bbsd did not come up\n"), 1;

  zeb::testing::RawLink link(site.port());
  if (!link.Enter("caller1", "pw", site.CurrentModule()).entered || !link.OpeningExchange()) {
    return std::fprintf(stderr, "the caller did not get in\n"), 1;
  }
  const auto names = BaseNames(link.Exchange(41, 0, "", 302));
  std::size_t bytes = 0;
  const auto start = Clock::now();
  for (const std::string& name : names) {
    for (const auto& p : link.Exchange(1, 0, name + ".001", 402)) {
      if ((p[1] | p[2] << 8) == 401) bytes += p[3] | p[4] << 8;
    }
  }
  const auto took = Clock::now() - start;
  site.Stop();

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

  std::printf("messages fetched       %zu of %d (%zu bytes of mail)\n", names.size(), messages, bytes);
  std::printf("fetch + delete         %.3f s, %.1f MB/s, %.0f messages/s\n",
              std::chrono::duration<double>(took).count(), MegabytesPerSecond(bytes, took),
              names.size() / std::chrono::duration<double>(took).count());
  std::printf("loopback TCP copy      %.1f MB/s\n", MegabytesPerSecond(bytes, tcp));
  std::printf("loopback TLS copy      %.1f MB/s\n", MegabytesPerSecond(bytes, tls));
  return names.size() == static_cast<std::size_t>(messages) ? 0 : 1;
}
