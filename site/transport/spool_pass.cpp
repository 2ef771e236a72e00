// One pass over the spool; see spool_pass.h.
#include "site/transport/spool_pass.h"

#include <algorithm>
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

// Works the spool through once. RunPass reads the settings, takes the lock, lists the jobs and
// gives each number to Pass::Take, which adds up its results in RunPass's report. Take leaves the
// job, sets it aside or passes it to HandOn, which tries the recipients still open and sorts them
// into handed on, failed for good and pending. HandOn deals with the three groups in that order,
// because the list of finished recipients has to be complete before Defer saves it in the retry
// record.
constexpr auto kLockPoll = std::chrono::milliseconds(50);

// The spool's lock, held while the pass runs; another transport's pass is
// waited for, a stop request ends the wait.
class SpoolLock {
 public:
  ~SpoolLock() { CloseFile(file_); }

  // Tries the lock without blocking and sleeps between tries, since a blocking wait would not see
  // a stop request. The flag is looked at only after a failed try, so a free lock is taken even
  // when a stop is already wanted; RunPass then breaks off before its first job.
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

std::string Join(const std::vector<std::string>& addresses) {
  std::string text;
  for (const std::string& address : addresses) text += (text.empty() ? "" : ", ") + address;
  return text;
}

// "a@x: why; b@y: why".
std::string Describe(const std::vector<FailedRecipient>& recipients) {
  std::string text;
  for (const FailedRecipient& r : recipients) {
    text += (text.empty() ? "" : "; ") + r.address + ": " + r.reason;
  }
  return text;
}

// "5 days", "3 hours", "48 minutes".
std::string SpanText(std::chrono::seconds span) {
  using namespace std::chrono;
  const auto count = [](auto n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
  };
  // Units are rounded down, and a larger one is used only from two of it on: 2900 s gives "48
  // minutes", 7199 s "119 minutes" and 47 hours stay "47 hours". So the singular can only appear
  // as "1 minute".
  if (span >= days(2)) return count(duration_cast<days>(span).count(), "day");
  if (span >= hours(2)) return count(duration_cast<hours>(span).count(), "hour");
  return count(duration_cast<minutes>(span).count(), "minute");
}

// Handles one job after another for RunPass. It keeps references to the settings, the stop flag
// and the log and a pointer to the report, so these must outlive it, and the settings must be
// filled in before it is built, as the constructor derives the spool paths from them. One fixed
// time serves the whole pass.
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
    // Checked before the job's own files are read. A job whose time is exactly now is tried.
    if (record && now_ < record->next) {
      Waiting(record->next);
      return;
    }
    Job job;
    const Outcome read = ReadJob(spool_, number, &job);
    if (read.exitCode == EX_TEMPFAIL) {
      // There is no time to name for this job, so it is counted without touching nextTry.
      ++report_->waiting;
      Log(number, "cannot be read now: " + read.reason);
    } else if (!read.ok()) {
      SetAside(number, "not a job to hand on: " + read.reason);
    } else {
      HandOn(job, record);
    }
  }

 private:
  // What became of each recipient in one try.
  struct TryResult {
    std::vector<std::string> handedOn;
    std::vector<FailedRecipient> failed;   // for good
    std::vector<FailedRecipient> pending;  // for the time being
  };

  // Only EX_TEMPFAIL means "later"; every other failing code is final and leads to a failure
  // notice.
  static void Sort(TryResult& result, const std::string& address, const Outcome& outcome) {
    if (outcome.ok()) {
      result.handedOn.push_back(address);
    } else {
      (outcome.exitCode == EX_TEMPFAIL ? result.pending : result.failed)
          .push_back({address, outcome.reason, outcome.exitCode});
    }
  }

  // The local way takes each recipient on its own; sendmail and uux take
  // all they can carry in one run, whose end holds for each.
  TryResult Try(const Job& job, const std::vector<std::string>& addresses) {
    TryResult result;
    if (settings_.method == Method::Local) {
      for (const std::string& address : addresses) {
        Sort(result, address, DeliverLocally(settings_, address, job.paths.data));
      }
      return result;
    }
    std::vector<std::string> carried;
    for (const std::string& address : addresses) {
      const Outcome carriable = CheckCarried(settings_, address);
      if (carriable.ok()) {
        carried.push_back(address);
      } else {
        Sort(result, address, carriable);
      }
    }
    // When no address can be carried, the program is not run at all.
    if (carried.empty()) return result;
    const Outcome handed =
        HandToProgram(settings_, SenderOf(settings_, job), carried, job.paths.data, stop_);
    // One result decides for all: if three addresses were carried and the program failed for the
    // time being, all three become pending and go again together.
    for (const std::string& address : carried) Sort(result, address, handed);
    return result;
  }

  void HandOn(const Job& job, const std::optional<RetryRecord>& record) {
    std::vector<std::string> done = record ? record->done : std::vector<std::string>();
    std::vector<std::string> todo;
    for (const std::string& address : job.execute.addresses) {
      if (std::find(done.begin(), done.end(), address) == done.end()) todo.push_back(address);
    }
    if (todo.empty()) {  // all dealt with by earlier tries: only the removal was left
      Remove(job);
      ++report_->handedOn;
      return;
    }
    TryResult result = Try(job, todo);
    // A try cut short by a stop leaves the retry record alone, so it does not count as a failure.
    // If any recipient was settled before the stop, the job goes on below, because that has to be
    // recorded or the recipient would be tried again.
    if (stop_.requested() && result.handedOn.empty() && result.failed.empty()) {
      Log(job.number, "left for later: the transport is stopping");
      return;
    }
    if (!result.handedOn.empty()) {
      Log(job.number,
          "handed on to " + Join(result.handedOn) + " (" + MethodName(settings_.method) + ")");
      done.insert(done.end(), result.handedOn.begin(), result.handedOn.end());
    }
    // Must come before the look at pending: Return can move the failed recipients there when their
    // notice has to wait.
    if (!result.failed.empty() && !Return(job, result, done)) return;
    if (!result.pending.empty()) {
      Defer(job, record, result.pending, done);
    } else {
      Remove(job);
      // Counts the job once, by this try alone: one recipient handed on and two returned make one
      // returned job.
      ++(result.failed.empty() ? report_->handedOn : report_->returned);
    }
  }

  // The notice for the recipients that failed for good; false when the job
  // was set aside instead.
  bool Return(const Job& job, TryResult& result, std::vector<std::string>& done) {
    const Outcome returned = ReturnToSender(settings_, job, result.failed, now_);
    if (returned.ok()) {
      Log(job.number, "returned to " + SenderOf(settings_, job) + ": " + Describe(result.failed));
      for (const FailedRecipient& failed : result.failed) done.push_back(failed.address);
    } else if (returned.exitCode == EX_TEMPFAIL) {
      // The recipients stay out of done, so the next try takes them up again and makes another
      // attempt at the notice.
      for (FailedRecipient failed : result.failed) {
        failed.reason += "; its failure notice waits: " + returned.reason;
        failed.exitCode = EX_TEMPFAIL;
        result.pending.push_back(failed);
      }
    } else {
      SetAside(job.number, Describe(result.failed) + "; no failure notice: " + returned.reason +
                               HandedOnBefore(done));
      return false;
    }
    return true;
  }

  void Defer(const Job& job, const std::optional<RetryRecord>& record,
             const std::vector<FailedRecipient>& pending, const std::vector<std::string>& done) {
    // The first failure's time is carried from record to record, as the limit for giving up is
    // measured from it and not from the latest try.
    const WallTime first = record ? record->first : now_;
    const int tries = record ? record->tries + 1 : 1;
    if (now_ - first >= settings_.giveUpAfter) {
      GiveUp(job, pending, done, first);
      return;
    }
    const RetryRecord next{
        .first = first,
        .tries = tries,
        .next = now_ + RetryDelay(tries, settings_.retryDelay, settings_.retryDelayLimit),
        .reason = Describe(pending),
        .done = done};
    if (!MakeDirectory(spool_.retry.c_str()) || !WriteRetryRecord(job.paths.retryRecord, next)) {
      Log(job.number, SystemReason("cannot write the retry record", job.paths.retryRecord));
    }
    Waiting(next.next);
    Log(job.number, "try " + std::to_string(tries) + " failed, next at " + MailDate(next.next) +
                        ": " + next.reason);
  }

  void GiveUp(const Job& job, const std::vector<FailedRecipient>& pending,
              const std::vector<std::string>& done, WallTime first) {
    std::vector<FailedRecipient> expired;
    for (const FailedRecipient& p : pending) {
      expired.push_back({p.address,
                         "it could not be handed on for " + SpanText(now_ - first) +
                             "; the last try said: " + p.reason,
                         EX_TEMPFAIL});
    }
    // The job is set aside whether or not this notice could be delivered; the outcome only changes
    // the reason that is written down.
    const Outcome returned = ReturnToSender(settings_, job, expired, now_);
    SetAside(job.number, "given up: " + Describe(expired) +
                             (returned.ok() ? "; returned to " + SenderOf(settings_, job)
                                            : "; no failure notice: " + returned.reason) +
                             HandedOnBefore(done));
  }

  static std::string HandedOnBefore(const std::vector<std::string>& done) {
    return done.empty() ? std::string() : "; handed on before: " + Join(done);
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
      // A missing file is no error here: a job handed on at its first try has no retry record.
      if (!RemoveFile(path->c_str()) && errno != ENOENT) {
        Log(job.number, SystemReason("cannot remove", NativePath(*path)));
      }
    }
  }

  void Waiting(WallTime next) {
    ++report_->waiting;
    // Keeps the earliest time of all waiting jobs.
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
  // Each step below overwrites report.spool and returns on failure, so the caller finds the reason
  // of the step that stopped the pass.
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
  // A stop skips the search for orphans, but the stale retry records are still cleared. Both run
  // under the lock, which is held until this function returns.
  if (!stop.requested()) report.setAside += SetAsideOrphans(pass.spool(), now, log);
  RemoveStaleRetryRecords(pass.spool());
  return report;
}

}  // namespace zeb::site
