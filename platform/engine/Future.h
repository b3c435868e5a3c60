// Work that completes later, possibly on another thread, awaited by coroutines on the main
// thread. A completion from any thread hands the waiting coroutine to the main-thread queue;
// work already complete when awaited does not suspend.
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "World.h"

namespace engine {

namespace detail {
// State shared by a promise, its futures and their awaiters. The mutex guards the result, the done
// flag and the waiter; there is one waiter slot, so one coroutine may wait at a time.
template <class T>
struct FutureState {
  std::mutex mutex;
  bool done = false;
  std::optional<T> value;
  std::exception_ptr error;
  std::coroutine_handle<> waiter;
  World* world = nullptr;

  void Complete() {  // called with the lock held
    done = true;
    // With no waiter yet there is nothing to post: a later await sees done and goes on without
    // suspending.
    if (waiter && world) {
      // The captured pointer keeps the state alive until the queue runs this, even if promise and
      // future are gone.
      world->Post([self = Self()] {
        std::coroutine_handle<> h;
        {
          std::lock_guard lock(self->mutex);
          // The handle is taken when the queued call runs, not when it is posted, so a coroutine
          // destroyed in between has already cleared it.
          h = std::exchange(self->waiter, {});
        }
        // Resumed after the lock is released, because await_resume locks the same mutex.
        if (h) h.resume();
      });
    }
  }
  std::shared_ptr<FutureState> Self();
  // Weak, since a state owning itself would never be freed. The Promise constructor sets it.
  std::weak_ptr<FutureState> weakSelf;
};
template <class T>
std::shared_ptr<FutureState<T>> FutureState<T>::Self() {
  return weakSelf.lock();
}
// Stands in as the stored value when T is void, which std::optional cannot hold.
struct Unit {};
}  // namespace detail

template <class T>
class Future;

// The completing side.
template <class T = void>
class Promise {
  using V = std::conditional_t<std::is_void_v<T>, detail::Unit, T>;

 public:
  Promise() : state_(std::make_shared<detail::FutureState<V>>()) { state_->weakSelf = state_; }
  Future<T> GetFuture() const;

  template <class U = V>
  void SetValue(U&& v = U{}) {
    std::lock_guard lock(state_->mutex);
    // The first completion wins; later values or errors are ignored.
    if (state_->done) return;
    state_->value.emplace(std::forward<U>(v));
    state_->Complete();
  }
  void SetException(std::exception_ptr e) {
    std::lock_guard lock(state_->mutex);
    if (state_->done) return;
    state_->error = std::move(e);
    state_->Complete();
  }
  bool Done() const {
    std::lock_guard lock(state_->mutex);
    return state_->done;
  }

 private:
  std::shared_ptr<detail::FutureState<V>> state_;
};

template <class T = void>
class Future {
  using V = std::conditional_t<std::is_void_v<T>, detail::Unit, T>;

 public:
  // Has no state: check Valid() before calling Done(), which dereferences it.
  Future() = default;
  explicit Future(std::shared_ptr<detail::FutureState<V>> s) : state_(std::move(s)) {}

  static Future Ready(V v = V{}) {
    Promise<T> p;
    p.SetValue(std::move(v));
    return p.GetFuture();
  }
  static Future Failed(std::exception_ptr e) {
    Promise<T> p;
    p.SetException(std::move(e));
    return p.GetFuture();
  }
  bool Valid() const { return state_ != nullptr; }
  bool Done() const {
    std::lock_guard lock(state_->mutex);
    return state_->done;
  }

  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<detail::FutureState<V>> s) : state_(std::move(s)) {}
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    ~Awaiter() {
      // A coroutine destroyed while waiting is never resumed.
      std::lock_guard lock(state_->mutex);
      state_->waiter = {};
    }
    bool await_ready() {
      std::lock_guard lock(state_->mutex);
      return state_->done;
    }
    bool await_suspend(std::coroutine_handle<> h) {
      // Completion takes the same lock, so it comes either before this check or after the waiter
      // is stored, and no wake-up is lost.
      std::lock_guard lock(state_->mutex);
      if (state_->done) return false;  // completed meanwhile: go on at once
      state_->waiter = h;
      state_->world = World::Current();
      return true;
    }
    T await_resume() {
      std::lock_guard lock(state_->mutex);
      if (state_->error) std::rethrow_exception(state_->error);
      // Moves the value out of the shared state, so a result can be fetched once.
      if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
    }

   private:
    std::shared_ptr<detail::FutureState<V>> state_;
  };
  Awaiter operator co_await() const {
    if (!state_) throw std::logic_error("awaiting an empty future");
    return Awaiter(state_);
  }

 private:
  std::shared_ptr<detail::FutureState<V>> state_;
};

template <class T>
Future<T> Promise<T>::GetFuture() const {
  return Future<T>(state_);
}

}  // namespace engine
