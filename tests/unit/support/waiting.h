#pragma once
// Waiting in tests for work done on other threads.
#include <chrono>
#include <future>
#include <thread>

namespace pelura::testing {

inline constexpr std::chrono::milliseconds kTestDeadline{10000};

// Polls `pred` until it holds or `within` has passed; its last answer.
template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds within = kTestDeadline) {
  auto until = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

inline bool ready(const std::shared_future<void>& f, std::chrono::milliseconds within = kTestDeadline) {
  return f.wait_for(within) == std::future_status::ready;
}

}  // namespace pelura::testing
