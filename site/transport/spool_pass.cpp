// One pass over the spool; see spool_pass.h.
#include "site/transport/spool_pass.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "site/transport/failure_notice.h"
#include "site/transport/job_reader.h"
#include "site/transport/local_way.h"
#include "site/transport/program_way.h"
#include "site/transport/quarantine.h"
#include "site/transport/spool_jobs.h"
#include "site/transport/spool_leftovers.h"
#include "site/transport/transport_settings.h"

namespace zeb::site {
namespace {

constexpr auto kLockPoll = std::chrono::milliseconds(50);

// The spool's lock, held while the pass runs; another transport's pass is
// waited for, a stop request ends the wait.
class SpoolLock {
 public:
  ~SpoolLock() { CloseFile(file_); }

  Outcome Take(const std::string& path, const StopFlag& stop) {
    file_ = OpenOrCreateFile(path.c_str());
    if (file_ == kNoFile) return Failure(EX_TEMPFAIL, SystemReason("open", NativePath(path)));
    while (!LockFile(file_, LockKind::Exclusive, /*wait=*/false)) {
      if (stop.requested()) return Failure(EX_TEMPFAIL, "stopped while waiting for the spool");
      std::this_thread::sleep_for(kLockPoll);
    }
    return Success();
  }

 private:
  FileHandle file_ = kNoFile;
};

// "5 days", "3 hours", "48 minutes".
std::string SpanText(std::chrono::seconds span) {
  using namespace std::chrono;
  const auto count = [](auto n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
  };
  if (span >= days(2)) return count(duration_cast<days>(span).count(), "day");
  if (span >= hours(2)) return count(duration_cast<hours>(span).count(), "hour");
  return count(duration_cast<minutes>(span).count(), "minute");
}

class Pass {
 public:
  Pass(const TransportSettings& settings, WallTime now, const StopFlag& stop,
       const TransportLog& log, PassReport* report)
      : settings_(settings),
        spool_(SpoolOf(settings.site.winNetDir)),
        now_(now),
        stop_(stop),
        log_(log),
        report_(report) {}

  const SpoolPaths& spool() const { return spool_; }

  void Take(std::int32_t number) {
    const JobPaths paths = JobOf(spool_, number);
    const std::optional<RetryRecord> record = ReadRetryRecord(paths.retryRecord);
    if (record && now_ < record->next) {
      Waiting(record->next);
      return;
    }
    Job job;
    const Outcome read = ReadJob(spool_, number, &job);
    if (read.exitCode == EX_TEMPFAIL) {
      ++report_->waiting;
      Log(number, "cannot be read now: " + read.reason);
    } else if (!read.ok()) {
      SetAside(number, "not a job to hand on: " + read.reason);
    } else {
      HandOn(job, record);
    }
  }

 private:
  void HandOn(const Job& job, const std::optional<RetryRecord>& record) {
    const Outcome handed = settings_.method == Method::Local
                               ? DeliverLocally(settings_, job.execute.address, job.paths.data)
                               : HandToProgram(settings_, SenderOf(settings_, job),
                                               job.execute.address, job.paths.data, stop_);
    if (handed.ok()) {
      Remove(job);
      ++report_->handedOn;
      Log(job.number,
          "handed on to " + job.execute.address + " (" + MethodName(settings_.method) + ")");
    } else if (stop_.requested()) {
      Log(job.number, "left for later: the transport is stopping");
    } else if (handed.exitCode == EX_TEMPFAIL) {
      Defer(job, record, handed);
    } else {
      Return(job, record, handed);
    }
  }

  void Return(const Job& job, const std::optional<RetryRecord>& record, const Outcome& failure) {
    const Outcome returned = ReturnToSender(settings_, job, failure, now_);
    if (returned.ok()) {
      Remove(job);
      ++report_->returned;
      Log(job.number, "returned to " + SenderOf(settings_, job) + ": " + failure.reason);
    } else if (returned.exitCode == EX_TEMPFAIL) {
      Defer(
          job, record,
          Failure(EX_TEMPFAIL, failure.reason + "; its failure notice waits: " + returned.reason));
    } else {
      SetAside(job.number, failure.reason + "; no failure notice: " + returned.reason);
    }
  }

  void Defer(const Job& job, const std::optional<RetryRecord>& record, const Outcome& failure) {
    const WallTime first = record ? record->first : now_;
    const int tries = record ? record->tries + 1 : 1;
    if (now_ - first >= settings_.giveUpAfter) {
      GiveUp(job, failure, first);
      return;
    }
    const RetryRecord next{
        .first = first,
        .tries = tries,
        .next = now_ + RetryDelay(tries, settings_.retryDelay, settings_.retryDelayLimit),
        .reason = failure.reason};
    if (!MakeDirectory(spool_.retry.c_str()) || !WriteRetryRecord(job.paths.retryRecord, next)) {
      Log(job.number, SystemReason("cannot write the retry record", job.paths.retryRecord));
    }
    Waiting(next.next);
    Log(job.number, "try " + std::to_string(tries) + " failed, next at " + MailDate(next.next) +
                        ": " + failure.reason);
  }

  void GiveUp(const Job& job, const Outcome& failure, WallTime first) {
    const Outcome expired =
        Failure(EX_TEMPFAIL, "it could not be handed on for " + SpanText(now_ - first) +
                                 "; the last try said: " + failure.reason);
    const Outcome returned = ReturnToSender(settings_, job, expired, now_);
    SetAside(job.number,
             "given up: " + expired.reason +
                 (returned.ok() ? std::string("; returned to ") + SenderOf(settings_, job)
                                : "; no failure notice: " + returned.reason));
  }

  void SetAside(std::int32_t number, const std::string& reason) {
    std::string where;
    const Outcome moved = QuarantineJob(spool_, number, reason, now_, &where);
    if (!moved.ok()) {
      ++report_->waiting;
      Log(number, "cannot be set aside (" + moved.reason + "): " + reason);
      return;
    }
    ++report_->setAside;
    Log(number, "set aside in " + where + ": " + reason);
  }

  // The command file first: without it the rest is no job.
  void Remove(const Job& job) {
    for (const std::string* path :
         {&job.paths.command, &job.paths.execute, &job.paths.data, &job.paths.retryRecord}) {
      if (!RemoveFile(path->c_str()) && errno != ENOENT) {
        Log(job.number, SystemReason("cannot remove", NativePath(*path)));
      }
    }
  }

  void Waiting(WallTime next) {
    ++report_->waiting;
    if (!report_->nextTry || next < *report_->nextTry) report_->nextTry = next;
  }

  void Log(std::int32_t number, const std::string& text) {
    if (log_) log_("job " + std::to_string(number) + ": " + text);
  }

  const TransportSettings& settings_;
  const SpoolPaths spool_;
  const WallTime now_;
  const StopFlag& stop_;
  const TransportLog& log_;
  PassReport* report_;
};

}  // namespace

PassReport RunPass(const SiteOverrides& overrides, WallTime now, const StopFlag& stop,
                   const TransportLog& log) {
  PassReport report;
  TransportSettings settings;
  report.spool = ReadTransportSettings(overrides, &settings);
  if (!report.spool.ok()) return report;
  Pass pass(settings, now, stop, log, &report);
  report.commandDirectory = NativePath(pass.spool().commands);
  SpoolLock lock;
  report.spool = lock.Take(pass.spool().lock, stop);
  if (!report.spool.ok()) return report;
  std::vector<std::int32_t> jobs;
  report.spool = ListJobs(pass.spool(), ReadJobCounter(), &jobs);
  if (!report.spool.ok()) return report;
  for (const std::int32_t job : jobs) {
    if (stop.requested()) break;
    pass.Take(job);
  }
  if (!stop.requested()) report.setAside += SetAsideOrphans(pass.spool(), now, log);
  RemoveStaleRetryRecords(pass.spool());
  return report;
}

}  // namespace zeb::site
