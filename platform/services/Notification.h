// A service notification that handlers subscribe to. Subscribing and raising are safe from any
// thread; handlers run on the thread that raises, outside the lock, so a handler may subscribe.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace services {

template <class... Args>
class Notification {
 public:
  using Handler = std::function<void(Args...)>;

  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Subscribe(Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_.push_back(std::move(handler));
  }
  // Calls every handler subscribed before the call, in subscription order.
  void Raise(Args... args) const {
    std::vector<Handler> handlers;
    {
      std::lock_guard lock(mutex_);
      handlers = handlers_;
    }
    for (const auto& h : handlers) h(args...);
  }
  size_t HandlerCount() const {
    std::lock_guard lock(mutex_);
    return handlers_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Handler> handlers_;
};

}  // namespace services
