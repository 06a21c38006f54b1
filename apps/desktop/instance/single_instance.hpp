#pragma once
// One running program per user. The first launch holds a lock file in the
// socket folder and listens on "desktop.sock" beside it (0600; the folder is
// 0700 and owned by the user); a later launch finds the lock taken, sends its
// launch frame to the socket, waits for the acknowledgement and ends. A
// socket left behind by a program that died is replaced by the next first
// launch. Only peers of the same user are heard (SO_PEERCRED), both ways.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "apps/desktop/instance/launch_frame.hpp"
#include "base/result.hpp"

namespace vantorel::apps::desktop::instance {

inline constexpr const char* kSocketName = "desktop.sock";
inline constexpr const char* kLockName = "desktop.lock";
// How long a second launch waits for the running program to listen and to
// acknowledge.
inline constexpr std::chrono::milliseconds kPeerWait{5000};
// How long the running program waits for one peer's frame (a launch sends
// it at once) and for its acknowledgement to leave. Peers are heard at the
// same time, each with its own wait, so silent ones cannot make a real
// launch miss its kPeerWait.
inline constexpr std::chrono::milliseconds kPeerFrameWait{2000};
// Peers heard at once; more are closed at once (a frame is at most 1 MiB).
inline constexpr std::size_t kMaxPeersHeard = 16;

// Called on the listener's thread with each frame of a second launch.
using LaunchHandler = std::function<void(LaunchFrame)>;

class InstanceServer {
 public:
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  // Starts hearing second launches; frames that arrive before are kept
  // waiting in the socket's backlog.
  void start(LaunchHandler handler);
  // Stops the listener, removes the socket when it is still this one's and
  // releases the lock. Also done by the destructor.
  void stop();
  const std::filesystem::path& socket_path() const;

  struct Impl;
  explicit InstanceServer(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

// This launch is the second one: the running program has its frame.
struct Forwarded {};

using Claim = std::variant<std::unique_ptr<InstanceServer>, Forwarded>;

struct ClaimFailure {
  std::string sentence;
  // True when another program holds the lock but did not take the frame:
  // this launch must not start a second window beside it.
  bool another_is_running = false;
};

// Becomes the running program in `folder`, or forwards `frame` to the one
// that is.
base::Result<Claim, ClaimFailure> claim_or_forward(const std::filesystem::path& folder, const LaunchFrame& frame,
                                                  std::chrono::milliseconds wait = kPeerWait);

}  // namespace vantorel::apps::desktop::instance
