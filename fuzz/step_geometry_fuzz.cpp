// Fixed-seed mutations of small STEP files through the load and the face
// pass: every face's surface is resolved and converted at the scales 1 and
// 25.4 (with and without a plane-angle factor), and each surface that
// converts is evaluated at the start of its parameter range. A refusal must
// be a report entry with a sentence; nothing may throw or crash, and the
// length scale must be back at 1 after each input.
#include <iostream>
#include <sstream>
#include <string>

#include "fuzz/harness.hpp"
#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/convert/face_surface_conversion.hpp"
#include "kernel/io/load/step_load.hpp"

namespace {

using namespace vantorel::kernel::io;

void face_pass(const load::LoadedStepModel& model, std::span<const std::uint8_t> input) {
  load::ConversionReport report;
  std::size_t faces = 0;
  std::size_t converted = 0;
  for (const auto& [id, face] : model.table<entities::FaceSurfaceHolder>()) {
    ++faces;
    auto surface = convert::convert_step_surface(model, face.face_geometry, report);
    if (!surface) continue;
    ++converted;
    const auto [u, v] = surface->parameter_range();
    (void)surface->evaluate(u.first.value, v.first.value);
  }
  std::uint64_t refused = 0;
  for (const auto& [key, entry] : report.issues) {
    if (!entry.message || entry.message->empty()) {
      vantorel::fuzz::fail("a refusal without a sentence", input);
    }
    refused += entry.count;
  }
  if (converted + refused != faces) vantorel::fuzz::fail("a face neither converted nor reported", input);
}

}  // namespace

int main(int argc, char** argv) {
  // The face pass writes each refusal to standard error; the loop reads the
  // report instead.
  std::ostringstream discarded;
  std::cerr.rdbuf(discarded.rdbuf());
  return vantorel::fuzz::run(argc, argv, "step_geometry", [&discarded](std::span<const std::uint8_t> input) {
    const std::string_view bytes(reinterpret_cast<const char*>(input.data()), input.size());
    auto model = load::load_step_model(bytes, nullptr);
    if (!model) return;
    face_pass(*model, input);
    {
      const convert::ConversionScaleScope inch(25.4);
      face_pass(*model, input);
    }
    {
      const convert::ConversionScaleScope degrees(25.4, 0.017453292519943295);
      face_pass(*model, input);
    }
    if (convert::length_scale() != 1.0) vantorel::fuzz::fail("the length scale was left set", input);
    discarded.str("");
  });
}
