#pragma once
// A process-wide service installed once at start-up and read from any thread.
#include <memory>
#include <mutex>

namespace pelura {

template <class Service>
class InstalledService {
 public:
  void install(std::shared_ptr<Service> service) {
    std::lock_guard lock(mutex_);
    service_ = std::move(service);
  }
  // Null until installed.
  std::shared_ptr<Service> get() const {
    std::lock_guard lock(mutex_);
    return service_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<Service> service_;
};

}  // namespace pelura
