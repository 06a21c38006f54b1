/*
 * Finds out whether the X display named in the environment accepts connections, waits for it
 * within a limit, and words the error when the toolkit cannot open it. The settings are read once
 * into a struct that the waiting and the wording share, so tests can pass their own socket folder.
 * Local X displays are probed by connecting to their Unix socket; Wayland and remote displays are
 * left to the toolkit.
 */
#include "apps/desktop/run/display.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace vantorel::apps::desktop::run {
namespace {

// Between two tries of a display that does not answer yet: short against the
// second or so a virtual X server takes to start under load.
constexpr std::chrono::milliseconds kDisplayRetry{100};

// An empty variable counts as unset.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The number of a local display ":N" or ":N.S"; none for "host:N" and for
// anything else the toolkit must judge itself.
std::optional<std::string> local_display_number(const std::string& display) {
  // ":917.0" gives "917", since the screen after the dot plays no part in the socket's name. ":x"
  // stops with end == 1 and gives none.
  if (display.size() < 2 || display[0] != ':') return std::nullopt;
  std::size_t end = 1;
  while (end < display.size() && display[end] >= '0' && display[end] <= '9') ++end;
  // At least one digit and at most six.
  if (end == 1 || end - 1 > 6) return std::nullopt;
  if (end != display.size() && display[end] != '.') return std::nullopt;
  return display.substr(1, end - 1);
}

// One attempt, closed again at once: it tells whether somebody listens, not whether the server
// would let the program in.
bool connects(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name starts with a zero byte. The struct is zeroed, so writing the path one byte
  // further on is enough.
  const std::size_t offset = abstract ? 1 : 0;
  // >= keeps a zero byte free after a file path; a path that does not fit counts as no answer.
  if (path.size() + offset >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The length ends with the name: in an abstract address trailing zeros would be part of it and
  // name another socket.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  ::close(fd);
  return ok;
}

// An X server listens on the abstract name and on the file in the socket
// folder; either answering is enough.
bool display_answers(const DisplaySettings& settings, const std::string& number) {
  const std::string path = settings.x_socket_dir + "/X" + number;
  return connects(path, true) || connects(path, false);
}

constexpr const char* kWhatToTry =
    "start Vantorel in a desktop session, or on a machine without one under a virtual X server of its own: "
    "scripts/xvfb-session scripts/run";

}  // namespace

DisplaySettings display_settings_from_environment() {
  DisplaySettings settings;
  settings.x_display = env("DISPLAY");
  settings.wayland_display = env("WAYLAND_DISPLAY");
  return settings;
}

bool display_worth_waiting_for(const DisplaySettings& settings) {
  return settings.x_display.has_value() || settings.wayland_display.has_value();
}

void wait_for_display(const DisplaySettings& settings, std::chrono::milliseconds patience) {
  if (settings.wayland_display || !settings.x_display) return;
  const auto number = local_display_number(*settings.x_display);
  if (!number) return;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // The probe comes before the clock, so even a patience of zero gets one try. The pause is not
  // cut short at the deadline, so the wait can run over by about one retry.
  while (!display_answers(settings, *number) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(kDisplayRetry);
}

// Goes from the least to the most that is known: nothing named, Wayland alone, a local X display
// alone, then the rest.
std::string display_failure(const DisplaySettings& settings, std::chrono::milliseconds patience) {
  if (!settings.x_display && !settings.wayland_display)
    return std::string("cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set (") + kWhatToTry + ")";
  if (settings.wayland_display && !settings.x_display)
    return "cannot open the Wayland display \"" + *settings.wayland_display + "\" (check that the session is running, or " +
           kWhatToTry + ")";
  const std::string display = *settings.x_display;
  // With a Wayland display named as well, nothing was waited for, so the sentence must not claim a
  // wait and falls through to the general one.
  if (const auto number = local_display_number(display); number && !settings.wayland_display) {
    // Probes again now, because a server that answers but turned the toolkit away calls for other
    // advice than one that is absent.
    if (display_answers(settings, *number))
      return "cannot open the display \"" + display + "\": the X server there refused the connection (check that " +
             "XAUTHORITY names its key, or " + kWhatToTry + ")";
    // Rounds up, so a short patience does not read as 0 s: 300 ms gives 1299 / 1000 = 1, and 10000
    // ms gives 10.
    const long seconds = static_cast<long>((patience.count() + 999) / 1000);
    return "cannot open the display \"" + display + "\": no X server answered there within " + std::to_string(seconds) +
           " s (check that DISPLAY names a running X server, or " + kWhatToTry + ")";
  }
  return "cannot open the display \"" + display + "\" (check that DISPLAY names a running X server you may use, or " +
         kWhatToTry + ")";
}

}  // namespace vantorel::apps::desktop::run
