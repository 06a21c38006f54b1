// The instance socket's launch frames under mutation.
//
// Each input is a whole frame as a peer would send it: the header, then
// the body it announces. Checks:
//   * the header reader refuses sizes past the bound, so nothing larger is
//     ever read;
//   * a body either reads to a frame that encodes back to exactly the same
//     bytes, or is refused with a sentence; never a throw.
#include <span>
#include <string>
#include <string_view>

#include "apps/desktop/instance/launch_frame.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace instance = vantorel::apps::desktop::instance;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view data(reinterpret_cast<const char*>(input.data()), input.size());
  if (data.size() >= instance::kFrameHeaderBytes) {
    auto size = instance::read_frame_header(data.substr(0, instance::kFrameHeaderBytes));
    if (size) expect(size.value() + instance::kFrameHeaderBytes <= instance::kMaxFrameBytes, "a size past the bound", input);
    else expect(!size.error().empty(), "a refusal without a sentence", input);
  }
  // The body reader on its own, as the listener calls it after the header.
  const std::string_view body = data.size() >= instance::kFrameHeaderBytes ? data.substr(instance::kFrameHeaderBytes) : data;
  auto frame = instance::read_frame_body(body);
  if (!frame) {
    expect(!frame.error().empty(), "a refusal without a sentence", input);
    return;
  }
  auto encoded = instance::encode_frame(frame.value());
  expect(encoded && std::string_view(encoded.value()).substr(instance::kFrameHeaderBytes) == body,
         "a frame that does not encode back to its bytes", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(launch_frame) { return vantorel::fuzz::run(argc, argv, "launch_frame", one); }
