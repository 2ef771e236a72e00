// Fuzz target: the transport's strict parsers of a job's execute and
// command files, which read what may be anything a sysop or an intruder
// left in the spool.
//
// The input: a u16 job number (taken modulo 30000), a length byte and that
// many bytes of the command file, then the execute file. What must hold:
// an execute file the parser takes is exactly the one the server module
// writes for what it found (its NetID, one a posting may carry, LocalSite,
// site prefix and addresses, each a safe address; so no second reading of
// the same bytes exists), and a command file it takes is exactly the server
// module's two lines for that job.
#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "proto/mail_address.h"
#include "proto/rmail_command.h"
#include "site/transport/job_files.h"

namespace zeb::fuzz {
namespace {

std::string ServersExecuteFile(const site::ExecuteFile& e, std::int32_t job) {
  const std::string prefix = site::SitePrefix(e.localSite);
  const std::string data = "D." + prefix + std::to_string(job);
  return "R " + e.netId + "\nU " + e.netId + " " + e.localSite + "\nF " + data + "\nI " + data +
         "\n" + proto::RmailLines(e.addresses);
}

std::string ServersCommandFile(const site::ExecuteFile& e, std::int32_t job) {
  const std::string prefix = site::SitePrefix(e.localSite);
  const std::string n = std::to_string(job);
  const std::string x = std::to_string(job + 1);
  return "S D." + prefix + n + " D." + prefix + n + " " + e.netId + " - " + n + " 0666\r\n" +
         "S D." + prefix + x + " X." + prefix + x + " " + e.netId + " - " + x + " 0666\r\n";
}

}  // namespace
}  // namespace zeb::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  using namespace zeb::fuzz;
  ByteReader in(data, size);
  const std::int32_t job = in.U16() % 30000 + 2;
  const std::string command = in.Text();
  const std::string execute = in.Rest();
  site::ExecuteFile parsed;
  if (!site::ParseExecuteFile(execute, job, &parsed).empty()) return 0;
  Require(proto::IsPostingNetId(parsed.netId),
          "the execute file's NetID is one a posting may carry");
  Require(!parsed.addresses.empty(), "an execute file names a recipient");
  for (const std::string& address : parsed.addresses) {
    Require(proto::IsSafeAddress(address), "every address taken is a safe one");
  }
  Require(execute == ServersExecuteFile(parsed, job),
          "an execute file taken is the one the server writes");
  if (site::CheckCommandFile(command, job, parsed).empty()) {
    Require(command == ServersCommandFile(parsed, job),
            "a command file taken is the one the server writes");
  }
  Require(site::CheckCommandFile(ServersCommandFile(parsed, job), job, parsed).empty(),
          "the server's command file for a job is taken");
  return 0;
}
