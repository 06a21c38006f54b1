#pragma once
// TreeOut: the value tree that reading a json::Writer's text gives (objects
// in key order), built in place. A record's one writer is a template over
// its output, run over a json::Writer for answers and files and over a
// TreeOut for events and control results, so the two forms cannot differ
// in a member or a value. Writer::value_builder() gives the same tree at
// more cost per member (each call crosses into the writer and checks its
// state), and every change event builds these trees for each body twice.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "base/json/writer.hpp"

namespace vantorel::core::operation {

class TreeOut {
 public:
  // Records nest a few levels deep: room for them at once, not one
  // reallocation per level.
  TreeOut() { open_.reserve(8); }
  void begin_object() { open_.emplace_back().is_array = false; }
  // `size`: the elements to come, room for which is made at once.
  void begin_array(std::size_t size) {
    Open& open = open_.emplace_back();
    open.is_array = true;
    open.array.reserve(size);
  }
  void end_object() { close(); }
  void end_array() { close(); }
  // The writers' keys are literals: held as views until their member is made.
  void key(std::string_view k) { open_.back().key = k; }
  void string(std::string_view s) { put(std::string(s)); }
  void u64(std::uint64_t v) { put(v); }
  void f64(double v) {
    if (std::isfinite(v)) {
      put(v);
    } else {
      put(nullptr);
    }
  }
  void boolean(bool v) { put(v); }
  void null() { put(nullptr); }
  base::json::Value take() && { return std::move(root_); }

 private:
  struct Open {
    bool is_array = false;
    base::json::Map object;
    base::json::Value::Array array;
    std::string_view key;
  };
  // Each value is made where it is kept: a Value moved on the way costs a
  // move and the reset of what it leaves behind.
  template <class T>
  void put(T&& x) {
    if (open_.empty()) {
      root_ = base::json::Value(std::forward<T>(x));
    } else if (Open& top = open_.back(); top.is_array) {
      top.array.emplace_back(std::forward<T>(x));
    } else {
      top.object.insert_or_assign(std::string(top.key), base::json::Value(std::forward<T>(x)));
    }
  }
  void close() {
    Open done = std::move(open_.back());
    open_.pop_back();
    if (done.is_array) {
      put(std::move(done.array));
    } else {
      put(std::move(done.object));
    }
  }
  std::vector<Open> open_;
  base::json::Value root_;
};

// An array of `size` elements begun on either output.
inline void begin_array(base::json::Writer& w, std::size_t) { w.begin_array(); }
inline void begin_array(TreeOut& w, std::size_t size) { w.begin_array(size); }

// The tree that `write` (called with a TreeOut) writes.
template <class Write>
base::json::Value tree_of(Write&& write) {
  TreeOut out;
  write(out);
  return std::move(out).take();
}

}  // namespace vantorel::core::operation
