/*
 * Tests how a later launch hands its arguments and working folder to the running instance over a
 * Unix socket. claim_single_instance returns a server when no live instance holds the socket;
 * otherwise it sends the hand-over and reports forwarded, or gives an error. A server delivers to
 * the callback passed to start, on its own thread, so the tests collect in an Inbox and wait for a
 * count before they look. The server object has to stay alive for as long as the test needs the
 * name held. Other tests act as peers through raw sockets, or check which folder may hold the
 * socket.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <filesystem>
#include <iostream>
#include <mutex>

#include "platform/single_instance.h"
#include "support/fake_app.h"

using namespace pelura;
namespace fs = std::filesystem;

namespace {

struct SingleInstanceTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("pelura-si-" + std::to_string(::getpid()));
  fs::path socket = dir / "app.sock";
  void SetUp() override {
    // A run that was killed may have left a folder under the same process id, and an old socket or
    // lock in it would change the outcome of a claim.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // A client connected to the socket, or -1.
  int connect_peer() const {
    // Zero-filled, so the name is followed by NUL bytes although the whole structure size is
    // passed to connect.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // On success the descriptor passes to the caller, who has to close it.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    return -1;
  }
};

// Collects hand-overs from the server thread.
struct Inbox {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Handover> received;
  void push(Handover h) {
    std::lock_guard lock(mutex);
    received.push_back(std::move(h));
    cv.notify_all();
  }
  // Takes the total received since the Inbox was made, not the number of new arrivals. The
  // condition is tested before sleeping, so a hand-over that came earlier is not missed, and after
  // five seconds the result is false instead of a hang.
  bool wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return received.size() >= n; });
  }
};

}  // namespace

// The arguments include shell characters, an empty string and multi-byte text, so an encoding that
// splits on spaces or drops empty entries would fail here.
TEST(Handover, EncodingKeepsEveryArgumentByte) {
  Handover h{{"/usr/bin/pelura", "a b;$(x)'\"", "", "照片.jpg"}, "/home/u"};
  auto back = decode_handover(encode_handover(h));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->args, h.args);
  EXPECT_EQ(back->cwd, h.cwd);
  EXPECT_FALSE(decode_handover("garbage"));
  EXPECT_FALSE(decode_handover(encode_handover(h).substr(0, 20)));  // cut short
}

// Whatever a peer sends, only a whole message within the cap is taken and
// acknowledged.
TEST_F(SingleInstanceTest, OnlyAWholeMessageWithinTheCapIsAcknowledged) {
  auto first = claim_single_instance(socket, {{"pelura"}, "/"});
  ASSERT_TRUE(first.server) << first.error;
  Inbox inbox;
  first.server->start([&](Handover h) { inbox.push(std::move(h)); });
  const std::string whole = encode_handover({{"pelura", "/x"}, "/w"});
  // In the last row one argument alone is kMaxHandoverBytes long, so the program name, folder and
  // framing around it push the message over the cap.
  struct Case {
    std::string message;
    bool taken;
  } cases[] = {
      {whole, true},
      {whole.substr(0, 20), false},  // cut short
      {"garbage", false},
      {encode_handover({{"pelura", std::string(kMaxHandoverBytes, 'a')}, "/"}), false},
  };
  for (const auto& c : cases) {
    int fd = connect_peer();
    ASSERT_GE(fd, 0);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // Sending runs on its own thread because a large message can fill the socket buffer and block,
    // while this thread has to be ready for the answer or the close.
    std::thread writer([&] {
      for (std::size_t sent = 0; sent < c.message.size();) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the server into an error return; without it SIGPIPE would end the whole test
        // run.
        ssize_t n = ::send(fd, c.message.data() + sent, c.message.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // cut off
        sent += std::size_t(n);
      }
      ::shutdown(fd, SHUT_WR);
    });
    char ack = 0;
    ssize_t got = ::recv(fd, &ack, 1, 0);
    writer.join();
    ::close(fd);
    // The acknowledgement is a single byte of value 1. A close without it gives 0, and a reset or
    // the five-second timeout gives -1; these all count as refused.
    EXPECT_EQ(got == 1 && ack == 1, c.taken) << c.message.size() << " bytes, got " << got;
  }
  ASSERT_TRUE(inbox.wait_for(1));
  EXPECT_EQ(inbox.received[0].args, (std::vector<std::string>{"pelura", "/x"}));
  EXPECT_EQ(inbox.received[0].cwd, "/w");
  // The refused ones were never handed on: the next is the second message.
  ASSERT_TRUE(claim_single_instance(socket, {{"pelura", "/next"}, "/"}).forwarded);
  ASSERT_TRUE(inbox.wait_for(2));
  EXPECT_EQ(inbox.received.size(), 2u);
  EXPECT_EQ(inbox.received[1].args[1], "/next");
}

// A peer of another user is closed with its message unread, so the kernel
// tells it the connection was reset rather than ended.
TEST_F(SingleInstanceTest, PeerOfAnotherUserIsClosedUnread) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ::chmod(dir.c_str(), 0777);
  // The folder, and further down the socket, are opened to everyone so that file modes do not keep
  // the other user out and the refusal has to come from the server.
  auto first = claim_single_instance(socket, {{"pelura"}, "/"});
  ASSERT_TRUE(first.server) << first.error;
  ::chmod(socket.c_str(), 0777);
  Inbox inbox;
  first.server->start([&](Handover h) { inbox.push(std::move(h)); });
  // Encoded before the fork: the server's thread may hold the heap lock at that moment, and the
  // child, which has no such thread, could then wait forever on an allocation.
  const std::string message = encode_handover({{"pelura", "/x"}, "/"});
  pid_t child = ::fork();
  // The child leaves through _exit on every path, so it never runs the rest of the test or the
  // fixture's clean-up. Codes 3 to 5 mean that its own steps failed: changing user, connecting or
  // sending.
  if (child == 0) {
    // The group goes first, since setgid would be refused once setuid has given up root.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    int fd = connect_peer();
    if (fd < 0) ::_exit(4);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // Sent before the server gets to it, or refused because it already closed.
    if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) < 0) ::_exit(errno == EPIPE ? 0 : 5);
    ::shutdown(fd, SHUT_WR);
    char ack;
    ssize_t got = ::recv(fd, &ack, 1, 0);
    ::_exit(got < 0 && errno == ECONNRESET ? 0 : got == 1 ? 1 : 2);  // 1: acknowledged, 2: read
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // A hand-over from this user must still work afterwards. Had the child's message been taken, it
  // would be counted too and stand in front of this one.
  ASSERT_TRUE(claim_single_instance(socket, {{"pelura", "/mine"}, "/"}).forwarded);
  ASSERT_TRUE(inbox.wait_for(1));
  EXPECT_EQ(inbox.received.size(), 1u);
  EXPECT_EQ(inbox.received[0].args[1], "/mine");
}

TEST_F(SingleInstanceTest, LaterLaunchForwardsItsArgumentsAndWorkingFolder) {
  auto first = claim_single_instance(socket, {{"pelura"}, "/"});
  ASSERT_TRUE(first.server) << first.error;
  Inbox inbox;
  first.server->start([&](Handover h) { inbox.push(std::move(h)); });

  // A later launch makes the same call as the first one and learns its role from the result:
  // forwarded without a server means that its work is done.
  auto second = claim_single_instance(socket, {{"pelura", "pics"}, "/home/u"});
  EXPECT_TRUE(second.forwarded) << second.error;
  EXPECT_FALSE(second.server);
  ASSERT_TRUE(inbox.wait_for(1));
  EXPECT_EQ(inbox.received[0].args, (std::vector<std::string>{"pelura", "pics"}));
  EXPECT_EQ(inbox.received[0].cwd, "/home/u");
}

TEST_F(SingleInstanceTest, HugeArgumentListStillHandsOverTheFirstPath) {
  auto first = claim_single_instance(socket, {{"pelura"}, "/"});
  ASSERT_TRUE(first.server);
  Inbox inbox;
  first.server->start([&](Handover h) { inbox.push(std::move(h)); });
  Handover big{{"pelura", "/first.jpg"}, "/"};
  // About 500,000 bytes of further arguments. They are dropped on the way, so only the program
  // name and the first path are expected at the other end.
  for (int i = 0; i < 5000; ++i) big.args.push_back(std::string(100, 'x'));
  ASSERT_TRUE(claim_single_instance(socket, big).forwarded);
  ASSERT_TRUE(inbox.wait_for(1));
  EXPECT_EQ(inbox.received[0].args, (std::vector<std::string>{"pelura", "/first.jpg"}));
}

TEST_F(SingleInstanceTest, StaleSocketOfADeadInstanceIsTakenOver) {
  // A socket file with nobody listening, as a crash leaves it.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, socket.c_str());
  // bind creates the file and close does not remove it. Connecting to it is then refused although
  // the name exists, and the claim has to replace the file instead of failing on an address in
  // use.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  ASSERT_TRUE(fs::exists(socket));

  auto claim = claim_single_instance(socket, {{"pelura"}, "/"});
  ASSERT_TRUE(claim.server) << claim.error;
  Inbox inbox;
  claim.server->start([&](Handover h) { inbox.push(std::move(h)); });
  EXPECT_TRUE(claim_single_instance(socket, {{"pelura", "/a"}, "/"}).forwarded);
  EXPECT_TRUE(inbox.wait_for(1));
}

TEST_F(SingleInstanceTest, EndedInstanceFreesTheNameForTheNextOne) {
  {
    // The server is destroyed at the end of this block, which must release everything that the
    // next claim on the same path needs.
    auto first = claim_single_instance(socket, {{"pelura"}, "/"});
    ASSERT_TRUE(first.server);
  }
  auto next = claim_single_instance(socket, {{"pelura"}, "/"});
  EXPECT_TRUE(next.server) << next.error;
}

TEST_F(SingleInstanceTest, FallbackFolderMustBePrivate) {
  const char* saved_runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* saved_tmp = std::getenv("TMPDIR");
  // The values are copied before the environment changes, because setenv and unsetenv may
  // invalidate what getenv returned. Afterwards the pointers only tell whether a variable was set.
  std::string saved_runtime_s = saved_runtime ? saved_runtime : "", saved_tmp_s = saved_tmp ? saved_tmp : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", dir.c_str(), 1);
  fs::path expected = dir / ("pelura-" + std::to_string(::geteuid()));

  std::string error;
  auto made = single_instance_dir(error);
  ASSERT_TRUE(made) << error;
  EXPECT_EQ(*made, expected);
  struct stat st {};
  ASSERT_EQ(::stat(expected.c_str(), &st), 0);
  // The mask removes the file type bits. The folder was made by single_instance_dir itself, which
  // has to close it to group and others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // One that others can enter, or a link planted in its place, is refused.
  ::chmod(expected.c_str(), 0755);
  // A folder with the right name but the wrong mode is refused, not repaired.
  EXPECT_FALSE(single_instance_dir(error));
  fs::remove(expected);
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", expected);
  EXPECT_FALSE(single_instance_dir(error));

  // This needs no else: the test unset the variable itself, so one that was unset before is
  // already as it was.
  if (saved_runtime) ::setenv("XDG_RUNTIME_DIR", saved_runtime_s.c_str(), 1);
  if (saved_tmp) ::setenv("TMPDIR", saved_tmp_s.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

TEST_F(SingleInstanceTest, RuntimeFolderIsUsedOnlyWhenPrivate) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string saved_s = saved ? saved : "";
  const char* saved_tmp = std::getenv("TMPDIR");
  std::string saved_tmp_s = saved_tmp ? saved_tmp : "";
  ::setenv("TMPDIR", dir.c_str(), 1);
  fs::path runtime = dir / "runtime";
  // create_directories leaves the mode to the umask, so the chmod calls below set it explicitly
  // for each check.
  fs::create_directories(runtime);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  std::string error;
  ::chmod(runtime.c_str(), 0700);
  EXPECT_EQ(single_instance_dir(error), std::optional<fs::path>(runtime));
  // Open to others: someone else could have put a socket there first.
  ::chmod(runtime.c_str(), 0777);
  // An unsuitable runtime folder is no error in itself: the call moves on to the user's own folder
  // under TMPDIR and creates it.
  EXPECT_EQ(single_instance_dir(error), std::optional<fs::path>(dir / ("pelura-" + std::to_string(::geteuid()))));

  if (saved) ::setenv("XDG_RUNTIME_DIR", saved_s.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
  if (saved_tmp) ::setenv("TMPDIR", saved_tmp_s.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

TEST_F(SingleInstanceTest, FoldersOfAnotherUserAreRefusedWhateverTheirMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string saved_s = saved ? saved : "";
  const char* saved_tmp = std::getenv("TMPDIR");
  std::string saved_tmp_s = saved_tmp ? saved_tmp : "";
  ::setenv("TMPDIR", dir.c_str(), 1);
  fs::path runtime = dir / "runtime";
  fs::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  // The mode is already 0700, so only the owner is wrong and the owner check is tested by itself.
  ASSERT_EQ(::chown(runtime.c_str(), 65534, 65534), 0);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  std::string error;
  const fs::path fallback = dir / ("pelura-" + std::to_string(::geteuid()));
  // This call also creates the fallback folder, which is then given away below. With both folders
  // owned by someone else no place is left, and the next call returns nothing.
  EXPECT_EQ(single_instance_dir(error), std::optional<fs::path>(fallback)) << error;
  // A fallback folder made beforehand by someone else, closed as it should be.
  ASSERT_EQ(::chown(fallback.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(single_instance_dir(error));
  EXPECT_EQ(error, fallback.string() + ": not a private folder of this user");

  if (saved) ::setenv("XDG_RUNTIME_DIR", saved_s.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
  if (saved_tmp) ::setenv("TMPDIR", saved_tmp_s.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

// Peers that connect and say nothing, or only part of a message, each kept
// until the server gives up on it: however many, a real hand-over gets through.
TEST_F(SingleInstanceTest, IdleConnectionsDoNotHoldUpAHandOver) {
  auto first = claim_single_instance(socket, {{"pelura"}, "/"});
  ASSERT_TRUE(first.server);
  Inbox inbox;
  first.server->start([&](Handover h) { inbox.push(std::move(h)); });
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, socket.c_str());
  // Ten bytes are the start of a valid message, so the server has to go on waiting for the rest.
  const std::string partial = encode_handover({{"pelura", "/never-finished"}, "/"}).substr(0, 10);
  // The counts lie around the 64 peers that the server reads at once: below, exactly full, one
  // over and far beyond.
  struct Case {
    int peers;
    bool say_something;
  } cases[] = {{5, false}, {64, false}, {65, true}, {200, false}, {1000, false}, {1000, true}};
  // Counts over all cases, because the inbox is not emptied between them.
  std::size_t handed = 0;
  for (const auto& c : cases) {
    std::vector<int> idle;
    for (int i = 0; i < c.peers; ++i) {
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      // Each connect has to succeed even when the table is full, so the server must keep accepting
      // and make room.
      ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << c.peers;
      if (c.say_something) {
        ASSERT_EQ(::send(fd, partial.data(), partial.size(), MSG_NOSIGNAL), ssize_t(partial.size()));
      }
      idle.push_back(fd);
    }
    std::string path = "/pics-" + std::to_string(c.peers);
    auto second = claim_single_instance(socket, {{"pelura", path}, "/"});
    EXPECT_TRUE(second.forwarded) << c.peers << " idle peers: " << second.error;
    ASSERT_TRUE(inbox.wait_for(++handed)) << c.peers << " idle peers";
    {
      std::lock_guard lock(inbox.mutex);
      EXPECT_EQ(inbox.received.back().args, (std::vector<std::string>{"pelura", path}));
    }
    // Closed only after the hand-over was checked, so the idle peers stayed connected from this
    // side throughout.
    for (int fd : idle) ::close(fd);
  }
  std::cout << "[ figure ] a hand-over got through after " << cases[std::size(cases) - 1].peers << " idle peers\n";
  // The viewer behind it still answers.
  pelura::testing::FakeApp app;
  AppState state;
  CommandResult meta = pelura::testing::call(app, state, "app_metadata", Json::object());
  ASSERT_FALSE(meta.is_error()) << meta.error_text();
  EXPECT_EQ(meta.value()["name"], "Pelura");
}

// With every place taken, a new peer closes the one idle the longest, not a
// hand-over that is still arriving.
TEST_F(SingleInstanceTest, AFullTableMakesRoomFromTheLongestIdle) {
  auto first = claim_single_instance(socket, {{"pelura"}, "/"});
  ASSERT_TRUE(first.server);
  Inbox inbox;
  first.server->start([&](Handover h) { inbox.push(std::move(h)); });
  const int places = 64;  // peers the server reads at once
  std::vector<int> idle;
  // 63 idle peers and the arriving one make 64, which fills every place. The idle ones connect
  // first, so each of them has been silent for longer.
  for (int i = 0; i < places - 1; ++i) {
    idle.push_back(connect_peer());
    ASSERT_GE(idle.back(), 0);
  }
  const std::string message = encode_handover({{"pelura", "/arriving"}, "/"});
  int arriving = connect_peer();
  ASSERT_GE(arriving, 0);
  ASSERT_EQ(::send(arriving, message.data(), 10, MSG_NOSIGNAL), 10);
  // Time for the server to accept everyone and read the first ten bytes before the extra peer
  // comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  idle.push_back(connect_peer());  // the table is full: one must go
  ASSERT_GE(idle.back(), 0);
  // Room has to be made before the rest is sent; otherwise the message could be complete before
  // the choice of whom to close.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(::send(arriving, message.data() + 10, message.size() - 10, MSG_NOSIGNAL), ssize_t(message.size() - 10));
  ::shutdown(arriving, SHUT_WR);
  ASSERT_TRUE(inbox.wait_for(1));
  EXPECT_EQ(inbox.received[0].args, (std::vector<std::string>{"pelura", "/arriving"}));
  ::close(arriving);
  for (int fd : idle) ::close(fd);
}

// The server stops reading a peer once its message is over the limit, so one
// that talks on and on is cut off instead of filling the server's memory.
TEST_F(SingleInstanceTest, PeerSendingPastTheLimitIsCutOff) {
  auto first = claim_single_instance(socket, {{"pelura"}, "/"});
  ASSERT_TRUE(first.server);
  Inbox inbox;
  first.server->start([&](Handover h) { inbox.push(std::move(h)); });
  int fd = connect_peer();
  ASSERT_GE(fd, 0);
  const std::string chunk(64 * 1024, 'x');
  std::size_t sent = 0;
  int error = 0;
  // The bound ends the loop even if the server never closes. It lies far above the cap because
  // bytes held in the kernel's socket buffers count as sent though the server has not read them.
  while (sent < 32 * kMaxHandoverBytes) {
    ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    if (n < 0) {
      // Saved at once, as later calls such as close may change errno.
      error = errno;
      break;
    }
    sent += std::size_t(n);
  }
  ::close(fd);
  // Which error comes depends on timing: a close with data still unread shows up as a reset, and
  // writing after the close gives EPIPE.
  EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << "sent " << sent << " bytes, error " << error;
  EXPECT_LT(sent, 32 * kMaxHandoverBytes);
  auto second = claim_single_instance(socket, {{"pelura", "/after"}, "/"});
  EXPECT_TRUE(second.forwarded) << second.error;
  ASSERT_TRUE(inbox.wait_for(1));
}

// A socket another user listens on (the lock held, as a running instance
// holds it) is never told the path.
TEST_F(SingleInstanceTest, ListenerOfAnotherUserGetsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ::chmod(dir.c_str(), 0777);
  int lock_fd = ::open((socket.string() + ".lock").c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(lock_fd, 0);
  // An flock belongs to the open file, not to the process, so a claim that opens the lock file
  // again is kept out even here. It therefore cannot become the server and has to turn to the
  // listener.
  ASSERT_EQ(::flock(lock_fd, LOCK_EX), 0);
  // The child writes one byte once it listens. Without that wait the claim could come before the
  // socket exists.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) ::_exit(4);
    (void)!::write(ready[1], "r", 1);
    int conn = ::accept(fd, nullptr, nullptr);
    if (conn < 0) ::_exit(5);
    timeval tv{3, 0};
    ::setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[64];
    // A close gives 0 and the three-second timeout gives -1; either way no byte of the path
    // arrived.
    ssize_t n = ::recv(conn, buf, sizeof buf, 0);
    ::_exit(n > 0 ? 1 : 0);  // 1: the path reached the stranger
  }
  char r;
  ASSERT_EQ(::read(ready[0], &r, 1), 1);
  auto claim = claim_single_instance(socket, {{"pelura", "/secret/path.jpg"}, "/home/u"});
  // The third outcome of a claim: neither server nor forwarded, with the reason in error.
  EXPECT_FALSE(claim.forwarded);
  EXPECT_FALSE(claim.server);
  EXPECT_NE(claim.error.find("another user"), std::string::npos) << claim.error;
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::close(lock_fd);
  ::close(ready[0]);
  ::close(ready[1]);
}
