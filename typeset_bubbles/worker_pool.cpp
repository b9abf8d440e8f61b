#include "typeset_bubbles/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace typeset {
namespace {

struct Job {
  const std::function<void(size_t)>* fn = nullptr;
  size_t n = 0;
  uint64_t seq = 0;           // jobs made later have larger numbers
  unsigned helper_slots = 0;  // threads that may still join; guarded by the pool's mutex
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::mutex error_mu;
  std::exception_ptr error;
};

class Pool {
 public:
  ~Pool() {
    {
      std::lock_guard lock(mu_);
      quit_ = true;
    }
    cv_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void run(size_t n, unsigned threads, const std::function<void(size_t)>& fn) {
    auto job = std::make_shared<Job>();
    job->fn = &fn;
    job->n = n;
    const unsigned helpers = static_cast<unsigned>(std::min<size_t>(threads - 1, n - 1));
    {
      std::lock_guard lock(mu_);
      job->seq = ++seq_;
      while (threads_.size() < helpers) threads_.emplace_back([this] { loop(); });
      job->helper_slots = helpers;
      queue_.push_back(job);
    }
    cv_.notify_all();
    work(*job);
    // Until the helpers are done with this job, help with jobs made after it
    // (the bubbles of a page another thread is lettering), never with older
    // ones, whose calls may be waiting on this very job.
    {
      std::unique_lock lock(mu_);
      for (;;) {
        if (job->done.load() == job->n) break;
        if (std::shared_ptr<Job> other = take(job->seq)) {
          lock.unlock();
          work(*other);
          lock.lock();
          continue;
        }
        cv_.wait(lock);
      }
      queue_.erase(std::remove(queue_.begin(), queue_.end(), job), queue_.end());
    }
    if (job->error) std::rethrow_exception(job->error);
  }

 private:
  // Takes indices of `job` until none is left.
  void work(Job& job) {
    for (size_t i; (i = job.next.fetch_add(1)) < job.n;) {
      try {
        (*job.fn)(i);
      } catch (...) {
        std::lock_guard lock(job.error_mu);
        if (!job.error) job.error = std::current_exception();
      }
      if (job.done.fetch_add(1) + 1 == job.n) {
        std::lock_guard lock(mu_);
        cv_.notify_all();
      }
    }
  }

  // With the mutex held: the first queued job made after `after` that still
  // has indices to hand out and room for a thread, claiming that room.
  std::shared_ptr<Job> take(uint64_t after) {
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      std::shared_ptr<Job> job = *it;
      if (job->seq <= after) continue;
      if (job->next.load() >= job->n || job->helper_slots == 0) {
        queue_.erase(it);
        return take(after);
      }
      if (--job->helper_slots == 0) queue_.erase(it);
      return job;
    }
    return nullptr;
  }

  void loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (quit_) return;
      if (std::shared_ptr<Job> job = take(0)) {
        lock.unlock();
        work(*job);
        lock.lock();
        continue;
      }
      cv_.wait(lock);
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<Job>> queue_;
  std::vector<std::thread> threads_;
  uint64_t seq_ = 0;
  bool quit_ = false;
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

void parallel_for(size_t n, unsigned threads, const std::function<void(size_t)>& fn) {
  if (n == 0) return;
  if (threads <= 1 || n == 1) {
    std::exception_ptr error;
    for (size_t i = 0; i < n; ++i) {
      try {
        fn(i);
      } catch (...) {
        if (!error) error = std::current_exception();
      }
    }
    if (error) std::rethrow_exception(error);
    return;
  }
  pool().run(n, threads, fn);
}

}  // namespace typeset
