// A first-in first-out queue safe to fill from one thread and drain from another.
#pragma once

#include <deque>
#include <mutex>
#include <optional>

namespace velmora {

template <class T>
class SyncQueue {
 public:
  void put(T item) {
    std::lock_guard lock(mu_);
    items_.push_back(std::move(item));
  }
  // The oldest item, without waiting; nullopt when the queue is empty.
  std::optional<T> try_get() {
    std::lock_guard lock(mu_);
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

 private:
  std::mutex mu_;
  std::deque<T> items_;
};

}  // namespace velmora
