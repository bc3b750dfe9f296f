/*
 * Runs jobs on two GLib thread pools or on the main loop. Each queued job travels as a
 * heap-allocated function, which the receiving side frees once it is done with it.
 */
#include "shell/glib_executor.h"

#include <cstdio>
#include <stdexcept>

namespace pelura::shell {
namespace {

using Job = std::function<void()>;

// Catches here because an exception must not unwind through GLib's C frames.
void run_pool_job(gpointer data, gpointer) {
  Job* job = static_cast<Job*>(data);
  try {
    (*job)();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "background job failed: %s\n", e.what());
  }
  delete job;
}

// Runs once; the source frees the job through delete_job, so it must not be deleted here.
gboolean run_main_job(gpointer data) {
  (*static_cast<Job*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_job(gpointer data) { delete static_cast<Job*>(data); }

GThreadPool* new_pool(int max_threads) {
  GError* error = nullptr;
  GThreadPool* pool = g_thread_pool_new(run_pool_job, nullptr, max_threads, FALSE, &error);
  if (!pool) {
    // Copied before the error that owns the text is cleared.
    std::string message = error ? error->message : "thread pool";
    g_clear_error(&error);
    throw std::runtime_error(message);
  }
  return pool;
}

}  // namespace

GlibExecutor::GlibExecutor(int max_threads) : pool_(new_pool(max_threads)) {
  // The destructor doesn't run when a constructor throws, so the first pool is freed here.
  try {
    serial_ = new_pool(1);
  } catch (...) {
    g_thread_pool_free(pool_, TRUE, FALSE);
    throw;
  }
}

GlibExecutor::~GlibExecutor() {
  // Let running jobs finish; queued ones are dropped at exit.
  g_thread_pool_free(pool_, TRUE, FALSE);
  g_thread_pool_free(serial_, TRUE, FALSE);
}

void GlibExecutor::run_blocking(std::function<void()> job) {
  g_thread_pool_push(pool_, new Job(std::move(job)), nullptr);
}

void GlibExecutor::run_serial(std::function<void()> job) {
  g_thread_pool_push(serial_, new Job(std::move(job)), nullptr);
}

void GlibExecutor::post_to_main(std::function<void()> job) { invoke_on_main(std::move(job)); }

// Queued on the default context unless this thread owns it; never run on a
// worker thread, even while the loop isn't running.
void invoke_on_main(std::function<void()> job) {
  // Tests ownership, not thread identity: while nobody owns the context, even the main thread's
  // jobs are queued.
  GMainContext* main = g_main_context_default();
  if (g_main_context_is_owner(main)) {
    job();
    return;
  }
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority, where redraws could hold the job back.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_main_job, new Job(std::move(job)), delete_job);
  g_source_attach(source, main);
  g_source_unref(source);
}

}  // namespace pelura::shell
