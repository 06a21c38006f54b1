/*
 * Feeds panic_message one payload for each kind of catch clause, then a fault that is still being
 * handled. Payloads without text must all give the same fixed wording.
 */
#include "base/panic_message.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "base/panic.hpp"

namespace vantorel::base {
namespace {

// Matches none of the typed catch clauses, so it reaches the catch-all.
struct NoText {};

TEST(PanicMessage, EachPayloadGivesItsOwnText) {
  struct Case {
    const char* name;
    std::exception_ptr fault;
    std::string expected;
  };
  // The empty string expects an empty text back: it is a text, and is not replaced by the fixed
  // wording.
  const Case cases[] = {
      {"stop", std::make_exception_ptr(KernelPanic("knot vector is not sorted")),
       "knot vector is not sorted"},
      {"standard exception", std::make_exception_ptr(std::out_of_range("map::at")), "map::at"},
      {"owned text", std::make_exception_ptr(std::string("owned")), "owned"},
      {"viewed text", std::make_exception_ptr(std::string_view("viewed")), "viewed"},
      {"borrowed text", std::make_exception_ptr(static_cast<const char*>("borrowed")), "borrowed"},
      {"empty text", std::make_exception_ptr(std::string()), ""},
      {"integer", std::make_exception_ptr(42), "unknown panic"},
      {"type without text", std::make_exception_ptr(NoText{}), "unknown panic"},
  };
  for (const Case& c : cases) EXPECT_EQ(panic_message(c.fault), c.expected) << c.name;
}

TEST(PanicMessage, ReadsTheFaultBeingHandled) {
  try {
    panic("index out of bounds");
  } catch (...) {
    // std::current_exception() is non-null only while a fault is being handled, so the call
    // belongs inside the handler.
    EXPECT_EQ(panic_message(std::current_exception()), "index out of bounds");
  }
}

}  // namespace
}  // namespace vantorel::base
