#pragma once
// Small GTK helpers of the window folder: owned GObject references that know
// the thread they may be released on. Used by this folder only.
#include <glib-object.h>

#include <thread>
#include <utility>

namespace vantorel::apps::desktop::window {

// The main thread's id, recorded when the window's app is created.
std::thread::id main_thread_id();
void set_main_thread_id();
inline bool on_main_thread() { return std::this_thread::get_id() == main_thread_id(); }

// An owned reference. Released on the main thread; one dropped elsewhere
// (only while the program ends, when the main loop no longer takes work) is
// left to the process's end instead of being released off its thread.
template <class T>
class MainRef {
 public:
  MainRef() = default;
  // Takes a new reference of `object`.
  static MainRef ref(T* object, gpointer (*add)(gpointer) = g_object_ref, void (*drop)(gpointer) = g_object_unref) {
    MainRef r;
    r.object_ = object ? static_cast<T*>(add(object)) : nullptr;
    r.drop_ = drop;
    return r;
  }
  // Adopts a reference the caller owns.
  static MainRef adopt(T* object, void (*drop)(gpointer) = g_object_unref) {
    MainRef r;
    r.object_ = object;
    r.drop_ = drop;
    return r;
  }
  MainRef(MainRef&& o) noexcept : object_(std::exchange(o.object_, nullptr)), drop_(o.drop_) {}
  MainRef& operator=(MainRef&& o) noexcept {
    if (this != &o) {
      reset();
      object_ = std::exchange(o.object_, nullptr);
      drop_ = o.drop_;
    }
    return *this;
  }
  MainRef(const MainRef&) = delete;
  MainRef& operator=(const MainRef&) = delete;
  ~MainRef() { reset(); }

  void reset() {
    if (object_ != nullptr && on_main_thread()) drop_(object_);
    object_ = nullptr;
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
  void (*drop_)(gpointer) = g_object_unref;
};

}  // namespace vantorel::apps::desktop::window
