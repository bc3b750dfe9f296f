#pragma once
// Executor over GLib: a thread pool for blocking work, a one-thread pool for
// ordered store work, the default main context for answers.
#include <glib.h>

#include "core/executor.h"

namespace pelura::shell {

class GlibExecutor : public Executor {
 public:
  explicit GlibExecutor(int max_threads);
  ~GlibExecutor() override;
  GlibExecutor(const GlibExecutor&) = delete;
  GlibExecutor& operator=(const GlibExecutor&) = delete;

  void run_blocking(std::function<void()> job) override;
  void run_serial(std::function<void()> job) override;
  void post_to_main(std::function<void()> job) override;

 private:
  GThreadPool* pool_ = nullptr;
  GThreadPool* serial_ = nullptr;  // one thread: jobs run in push order
};

// Runs `job` on the main thread: at once when called there, else queued.
void invoke_on_main(std::function<void()> job);

}  // namespace pelura::shell
