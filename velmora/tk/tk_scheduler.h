// The editor's timers on the Tk event loop (Tcl timer handlers).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "velmora/model/ports.h"
#include "velmora/tk/tk_host.h"

namespace velmora::tk {

class TkScheduler : public Scheduler {
 public:
  explicit TkScheduler(TkHost& host);
  // Cancels every pending job: Tcl's timers belong to the thread, not to the
  // interpreter, and must not fire into a scheduler that is gone.
  ~TkScheduler() override;

  // `fn` runs once on the event loop after `ms` milliseconds. An exception it
  // throws goes to the reporter when there is one (the loop goes on), else it
  // is handed to the host's loop, which rethrows it.
  JobId after(int ms, std::function<void()> fn) override;
  void cancel(JobId job) override;
  size_t pending() const { return jobs_.size(); }

  // Where a failing job's reason goes (the editor writes it to the operation
  // log). A reporter that throws hands its own exception to the host's loop.
  void report_failures_to(std::function<void(const std::string& reason)> report) { report_ = std::move(report); }

 private:
  struct Job;
  static void fire(void* cd);

  TkHost& host_;
  std::function<void(const std::string&)> report_;
  std::map<JobId, std::unique_ptr<Job>> jobs_;
  JobId next_ = 1;
};

}  // namespace velmora::tk
