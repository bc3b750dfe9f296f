#pragma once
// Where command work runs: a pool for blocking work, one ordered worker for
// the small store jobs, and the main thread.
#include <functional>

namespace pelura {

class Executor {
 public:
  virtual ~Executor() = default;
  virtual void run_blocking(std::function<void()> job) = 0;
  // One job at a time, in the order given, never queued behind blocking work.
  virtual void run_serial(std::function<void()> job) = 0;
  virtual void post_to_main(std::function<void()> job) = 0;
};

// Runs everything at once on the calling thread (tests, headless tools).
class InlineExecutor : public Executor {
 public:
  void run_blocking(std::function<void()> job) override { job(); }
  void run_serial(std::function<void()> job) override { job(); }
  void post_to_main(std::function<void()> job) override { job(); }
};

}  // namespace pelura
