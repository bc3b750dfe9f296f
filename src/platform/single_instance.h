#pragma once
// One running instance per user: a later process hands its arguments and
// working folder to the running one over a Unix socket, then exits.
//
// The running instance holds an flock on "<socket>.lock" for its lifetime;
// whoever gets the lock owns the socket name, so a socket file left by a
// crashed instance is simply replaced. Peers of another user are refused.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pelura {

struct Handover {
  std::vector<std::string> args;  // args[0] is the later process's program path
  std::string cwd;
};

inline constexpr std::size_t kMaxHandoverBytes = 256 * 1024;

// NUL-separated and tagged, so any argument bytes survive.
std::string encode_handover(const Handover& handover);
// None when malformed or longer than kMaxHandoverBytes.
std::optional<Handover> decode_handover(std::string_view bytes);

// The folder for the socket: $XDG_RUNTIME_DIR, else "pelura-<uid>" in the
// temporary folder, created 0700 and refused unless it is a real folder of
// ours that no one else can reach. Sets `error` and answers none on failure.
std::optional<std::filesystem::path> single_instance_dir(std::string& error);

class SingleInstanceServer {
 public:
  SingleInstanceServer(int listen_fd, int lock_fd, std::filesystem::path socket_path);
  ~SingleInstanceServer();
  SingleInstanceServer(const SingleInstanceServer&) = delete;
  SingleInstanceServer& operator=(const SingleInstanceServer&) = delete;

  // Serves hand-overs on a thread of its own; `on_handover` runs there, once
  // per accepted message, in arrival order. Connections made before start
  // wait in the listen queue.
  void start(std::function<void(Handover)> on_handover);

 private:
  void serve();

  int listen_fd_;
  int lock_fd_;
  int wake_fd_[2] = {-1, -1};
  std::filesystem::path socket_path_;
  std::function<void(Handover)> on_handover_;
  std::thread thread_;
};

struct SingleInstanceClaim {
  // Set when this process is the running instance.
  std::unique_ptr<SingleInstanceServer> server;
  // True when a running instance took the hand-over: exit now.
  bool forwarded = false;
  // Neither: why not (this process then runs on its own).
  std::string error;
};

// Becomes the running instance, or forwards `handover` to it.
SingleInstanceClaim claim_single_instance(const std::filesystem::path& socket_path, const Handover& handover);

}  // namespace pelura
