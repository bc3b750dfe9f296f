#pragma once
// Where command work runs: a pool for blocking work and the main thread.
#include <functional>

namespace pelura {

class Executor {
 public:
  virtual ~Executor() = default;
  virtual void run_blocking(std::function<void()> job) = 0;
  virtual void post_to_main(std::function<void()> job) = 0;
};

// Runs everything at once on the calling thread (tests, headless tools).
class InlineExecutor : public Executor {
 public:
  void run_blocking(std::function<void()> job) override { job(); }
  void post_to_main(std::function<void()> job) override { job(); }
};

}  // namespace pelura
