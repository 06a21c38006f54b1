#include "kernel/adapter/fillets/fillet_operation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/edits/checked_solid.hpp"
#include "kernel/adapter/fillets/blend_shell.hpp"
#include "kernel/adapter/fillets/face_merge.hpp"
#include "kernel/adapter/fillets/full_round.hpp"
#include "kernel/adapter/fillets/generic_path.hpp"

namespace vantorel::kernel::adapter {

namespace {

using topology::Edge;
using topology::Face;

constexpr const char* kCornerHint =
    "corners where three or more selected edges meet are supported between flat faces with "
    "straight edges (any mix of convex and concave); corners with curved edges are not";
constexpr const char* kSmallerSizeHint = "use a smaller size";

// A short edge's refusal names a size only once a blend of that size has
// been built. The engine's bound counts only the edge's length and bend, so
// a blend may fail below it (on a steep hole mouth by a fifth); the sizes
// tried are the bound, then steps of an eighth of it down to its half, then
// halvings between the largest built and the smallest refused: at most
// 1 + 4 + 3 blends, the size named then within a 64th of the bound below
// a refused one.
constexpr int kSizeStepsPerBound = 8;
constexpr int kDownwardSteps = 4;
constexpr int kHalvings = 3;
// Sizes are named in thousandths; none smaller is named.
constexpr double kThousandths = 1000.0;
constexpr double kSmallestNamedSize = 1.0 / kThousandths;

KernelError with_hint(std::string message, std::string_view hint) {
  return KernelError::invalid(std::move(message)).with_message(hint);
}

KernelError construction_failed(std::string_view label, const blend::BlendError& error) {
  return with_hint(std::string(label) + " failed: " + error.message, kSmallerSizeHint);
}

// x rounded down to thousandths, as the refusal spells it and read back.
double in_thousandths(double x) {
  return std::strtod(base::fixed_number(std::floor(x * kThousandths) / kThousandths, 3).c_str(), nullptr);
}

// The largest size of the search above for which `builds` holds, none when
// it holds for none of them (or cancellation stops the search).
std::optional<double> confirmed_largest_size(double bound, const std::function<bool(double)>& builds) {
  if (!(bound >= kSmallestNamedSize)) return std::nullopt;
  if (builds(bound)) return bound;
  double refused = bound;
  std::optional<double> built;
  for (int k = 1; k <= kDownwardSteps && !built && !is_cancelled(); ++k) {
    const double size = in_thousandths(bound * (1.0 - static_cast<double>(k) / kSizeStepsPerBound));
    if (size < kSmallestNamedSize) break;
    if (size >= refused) continue;
    if (builds(size))
      built = size;
    else
      refused = size;
  }
  if (!built) return std::nullopt;
  for (int k = 0; k < kHalvings && !is_cancelled(); ++k) {
    const double size = in_thousandths(0.5 * (*built + refused));
    if (size <= *built) break;
    if (builds(size))
      built = size;
    else
      refused = size;
  }
  return built;
}

}  // namespace

KernelResult<std::vector<ShellSelection>> select_body_edges(const topology::Solid& solid,
                                                            std::span<const std::uint32_t> edge_ids,
                                                            std::string_view label) {
  std::vector<std::vector<Edge>> numbering;
  std::size_t total = 0;
  for (const topology::Shell& shell : solid.boundaries()) {
    numbering.push_back(shell_unique_edges(shell.faces));
    total += numbering.back().size();
  }
  for (std::uint32_t id : edge_ids)
    if (id >= total)
      return base::Err(KernelError::invalid(std::string(label) + ": edge id " + std::to_string(id) +
                                            " out of range (body has " + std::to_string(total) +
                                            " edges)"));
  // An edge given twice is blended once: two blends on one edge cannot both
  // be built, and the second would only fail with a misleading sentence.
  std::vector<std::uint32_t> unique_ids;
  for (std::uint32_t id : edge_ids)
    if (std::find(unique_ids.begin(), unique_ids.end(), id) == unique_ids.end()) unique_ids.push_back(id);
  std::vector<ShellSelection> selections(numbering.size());
  std::size_t first = 0;
  for (std::size_t s = 0; s < numbering.size(); ++s) {
    for (std::uint32_t id : unique_ids)
      if (id >= first && id < first + numbering[s].size()) {
        selections[s].edges.push_back(numbering[s][id - first]);
        selections[s].ids.push_back(id);
      }
    first += numbering[s].size();
  }
  return selections;
}

namespace {

// The driver for one size; a refusal for a short edge also leaves its parts
// in `short_edge`.
KernelResult<api::ShapeHandle> blend_solid(const topology::Solid& solid,
                                           std::span<const std::uint32_t> edge_ids,
                                           std::string_view label, double size, bool chamfer,
                                           std::optional<ShortEdgeRefusal>& short_edge) {
  // 1–2. The selection in the body's edge numbering.
  auto selection = select_body_edges(solid, edge_ids, label);
  if (!selection.has_value()) return base::Err(std::move(selection.error()));
  // 3. The working shells share geometry with the body but none of its lists.
  std::vector<topology::Shell> working(solid.boundaries().begin(), solid.boundaries().end());
  // 4. Shell by shell.
  for (std::size_t s = 0; s < working.size(); ++s) {
    const std::vector<Edge>& selected = selection.value()[s].edges;
    const std::vector<std::uint32_t>& ids = selection.value()[s].ids;
    if (selected.empty()) continue;
    std::vector<Face> faces = merge_coplanar_faces(working[s].faces, selected);
    faces = merge_same_surface_faces(faces, selected);
    std::unordered_map<topology::VertexId, std::size_t> ends;
    bool corner = false;
    for (const Edge& e : selected)
      for (const topology::Vertex& v : {e.vertices().first, e.vertices().second})
        if (++ends[v.id()] >= 3) corner = true;

    std::vector<Face> result;
    if (corner) {
      auto built = blend_shell(faces, selected, size, chamfer, false);
      if (!built.has_value()) {
        const blend::BlendError& error = built.error();
        if (error.kind == blend::BlendErrorKind::kUnsupported)
          return base::Err(with_hint(std::string(label) +
                                         ": three selected edges meet at a corner the kernel cannot "
                                         "blend (" + error.message + ")",
                                     kCornerHint));
        return base::Err(construction_failed(label, error));
      }
      result = std::move(built.value().faces);
    } else {
      std::optional<ShortEdgeRefusal> too_short;
      auto generic = fillet_shell_generic(faces, selected, ids, size, chamfer, label, &too_short);
      if (generic.has_value()) {
        result = std::move(generic.value());
      } else {
        auto built = blend_shell(faces, selected, size, chamfer, false);
        if (built.has_value()) {
          result = std::move(built.value().faces);
        } else if (built.error().kind == blend::BlendErrorKind::kFailed) {
          return base::Err(construction_failed(label, built.error()));
        } else {
          short_edge = too_short;
          return base::Err(std::move(generic.error()));
        }
      }
    }
    working[s].faces = apply_full_rounds(result);
  }
  // 5. Checked and joined.
  auto joined = solid_from_shells_checked(label, std::move(working));
  if (!joined.has_value()) return base::Err(std::move(joined.error()));
  return make_solid_handle(std::move(joined.value()));
}

}  // namespace

KernelResult<api::ShapeHandle> fillet_chamfer_solid(const topology::Solid& solid,
                                                    std::span<const std::uint32_t> edge_ids,
                                                    std::string_view label, double size,
                                                    bool chamfer) {
  std::optional<ShortEdgeRefusal> short_edge;
  auto answer = blend_solid(solid, edge_ids, label, size, chamfer, short_edge);
  if (answer.has_value() || !short_edge) return answer;
  // Each trial under its own guard: a trial that stops only means its size
  // is not named.
  const auto builds = [&](double trial) {
    std::optional<ShortEdgeRefusal> ignored;
    return guarded(label, [&] { return blend_solid(solid, edge_ids, label, trial, chamfer, ignored); })
        .has_value();
  };
  return base::Err(short_edge_error(label, *short_edge, size,
                                    confirmed_largest_size(short_edge->suggested_size, builds)));
}

KernelResult<api::ShapeHandle> fillet_operation(const api::ShapeHandle& body,
                                                std::span<const std::uint32_t> edge_ids, double size,
                                                bool chamfer) {
  auto admitted = solid_from_shape(body);
  if (!admitted.has_value()) return base::Err(std::move(admitted.error()));
  const std::string label = chamfer ? "chamfer" : "fillet";
  if (!(size > kSmallestLength))
    return base::Err(KernelError::invalid(label + " size must be positive (got " +
                                          base::plain_number(size) + ")"));
  if (edge_ids.empty()) return base::Err(KernelError::invalid(label + ": no edges selected"));
  const topology::Solid& solid = *admitted.value();
  return guarded(label, [&] { return fillet_chamfer_solid(solid, edge_ids, label, size, chamfer); });
}

}  // namespace vantorel::kernel::adapter
