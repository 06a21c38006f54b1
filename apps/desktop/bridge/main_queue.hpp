#pragma once
// MainQueue: work handed to the window's thread from any thread, run there in
// the order it was posted. One wake-up is outstanding at a time; the woken
// thread drains everything posted until the queue is empty, so answers and
// events never overtake one another.
#include <deque>
#include <functional>
#include <mutex>

namespace vantorel::apps::desktop::bridge {

class MainQueue {
 public:
  // `wake` asks the window's thread to call drain() soon; it is called from
  // the posting thread, at most once per drain.
  explicit MainQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

  // False once closed: the work is released without running.
  bool post(std::function<void()> work);
  // Runs the posted work in order, on the calling thread, until none is left.
  void drain();
  // Refuses further work and releases what has not run.
  void close();
  bool closed() const;

 private:
  std::function<void()> wake_;
  mutable std::mutex lock_;
  std::deque<std::function<void()>> work_;
  bool wake_pending_ = false;
  bool closed_ = false;
};

}  // namespace vantorel::apps::desktop::bridge
