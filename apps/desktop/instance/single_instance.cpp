/*
 * Lets one process per folder hold a lock and listen on a Unix socket, while later launches send
 * it their frame and wait for an acknowledgement. claim_or_forward() decides by flock() which side
 * this process is on. The winner gets a server that listens already but accepts only after
 * start(); one thread then accepts, and a short-lived thread hears each peer. stop() wakes the
 * accepting thread, waits for the peers, removes the socket and releases the lock last.
 */
#include "apps/desktop/instance/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace vantorel::apps::desktop::instance {
namespace {

using Clock = std::chrono::steady_clock;
// The one-byte reply, sent only after the handler has returned.
constexpr char kAck = 'k';

// Reads errno, so it has to be called before anything else can change it.
std::string errno_text(std::string_view what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

// Sole owner of a descriptor, closed on destruction; -1 means none. It can be moved but not
// copied, so no descriptor is closed twice.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    reset();
    fd_ = std::exchange(o.fd_, -1);
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// False when the path and its ending NUL do not fit in sun_path. Cutting the path short would name
// a different socket.
bool socket_address(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  if (s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return true;
}

// Asks the kernel who is at the other end, so the answer does not depend on anything the peer
// sends.
bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == ::getuid();
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // Worked out again in each round, so interrupted polls do not lengthen the wait. Less than a
    // whole millisecond counts as passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    // Also reached when the peer hung up or the socket failed; the recv() or send() that follows
    // reports that.
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// One deadline covers all n bytes, so a peer sending a byte at a time gains no extra time. For n =
// 0 it succeeds at once, without touching the socket.
bool read_exact(int fd, char* out, std::size_t n, Clock::time_point deadline) {
  while (n > 0) {
    if (!wait_for(fd, POLLIN, deadline)) return false;
    const ssize_t got = ::recv(fd, out, n, 0);
    if (got < 0 && errno == EINTR) continue;
    // Zero means that the peer closed its end before all bytes came.
    if (got <= 0) return false;
    out += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_all(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    if (!wait_for(fd, POLLOUT, deadline)) return false;
    // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE would end the
    // process by default.
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

base::Result<std::monostate, std::string> forward(const std::filesystem::path& socket_path, const LaunchFrame& frame,
                                                  std::chrono::milliseconds wait) {
  auto encoded = encode_frame(frame);
  if (!encoded) return base::Err("cannot forward this launch: " + encoded.error());
  sockaddr_un addr{};
  if (!socket_address(socket_path, addr)) return base::Err("the socket path " + socket_path.string() + " is too long");
  const auto deadline = Clock::now() + wait;
  // The running program may hold the lock but not listen yet: try until it does.
  for (;;) {
    // Each attempt uses a new socket; the previous one is closed at the end of its round.
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return base::Err(errno_text("cannot create a socket for", socket_path));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
      // Checked before anything is written, so the arguments do not go to another user's program.
      if (!same_user(fd.get()))
        return base::Err("the program listening on " + socket_path.string() + " belongs to another user");
      if (!write_all(fd.get(), encoded.value(), deadline))
        return base::Err("the running program did not take this launch's arguments in time");
      char ack = 0;
      if (!read_exact(fd.get(), &ack, 1, deadline) || ack != kAck)
        return base::Err("the running program did not acknowledge this launch's arguments in time");
      return std::monostate{};
    }
    // ENOENT means that the socket does not exist yet, ECONNREFUSED that it is not listening. Both
    // can pass while the lock holder starts up; other errors end the attempt.
    if (errno != ECONNREFUSED && errno != ENOENT && errno != EINTR) return base::Err(errno_text("cannot connect to", socket_path));
    if (Clock::now() >= deadline) return base::Err("the running program does not listen on " + socket_path.string());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

struct InstanceServer::Impl {
  // Held for the server's whole life: closing this descriptor gives up the claim.
  Fd lock;
  Fd listener;
  // A pipe whose only use is to wake the poll in serve(), which has no timeout.
  Fd wake_read, wake_write;
  std::filesystem::path socket_path;
  // Device and inode of the socket file bound here; stop() compares them before removing anything.
  dev_t dev = 0;
  ino_t ino = 0;
  std::thread thread;
  bool stopped = false;

  // The peers being heard, each on a thread of its own, so that a silent
  // one holds only itself; stop() shuts their sockets to end their waits.
  std::mutex peers_mutex;
  std::condition_variable peers_done;
  // Borrowed descriptors; the Fd inside each peer's thread owns and closes them.
  std::vector<int> peers;
  std::mutex handler_mutex;  // the handler hears one frame at a time

  void serve(const LaunchHandler& handler) {
    for (;;) {
      pollfd p[2] = {{listener.get(), POLLIN, 0}, {wake_read.get(), POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // Looked at before the listener, so waiting launches cannot delay a stop.
      if (p[1].revents != 0) break;
      if ((p[0].revents & POLLIN) == 0) continue;
      Fd peer(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!peer) continue;
      {
        std::lock_guard lock(peers_mutex);
        if (peers.size() >= kMaxPeersHeard) {
          std::cerr << "[instance] refused a launch: " << kMaxPeersHeard << " others are still being heard\n";
          // Leaving the round closes the peer, so its sender sees the end of the stream instead of
          // an acknowledgement.
          continue;
        }
        // Entered before the thread starts, so the shutdown loop below cannot miss a peer.
        peers.push_back(peer.get());
      }
      std::thread([this, &handler, fd = std::move(peer)] {
        hear(fd.get(), handler);
        std::lock_guard lock(peers_mutex);
        // The descriptor is closed only when the lambda is destroyed, after this entry has gone.
        // The list therefore never holds a number that the system could already have reused.
        std::erase(peers, fd.get());
        peers_done.notify_all();
      }).detach();
    }
    // The handler and this object outlive every peer's thread.
    std::unique_lock lock(peers_mutex);
    // shutdown() ends a blocked read or poll but leaves the descriptor open for its owner to
    // close.
    for (int fd : peers) ::shutdown(fd, SHUT_RDWR);
    // The wait gives up the mutex, which the peers' threads need to take themselves off the list.
    peers_done.wait(lock, [this] { return peers.empty(); });
  }

  // One peer: same user, one bounded frame read within its own wait, then
  // the acknowledgement. Anything else is dropped with a line.
  void hear(int fd, const LaunchHandler& handler) {
    if (!same_user(fd)) {
      std::cerr << "[instance] refused a launch from another user\n";
      return;
    }
    const auto deadline = Clock::now() + kPeerFrameWait;
    std::string header(kFrameHeaderBytes, '\0');
    if (!read_exact(fd, header.data(), header.size(), deadline)) {
      std::cerr << "[instance] a launch sent no complete frame\n";
      return;
    }
    auto size = read_frame_header(header);
    if (!size) {
      std::cerr << "[instance] refused a launch: " << size.error() << "\n";
      return;
    }
    // The header check has limited the size, so a peer cannot make this allocate more than 1 MiB.
    std::string body(size.value(), '\0');
    if (!read_exact(fd, body.data(), body.size(), deadline)) {
      std::cerr << "[instance] a launch sent no complete frame\n";
      return;
    }
    auto frame = read_frame_body(body);
    if (!frame) {
      std::cerr << "[instance] refused a launch: " << frame.error() << "\n";
      return;
    }
    {
      std::lock_guard lock(handler_mutex);
      // The handler must not call stop(): that joins the serving thread, which waits for this peer
      // to finish.
      handler(std::move(frame).value());
    }
    // A fresh deadline, since the handler may have used up the first one. The result is ignored
    // because the launch has been handled either way.
    write_all(fd, std::string_view(&kAck, 1), Clock::now() + kPeerFrameWait);
  }
};

InstanceServer::InstanceServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceServer::~InstanceServer() { stop(); }

const std::filesystem::path& InstanceServer::socket_path() const { return impl_->socket_path; }

// Does nothing when already started or after stop(). The handler moves into the thread's function
// object, where the peers' threads refer to it, and serve() returns only after they are done with
// it.
void InstanceServer::start(LaunchHandler handler) {
  if (impl_->thread.joinable() || impl_->stopped) return;
  impl_->thread = std::thread([impl = impl_.get(), handler = std::move(handler)] { impl->serve(handler); });
}

// Can be called again without effect, as the destructor does after an explicit stop(). A server
// that was never started has no thread to wake but still removes its socket.
void InstanceServer::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  if (impl_->thread.joinable()) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(impl_->wake_write.get(), &byte, 1);
    impl_->thread.join();
  }
  // Remove the socket only while the path still names this one's.
  struct stat st{};
  if (::lstat(impl_->socket_path.c_str(), &st) == 0 && st.st_dev == impl_->dev && st.st_ino == impl_->ino)
    ::unlink(impl_->socket_path.c_str());
  impl_->listener.reset();
  // Released last: until then no other launch can claim the folder and bind a new socket at the
  // path being cleaned up.
  impl_->lock.reset();
}

base::Result<Claim, ClaimFailure> claim_or_forward(const std::filesystem::path& folder, const LaunchFrame& frame,
                                                   std::chrono::milliseconds wait) {
  // The flag in ClaimFailure is false for failures of this process's own claim, and true when
  // another process holds the lock but forwarding to it failed.
  auto fail = [](std::string sentence) { return base::Err(ClaimFailure{std::move(sentence), false}); };
  auto impl = std::make_unique<InstanceServer::Impl>();
  const std::filesystem::path lock_path = folder / kLockName;
  impl->socket_path = folder / kSocketName;
  // O_NOFOLLOW refuses a symbolic link in place of the lock file. O_CLOEXEC keeps programs started
  // from here from inheriting the descriptor and with it the lock.
  impl->lock = Fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!impl->lock) return fail(errno_text("cannot open the lock file", lock_path));
  // Does not wait. The kernel drops the lock when its holder ends, even after a crash, so a lock
  // file left on disk blocks nobody.
  if (::flock(impl->lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return fail(errno_text("cannot lock", lock_path));
    auto sent = forward(impl->socket_path, frame, wait);
    if (!sent) return base::Err(ClaimFailure{std::move(sent).error(), true});
    return Claim{Forwarded{}};
  }

  // The lock is ours: whatever socket is there was left by a program that
  // ended without removing it (its connect is refused); replace it.
  sockaddr_un addr{};
  if (!socket_address(impl->socket_path, addr))
    return fail("the socket path " + impl->socket_path.string() + " is too long");
  struct stat st{};
  // lstat() looks at the entry itself rather than a link's target. Anything but a socket is
  // reported and left in place.
  if (::lstat(impl->socket_path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return fail(impl->socket_path.string() + " exists and is not a socket");
    if (::unlink(impl->socket_path.c_str()) != 0) return fail(errno_text("cannot replace the stale socket", impl->socket_path));
  }
  impl->listener = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!impl->listener) return fail(errno_text("cannot create a socket for", impl->socket_path));
  // Created 0600 from the start: the umask is not consulted after the fact.
  const mode_t old_mask = ::umask(0177);
  const int bound = ::bind(impl->listener.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  // Kept because errno may change before the message is built.
  const int bind_errno = errno;
  ::umask(old_mask);
  if (bound != 0) {
    errno = bind_errno;
    return fail(errno_text("cannot bind", impl->socket_path));
  }
  if (::lstat(impl->socket_path.c_str(), &st) != 0) return fail(errno_text("cannot look at", impl->socket_path));
  impl->dev = st.st_dev;
  impl->ino = st.st_ino;
  // From here on connections queue up even before start(); earlier ones are refused, and forward()
  // retries them.
  if (::listen(impl->listener.get(), 8) != 0) return fail(errno_text("cannot listen on", impl->socket_path));
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail(std::string("cannot create the listener's wake-up pipe"));
  impl->wake_read = Fd(pipe_fds[0]);
  impl->wake_write = Fd(pipe_fds[1]);
  return Claim{std::make_unique<InstanceServer>(std::move(impl))};
}

}  // namespace vantorel::apps::desktop::instance
