/*
 * A background thread samples rows of the root window over one rectangle, compares each sample
 * with the one before and records the wall-clock time of every large enough difference. Callers
 * look those times up from other threads, so the list is shared under the mutex, while an atomic
 * flag ends the loop.
 */
#include "bench/desktop/screen_watch.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstddef>

namespace vantorel::bench::page {
namespace {

constexpr int kRows = 16;
constexpr int kChangedPixels = 40;

double wall_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// The thread starts here and uses the other members at once, so thread_ must stay the last one
// declared.
ScreenWatch::ScreenWatch(int x, int y, int width, int height)
    : thread_([this, x, y, width, height] { run(x, y, width, height); }) {}

ScreenWatch::~ScreenWatch() {
  stop_ = true;
  thread_.join();
}

std::optional<double> ScreenWatch::first_from(double ms) const {
  std::lock_guard lock(mutex_);
  // Times are appended in reading order, so the first match is the earliest recorded.
  for (double t : changes_) {
    if (t >= ms) return t;
  }
  return std::nullopt;
}

void ScreenWatch::run(int x, int y, int width, int height) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || width <= 0 || height <= 0) return;
  const ::Window root = DefaultRootWindow(display);
  const auto cells = static_cast<std::size_t>(kRows) * static_cast<std::size_t>(width);
  std::vector<unsigned long> last, now(cells);
  while (!stop_) {
    for (int r = 0; r < kRows; ++r) {
      // With a height of 400, the rows lie 25 pixels apart, from y to y + 375.
      XImage* row =
          XGetImage(display, root, x, y + (height * r) / kRows, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
      for (int c = 0; c < width; ++c) {
        now[static_cast<std::size_t>(r) * static_cast<std::size_t>(width) + static_cast<std::size_t>(c)] =
            row != nullptr ? XGetPixel(row, c, 0) : 0;
      }
      if (row != nullptr) XDestroyImage(row);
    }
    // Stamped after the last row is read, so a change is never dated before it was seen.
    const double at = wall_ms();
    if (!last.empty()) {
      int changed = 0;
      for (std::size_t i = 0; i < cells; ++i) changed += now[i] != last[i] ? 1 : 0;
      if (changed > kChangedPixels) {
        std::lock_guard lock(mutex_);
        changes_.push_back(at);
      }
    }
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  XCloseDisplay(display);
}

}  // namespace vantorel::bench::page
