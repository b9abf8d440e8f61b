/*
 * Runs one-shot callbacks on Tcl timers. The job table owns each pending job while Tcl holds a raw
 * pointer to it, so cancelling and destruction delete the timer before the job is freed. A firing
 * timer takes its job out of the table, runs it, and sends an exception to the reporter or parks
 * it with the host.
 */
#include "velmora/tk/tk_scheduler.h"

#include <tcl.h>

#include <utility>

namespace velmora::tk {

struct TkScheduler::Job {
  TkScheduler* self;
  JobId id;
  Tcl_TimerToken token = nullptr;
  std::function<void()> fn;
};

TkScheduler::TkScheduler(TkHost& host) : host_(host) {}

TkScheduler::~TkScheduler() {
  for (auto& [id, job] : jobs_) Tcl_DeleteTimerHandler(job->token);
}

Scheduler::JobId TkScheduler::after(int ms, std::function<void()> fn) {
  JobId id = next_++;
  auto job = std::make_unique<Job>(Job{this, id, nullptr, std::move(fn)});
  // A negative delay counts as zero; even then the job waits for the event loop.
  job->token = Tcl_CreateTimerHandler(ms < 0 ? 0 : ms, &TkScheduler::fire, job.get());
  jobs_.emplace(id, std::move(job));
  return id;
}

void TkScheduler::cancel(JobId job) {
  auto it = jobs_.find(job);
  if (it == jobs_.end()) return;
  Tcl_DeleteTimerHandler(it->second->token);
  jobs_.erase(it);
}

void TkScheduler::fire(void* cd) {
  auto* job = static_cast<Job*>(cd);
  TkScheduler* self = job->self;
  // The job leaves the table before it runs, so it may schedule or cancel freely.
  auto it = self->jobs_.find(job->id);
  if (it == self->jobs_.end()) return;
  std::unique_ptr<Job> owned = std::move(it->second);
  self->jobs_.erase(it);
  try {
    owned->fn();
  } catch (...) {  // never unwind through Tcl's notifier
    if (!self->report_) {
      self->host_.park(std::current_exception());
      return;
    }
    try {
      self->report_(failure_reason(std::current_exception()));
    } catch (...) {
      self->host_.park(std::current_exception());
    }
  }
}

}  // namespace velmora::tk
