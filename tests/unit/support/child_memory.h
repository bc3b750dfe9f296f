#pragma once
// Runs work in a child process, whose resident set starts at the parent's,
// and reports what the work answered and how far the set grew for it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>

namespace pelura::testing {

struct ChildRun {
  bool answer = false;
  long grown_kib = 0;
};

// None when the child did not end on its own within a minute.
inline std::optional<ChildRun> run_in_child(const std::function<bool()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(fds[0]);
    ::alarm(60);
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
      std::fclose(statm);
    }
    ChildRun run;
    run.answer = work();
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    run.grown_kib = usage.ru_maxrss - resident * (::sysconf(_SC_PAGESIZE) / 1024);
    const bool sent = ::write(fds[1], &run, sizeof run) == ssize_t(sizeof run);
    ::_exit(sent ? 0 : 1);
  }
  ::close(fds[1]);
  ChildRun run;
  const bool got = ::read(fds[0], &run, sizeof run) == ssize_t(sizeof run);
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !got)
    return std::nullopt;
  return run;
}

}  // namespace pelura::testing
