#pragma once
// A mutex that remembers a holder which left by an exception.
//
// The lock is always released, on every path; an exception escaping the
// guarded section marks it poisoned for good, since the file it guards may
// then be half-updated. Ordinary failures (a save that returns an error) leave
// no mark.
#include <exception>
#include <mutex>
#include <optional>

namespace pelura {

class PoisonableMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept : owner_(other.owner_), exceptions_(other.exceptions_) { other.owner_ = nullptr; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (!owner_) return;
      if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
      owner_->mutex_.unlock();
    }

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex& owner) : owner_(&owner), exceptions_(std::uncaught_exceptions()) {}
    PoisonableMutex* owner_;
    int exceptions_;
  };

  // Waits for the lock. A poisoned lock is released again at once and no
  // guard is given.
  std::optional<Guard> lock() {
    mutex_.lock();
    if (poisoned_) {
      mutex_.unlock();
      return std::nullopt;
    }
    return Guard(*this);
  }

  bool poisoned() {
    std::lock_guard hold(mutex_);
    return poisoned_;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
};

// The one lock around recent_items.json and bookmarks.json.
PoisonableMutex& recent_items_lock();

}  // namespace pelura
