#include "platform/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/os_error.h"

namespace pelura {
namespace {

constexpr std::string_view kTag{"PELURA-HANDOVER-1\0", 18};
constexpr char kAck = 1;
constexpr int kPeerTimeoutMs = 2000;
// Connections read at once; one more closes the one idle the longest.
constexpr std::size_t kMaxPeers = 64;
// How long a later process waits for a starting instance to listen.
constexpr auto kConnectPatience = std::chrono::seconds(5);

void set_timeouts(int fd, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& s = path.native();
  if (s.size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

// Keeps the message within the cap: only the first path is ever used, so a
// huge argument list loses its tail rather than the whole hand-over.
std::string bounded_message(const Handover& handover) {
  std::string message = encode_handover(handover);
  if (message.size() <= kMaxHandoverBytes || handover.args.size() <= 2) return message;
  Handover head{{handover.args.begin(), handover.args.begin() + 2}, handover.cwd};
  return encode_handover(head);
}

SingleInstanceClaim forward(const std::filesystem::path& socket_path, const sockaddr_un& addr,
                            const Handover& handover) {
  SingleInstanceClaim claim;
  auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
  for (;;) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      claim.error = os_error_text(errno);
      return claim;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
      // The path and working folder go only to an instance of this user.
      struct ucred server {};
      socklen_t len = sizeof server;
      if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &server, &len) != 0 || server.uid != ::geteuid()) {
        ::close(fd);
        claim.error = socket_path.string() + ": the socket belongs to another user";
        return claim;
      }
      set_timeouts(fd, kPeerTimeoutMs);
      char ack = 0;
      bool sent = write_all(fd, bounded_message(handover)) && ::shutdown(fd, SHUT_WR) == 0;
      bool acked = sent && ::recv(fd, &ack, 1, 0) == 1 && ack == kAck;
      ::close(fd);
      if (acked) claim.forwarded = true;
      else claim.error = "the running instance did not take the hand-over";
      return claim;
    }
    int err = errno;
    ::close(fd);
    // The lock holder may not be listening yet.
    if ((err == ENOENT || err == ECONNREFUSED) && std::chrono::steady_clock::now() < deadline) {
      ::usleep(50 * 1000);
      continue;
    }
    claim.error = socket_path.string() + ": " + os_error_text(err);
    return claim;
  }
}

}  // namespace

std::string encode_handover(const Handover& handover) {
  std::string out(kTag);
  out += handover.cwd;
  out.push_back('\0');
  for (const auto& arg : handover.args) {
    out += arg;
    out.push_back('\0');
  }
  return out;
}

std::optional<Handover> decode_handover(std::string_view bytes) {
  if (bytes.size() > kMaxHandoverBytes || bytes.substr(0, kTag.size()) != kTag) return std::nullopt;
  bytes.remove_prefix(kTag.size());
  if (bytes.empty() || bytes.back() != '\0') return std::nullopt;
  std::vector<std::string> fields;
  while (!bytes.empty()) {
    auto nul = bytes.find('\0');
    fields.emplace_back(bytes.substr(0, nul));
    bytes.remove_prefix(nul + 1);
  }
  Handover handover;
  handover.cwd = std::move(fields[0]);
  handover.args.assign(std::make_move_iterator(fields.begin() + 1), std::make_move_iterator(fields.end()));
  return handover;
}

bool is_private_folder(const std::filesystem::path& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::optional<std::filesystem::path> single_instance_dir(std::string& error) {
  // The runtime folder is used only when it is what it should be: ours and
  // closed to everyone else. Otherwise someone could listen there first.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    std::filesystem::path dir(runtime);
    if (is_private_folder(dir)) return dir;
  }

  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  dir /= "pelura-" + std::to_string(::geteuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = dir.string() + ": " + os_error_text(errno);
    return std::nullopt;
  }
  // It may have been there before us: only a real folder of ours, closed to
  // everyone else, is safe to put the socket in.
  if (!is_private_folder(dir)) {
    error = dir.string() + ": not a private folder of this user";
    return std::nullopt;
  }
  return dir;
}

SingleInstanceClaim claim_single_instance(const std::filesystem::path& socket_path, const Handover& handover) {
  SingleInstanceClaim claim;
  auto addr = socket_address(socket_path);
  if (!addr) {
    claim.error = socket_path.string() + ": socket path too long";
    return claim;
  }
  std::string lock_path = socket_path.string() + ".lock";
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) {
    claim.error = lock_path + ": " + os_error_text(errno);
    return claim;
  }
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(lock_fd);
    if (err != EWOULDBLOCK) {
      claim.error = lock_path + ": " + os_error_text(err);
      return claim;
    }
    return forward(socket_path, *addr, handover);
  }

  // We hold the lock, so any socket file there is a dead instance's.
  ::unlink(socket_path.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 || ::listen(fd, 16) != 0) {
    claim.error = socket_path.string() + ": " + os_error_text(errno);
    if (fd >= 0) ::close(fd);
    ::close(lock_fd);
    return claim;
  }
  claim.server = std::make_unique<SingleInstanceServer>(fd, lock_fd, socket_path);
  return claim;
}

SingleInstanceServer::SingleInstanceServer(int listen_fd, int lock_fd, std::filesystem::path socket_path)
    : listen_fd_(listen_fd), lock_fd_(lock_fd), socket_path_(std::move(socket_path)) {
  if (::pipe2(wake_fd_, O_CLOEXEC) != 0) wake_fd_[0] = wake_fd_[1] = -1;
}

SingleInstanceServer::~SingleInstanceServer() {
  if (thread_.joinable()) {
    char c = 0;
    if (wake_fd_[1] >= 0) (void)!::write(wake_fd_[1], &c, 1);
    thread_.join();
  }
  ::unlink(socket_path_.c_str());
  ::close(listen_fd_);
  for (int fd : wake_fd_)
    if (fd >= 0) ::close(fd);
  ::close(lock_fd_);
}

void SingleInstanceServer::start(std::function<void(Handover)> on_handover) {
  on_handover_ = std::move(on_handover);
  thread_ = std::thread([this] { serve(); });
}

void SingleInstanceServer::serve() {
  const uid_t self = ::geteuid();
  // Every connection is read as its bytes arrive, each against its own
  // deadline, so a peer that connects and says nothing holds up no one.
  struct Peer {
    int fd;
    std::string message;
    std::chrono::steady_clock::time_point deadline;
    std::chrono::steady_clock::time_point last_read;
  };
  std::vector<Peer> peers;
  auto drop = [&](std::size_t i) {
    ::close(peers[i].fd);
    peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(i));
  };
  for (;;) {
    std::vector<pollfd> fds = {{listen_fd_, POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
    for (const auto& p : peers) fds.push_back({p.fd, POLLIN, 0});
    int timeout = -1;
    auto now = std::chrono::steady_clock::now();
    for (const auto& p : peers) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(p.deadline - now).count();
      int ms = left < 0 ? 0 : static_cast<int>(left) + 1;
      if (timeout < 0 || ms < timeout) timeout = ms;
    }
    int n = ::poll(fds.data(), fds.size(), timeout);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (fds[1].revents & POLLIN)) break;

    std::vector<Handover> ready;
    now = std::chrono::steady_clock::now();
    for (std::size_t i = peers.size(); i-- > 0;) {
      Peer& p = peers[i];
      const short events = fds[2 + i].revents;
      if (events & (POLLIN | POLLHUP | POLLERR)) {
        char buf[8192];
        ssize_t got = ::recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got > 0) {
          p.message.append(buf, static_cast<std::size_t>(got));
          p.last_read = now;
          if (p.message.size() > kMaxHandoverBytes) drop(i);
          continue;
        }
        // End of the message (or an error): answer it and let it go.
        if (got == 0) {
          if (auto handover = decode_handover(p.message)) {
            write_all(p.fd, std::string_view(&kAck, 1));
            ready.push_back(std::move(*handover));
          }
        }
        drop(i);
      } else if (now >= p.deadline) {
        drop(i);
      }
    }
    // Arrival order: peers were walked from the newest.
    for (auto it = ready.rbegin(); it != ready.rend(); ++it)
      if (on_handover_) on_handover_(std::move(*it));

    if (fds[0].revents & POLLIN) {
      int conn = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (conn < 0) continue;
      struct ucred peer {};
      socklen_t len = sizeof peer;
      // Another user's peer is closed unread.
      if (::getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != self) {
        ::close(conn);
        continue;
      }
      // Idle peers must not fill the table: a real hand-over sends at once,
      // so the peer that has sent nothing for the longest makes room.
      if (peers.size() >= kMaxPeers) {
        std::size_t idlest = 0;
        for (std::size_t i = 1; i < peers.size(); ++i)
          if (peers[i].last_read < peers[idlest].last_read) idlest = i;
        drop(idlest);
      }
      auto accepted = std::chrono::steady_clock::now();
      peers.push_back({conn, {}, accepted + std::chrono::milliseconds(kPeerTimeoutMs), accepted});
    }
  }
  for (auto& p : peers) ::close(p.fd);
}

}  // namespace pelura
