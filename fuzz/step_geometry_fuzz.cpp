// Fixed-seed mutations of small STEP files through the load, the face pass
// and the edge pass: every face's surface is resolved and converted at the
// scales 1 and 25.4 (with and without a plane-angle factor), and each surface
// that converts is evaluated at the start of its parameter range; every edge
// whose vertices and curve resolve is converted between its vertex points
// the same three ways, and a converted line edge must run exactly from its
// start vertex to its end vertex. A refusal must be a report entry (a face)
// or a returned error (an edge) with a sentence; nothing may throw or crash,
// and the length scale must be back at 1 after each input.
#include <cmath>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "fuzz/harness.hpp"
#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/convert/edge_curve_conversion.hpp"
#include "kernel/io/convert/placement_frame.hpp"
#include "kernel/io/load/face_surface_conversion.hpp"
#include "kernel/io/load/step_load.hpp"
#include "kernel/io/load/step_resolution.hpp"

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

// The point of a vertex named by an entity reference, times the scale.
std::optional<vantorel::kernel::core::Point3> vertex_point(const load::LoadedStepModel& model,
                                                 const entities::RefOr<entities::VertexPointHolder>& v) {
  const auto* ref = v.as_ref();
  if (ref == nullptr || ref->kind != load::InstanceRefKind::EntityInstance) return std::nullopt;
  const auto& vertices = model.table<entities::VertexPointHolder>();
  const auto found = vertices.find(ref->number);
  if (found == vertices.end()) return std::nullopt;
  auto point = load::resolve_placeholder(model, found->second.vertex_geometry);
  if (!point) return std::nullopt;
  return convert::scaled_location(*point);
}

void edge_pass(const load::LoadedStepModel& model, std::span<const std::uint8_t> input) {
  for (const auto& [id, edge] : model.table<entities::EdgeCurveHolder>()) {
    const auto start = vertex_point(model, edge.edge_start);
    const auto end = vertex_point(model, edge.edge_end);
    if (!start || !end) continue;
    auto curve = load::resolve_placeholder(model, edge.edge_geometry);
    if (!curve) continue;
    auto converted = edge.same_sense ? convert::convert_edge_curve(*curve, *start, *end, true)
                                     : convert::convert_edge_curve(*curve, *end, *start, false);
    if (!converted) {
      if (converted.error().message.empty()) vantorel::fuzz::fail("an edge refusal without a sentence", input);
      continue;
    }
    using vantorel::kernel::core::Point3;
    const auto same = [](const Point3& a, const Point3& b) {
      for (std::size_t i = 0; i < 3; ++i) {
        if (!(a[i] == b[i]) && !(std::isnan(a[i]) && std::isnan(b[i]))) return false;
      }
      return true;
    };
    if (const auto* line = std::get_if<vantorel::kernel::geometry::Line<Point3>>(&converted->kind)) {
      if (!same(line->p0, *start) || !same(line->p1, *end)) {
        vantorel::fuzz::fail("a line edge off its vertices", input);
      }
    }
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(step_geometry) {
  // Refusals belong in the conversion report, never on standard error: the
  // loop catches anything the passes write there. The stream is handed back
  // before `written` goes, since the runtime flushes it again at exit.
  std::ostringstream written;
  std::streambuf* const standard_error = std::cerr.rdbuf(written.rdbuf());
  const int status = vantorel::fuzz::run(argc, argv, "step_geometry", [&](std::span<const std::uint8_t> input) {
    const std::string_view bytes(reinterpret_cast<const char*>(input.data()), input.size());
    auto model = load::load_step_model(bytes, nullptr);
    if (!model) return;
    face_pass(*model, input);
    edge_pass(*model, input);
    {
      const convert::ConversionScaleScope inch(25.4);
      face_pass(*model, input);
      edge_pass(*model, input);
    }
    {
      const convert::ConversionScaleScope degrees(25.4, 0.017453292519943295);
      face_pass(*model, input);
      edge_pass(*model, input);
    }
    if (convert::length_scale() != 1.0) vantorel::fuzz::fail("the length scale was left set", input);
    if (!written.str().empty()) {
      std::cerr.rdbuf(standard_error);
      vantorel::fuzz::fail("a conversion wrote to standard error", input);
    }
  });
  std::cerr.rdbuf(standard_error);
  return status;
}
