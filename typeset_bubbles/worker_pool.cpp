#include "typeset_bubbles/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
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
  std::atomic<size_t> next{0};
  std::mutex m;
  std::condition_variable finished;
  size_t done = 0;
  unsigned helper_slots = 0;  // helpers that may still join; guarded by the pool's mutex
  std::exception_ptr error;

  // Takes indices until none is left.
  void work() {
    for (size_t i; (i = next.fetch_add(1)) < n;) {
      std::exception_ptr e;
      try {
        (*fn)(i);
      } catch (...) {
        e = std::current_exception();
      }
      std::lock_guard lock(m);
      if (e && !error) error = e;
      if (++done == n) finished.notify_all();
    }
  }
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
    const unsigned helpers = static_cast<unsigned>(std::min<size_t>(threads > 0 ? threads - 1 : 0, n - 1));
    if (helpers > 0) {
      std::lock_guard lock(mu_);
      while (threads_.size() < helpers) threads_.emplace_back([this] { loop(); });
      job->helper_slots = helpers;
      queue_.push_back(job);
    }
    cv_.notify_all();
    job->work();
    {
      std::unique_lock lock(job->m);
      job->finished.wait(lock, [&] { return job->done == job->n; });
    }
    if (helpers > 0) {
      std::lock_guard lock(mu_);
      queue_.erase(std::remove(queue_.begin(), queue_.end(), job), queue_.end());
    }
    if (job->error) std::rethrow_exception(job->error);
  }

 private:
  void loop() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return quit_ || !queue_.empty(); });
        if (quit_) return;
        job = queue_.front();
        if (--job->helper_slots == 0 || job->next.load() >= job->n) queue_.pop_front();
      }
      job->work();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<Job>> queue_;
  std::vector<std::thread> threads_;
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
