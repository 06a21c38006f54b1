// When the display's pixels over a rectangle of the screen changed, read
// from the display itself: what a window has drawn is not yet what it shows.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vantorel::bench::page {

// Rows across the rectangle read every millisecond by a thread with its own
// connection to the display; a change is a read that differs from the one
// before in more pixels than a cursor or a caret would make. Times are the
// wall clock's, in milliseconds.
class ScreenWatch {
 public:
  ScreenWatch(int x, int y, int width, int height);
  ~ScreenWatch();
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  // The first change at or after `ms`, or none.
  std::optional<double> first_from(double ms) const;

 private:
  void run(int x, int y, int width, int height);

  mutable std::mutex mutex_;
  std::vector<double> changes_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vantorel::bench::page
