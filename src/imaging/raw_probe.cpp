#include "imaging/raw_probe.h"

#include <libraw/libraw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "imaging/siphash.h"

namespace pelura {
namespace {

// Longer than any header parse of a real file, even from a slow disk.
constexpr unsigned kProbeSeconds = 20;
constexpr std::size_t kKeptAnswers = 4096;

// What ends a child for the parser's sake: its faults, the alarm of a hang,
// and the kernel's kill of one that took all memory.
constexpr int kParserEnds[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS, SIGALRM, SIGKILL};

// Runs `open` in a child, which has only this thread and the parent's memory
// as it was. Only one of the parser's ends is a no.
template <typename Open>
bool survives_in_child(Open open) {
  const pid_t pid = ::fork();
  if (pid < 0) return true;
  if (pid == 0) {
    for (int s : kParserEnds)
      if (s != SIGKILL) ::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::alarm(kProbeSeconds);
    auto* raw = new LibRaw();
    open(*raw);
    ::_exit(0);
  }
  int status = 0;
  pid_t got;
  do got = ::waitpid(pid, &status, 0);
  while (got < 0 && errno == EINTR);
  if (got != pid || !WIFSIGNALED(status)) return true;
  return std::find(std::begin(kParserEnds), std::end(kParserEnds), WTERMSIG(status)) == std::end(kParserEnds);
}

std::mutex answers_mutex;
std::unordered_map<std::uint64_t, bool> answers;

}  // namespace

bool raw_header_survives(const ImageBytes& file_bytes) {
  // LibRaw only reads the buffer; its signature lacks the const.
  auto* data = const_cast<std::uint8_t*>(file_bytes.data());
  return survives_in_child([&](LibRaw& raw) { raw.open_buffer(data, file_bytes.size()); });
}

bool raw_file_header_survives(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return true;  // LibRaw's own open reports it
  const std::uint64_t identity[] = {std::uint64_t(st.st_dev),          std::uint64_t(st.st_ino),
                                    std::uint64_t(st.st_size),         std::uint64_t(st.st_mtim.tv_sec),
                                    std::uint64_t(st.st_mtim.tv_nsec), std::uint64_t(st.st_ctim.tv_nsec)};
  const std::uint64_t key = siphash13(identity, sizeof identity);
  {
    std::lock_guard lock(answers_mutex);
    if (auto it = answers.find(key); it != answers.end()) return it->second;
  }
  const bool survives = survives_in_child([&](LibRaw& raw) { raw.open_file(path.c_str()); });
  std::lock_guard lock(answers_mutex);
  if (answers.size() >= kKeptAnswers) answers.clear();
  answers.emplace(key, survives);
  return survives;
}

}  // namespace pelura
