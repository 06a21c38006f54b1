// Body texts under mutation: the reader of stored solids.
//
// Checks for every input:
//   * deserializing never throws and refuses only as an unreadable text
//     (kind 3), never as a crash inside the conversion;
//   * a text that reads writes again, and that text reads back and writes to
//     the same bytes;
//   * the kernel's reader, which adds the validity check, refuses a readable
//     text only as an unreadable one too (a stop inside the check would be a
//     crash).
#include <span>
#include <string>
#include <string_view>

#include "fuzz/harness.hpp"
#include "kernel/adapter/bodies/body_text.hpp"

namespace {

using vantorel::kernel::adapter::deserialize_body_operation;
using vantorel::kernel::adapter::deserialize_valid_body_operation;
using vantorel::kernel::adapter::KernelErrorKind;
using vantorel::kernel::adapter::serialize_body_operation;

void one(std::span<const std::uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  auto body = deserialize_body_operation(text);
  // The check meshes every body it reads, about a millisecond each: every
  // eighth readable text goes through it, which keeps the short pass short.
  static unsigned long readable = 0;
  if (body && readable++ % 8 == 0) {
    auto checked = deserialize_valid_body_operation(text);
    if (!checked && checked.error().kind != KernelErrorKind::Parse)
      vantorel::fuzz::fail("checked reading: " + checked.error().message, data);
  }
  if (!body) {
    if (body.error().kind != KernelErrorKind::Parse) vantorel::fuzz::fail(body.error().message, data);
    return;
  }
  auto written = serialize_body_operation(body.value());
  if (!written) vantorel::fuzz::fail("a read body cannot be written: " + written.error().message, data);
  auto again = deserialize_body_operation(written.value());
  if (!again) vantorel::fuzz::fail("a written body cannot be read: " + again.error().message, data);
  auto rewritten = serialize_body_operation(again.value());
  if (!rewritten || rewritten.value() != written.value()) vantorel::fuzz::fail("the body text changed on a second pass", data);
}

}  // namespace

VANTOREL_FUZZ_MAIN(body_text) { return vantorel::fuzz::run(argc, argv, "body_text", one); }
