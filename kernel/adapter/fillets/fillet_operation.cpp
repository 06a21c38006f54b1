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
#include "kernel/adapter/fillets/equal_rounds.hpp"
#include "kernel/adapter/fillets/face_merge.hpp"
#include "kernel/adapter/fillets/full_round.hpp"
#include "kernel/adapter/fillets/generic_path.hpp"
#include "kernel/fillet/chain/chain_fillet.hpp"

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
// A radius measured off a round is named in thousandths after this share
// of it, so that 5 measured a hair above reads 5.000, not 4.999.
constexpr double kLargestRadiusShare = 1.0 + 1e-9;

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

// A round refused as too wide for its edges names the largest size that
// builds below the one asked: steps of an eighth of it down to an eighth,
// then the same halvings, at most 7 + 3 blends, the size named within a
// 64th of the asked one below a refused one. A hole's mouth rounded 1.3
// times as wide as its ball's bend allows builds at 0.77 of that, which
// the second step finds; its refusal took 5 ms and takes about 45 ms.
constexpr int kWideDownwardSteps = 7;

// The largest of the sizes stepped down from `refused` by eighths of it
// (`steps` of them) and the halvings after the first that builds, for which
// `builds` holds; none when it holds for none (or cancellation stops).
std::optional<double> largest_built_below(double refused, int steps,
                                          const std::function<bool(double)>& builds) {
  const double top = refused;
  std::optional<double> built;
  for (int k = 1; k <= steps && !built && !is_cancelled(); ++k) {
    const double size = in_thousandths(top * (1.0 - static_cast<double>(k) / kSizeStepsPerBound));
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

// The largest size of the search above for which `builds` holds, none when
// it holds for none of them (or cancellation stops the search).
std::optional<double> confirmed_largest_size(double bound,
                                             const std::function<bool(double)>& builds) {
  if (!(bound >= kSmallestNamedSize)) return std::nullopt;
  if (builds(bound)) return bound;
  return largest_built_below(bound, kDownwardSteps, builds);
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

// The driver for one size; a refusal for a short edge or for a round too
// wide also leaves its parts in `refused`.
KernelResult<api::ShapeHandle> blend_solid(const topology::Solid& solid,
                                           std::span<const std::uint32_t> edge_ids,
                                           std::string_view label, double size, bool chamfer,
                                           GenericRefusal& refused) {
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
      GenericRefusal parts;
      auto generic = fillet_shell_generic(faces, selected, ids, size, chamfer, label, &parts);
      if (generic.has_value()) {
        result = std::move(generic.value());
      } else {
        auto built = blend_shell(faces, selected, size, chamfer, false);
        if (built.has_value()) {
          result = std::move(built.value().faces);
        } else if (built.error().kind == blend::BlendErrorKind::kFailed) {
          return base::Err(construction_failed(label, built.error()));
        } else {
          refused = parts;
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

// A round along or into the ends of rounds of its own size, built with
// those rounds taken off and made again with it; none where there are no
// such rounds or that does not build either (a stop in either counts so).
std::optional<KernelResult<api::ShapeHandle>> round_with_equal_rounds_off(
    const topology::Solid& solid, std::span<const std::uint32_t> edge_ids, std::string_view label,
    double size) {
  GenericRefusal refused;
  auto built = guarded(label, [&]() -> KernelResult<api::ShapeHandle> {
    const std::optional<SharpenedSelection> sharp = sharpen_equal_rounds(solid, edge_ids, size);
    if (!sharp) return base::Err(KernelError::invalid("no rounds of that size to take off"));
    auto made = blend_solid(*solid_from_shape(sharp->body).value(), sharp->edge_ids, label, size,
                            false, refused);
    // The rounds of other sizes taken off with them are made again after,
    // one size after another.
    for (const LaterRounds& group : sharp->later) {
      if (!made.has_value()) return made;
      const topology::Solid& rounded = *solid_from_shape(made.value()).value();
      const std::optional<std::vector<std::uint32_t>> later =
          later_round_edges(rounded, group.rounds);
      if (!later)
        return base::Err(KernelError::invalid("the rounds of another size were not found"));
      made = blend_solid(rounded, *later, label, group.size, group.bevels, refused);
    }
    return made;
  });
  if (!built.has_value()) return std::nullopt;
  return built;
}

// The edges and radii of the rounds the selection runs into, none where a
// stop comes in the way.
std::vector<RunInto> guarded_radii_run_into(const topology::Solid& solid,
                                            std::span<const std::uint32_t> edge_ids,
                                            std::string_view label) {
  std::vector<RunInto> run_into;
  const auto measured = guarded(label, [&]() -> KernelResult<bool> {
    run_into = radii_run_into(solid, edge_ids);
    return true;
  });
  return measured.has_value() ? run_into : std::vector<RunInto>{};
}

// The refusal of a round running on into rounds of another size, naming
// their size `named`, which has been built. A smaller round would have to
// run out to nothing along the mitre between two of them (which flattens
// out towards the loop's face), or run on round the end of one; a larger
// one would cut into them.
KernelError run_into_refusal(std::string_view label, const RunInto& run_into, double size,
                             double named) {
  const std::string rounds = base::fixed_number(named, 3);
  const char* would = size > named     ? "it would have to cut into them"
                      : run_into.mitre ? "it would have to run out to nothing along the mitre "
                                         "between them"
                                       : "it would have to run on round the end of one";
  return with_hint(std::string(label) + ": edge " + std::to_string(run_into.edge) +
                       " runs on tangentially into rounds of " + base::plain_number(named) +
                       " mm, where a " + base::plain_number(size) + " mm round cannot end (" +
                       would + ", which the kernel cannot build); a round of " + rounds +
                       " mm, the size of those rounds, builds",
                   "round these edges " + rounds + " mm, the size of the rounds they run into");
}

// The selected mitres, none where a stop comes in the way.
std::vector<Mitre> guarded_mitres_among(const topology::Solid& solid,
                                        std::span<const std::uint32_t> edge_ids,
                                        std::string_view label) {
  std::vector<Mitre> mitres;
  const auto found = guarded(label, [&]() -> KernelResult<bool> {
    mitres = mitres_among(solid, edge_ids);
    return true;
  });
  return found.has_value() ? mitres : std::vector<Mitre>{};
}

// A selection holding the mitres between rounds of another size (the
// upright edges of a box with its loops rounded, and the mitres they run
// into) is refused naming those rounds' size for the other edges, once
// that has built; none where it does not.
std::optional<KernelError> mitre_refusal(const topology::Solid& solid,
                                         std::span<const std::uint32_t> edge_ids,
                                         std::string_view label, double size) {
  const std::vector<Mitre> mitres = guarded_mitres_among(solid, edge_ids, label);
  if (mitres.empty()) return std::nullopt;
  const double named = in_thousandths(mitres.front().radius * kLargestRadiusShare);
  if (std::abs(named - size) <= kSmallestNamedSize) return std::nullopt;
  std::vector<std::uint32_t> mitre_ids, others;
  for (const Mitre& m : mitres) {
    if (in_thousandths(m.radius * kLargestRadiusShare) != named) return std::nullopt;
    mitre_ids.push_back(m.edge);
  }
  for (std::uint32_t id : edge_ids)
    if (std::find(mitre_ids.begin(), mitre_ids.end(), id) == mitre_ids.end()) others.push_back(id);
  if (others.empty() || !round_with_equal_rounds_off(solid, others, label, named))
    return std::nullopt;
  const std::string rounds = base::fixed_number(named, 3);
  std::string ids;
  for (std::uint32_t id : mitre_ids) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
  return with_hint(
      std::string(label) + ": edge " + std::to_string(mitre_ids.front()) +
          " is the mitre where two rounds of " + base::plain_number(named) +
          " mm meet, along which a " + base::plain_number(size) + " mm round " +
          (size < named ? "would have to run out to nothing" : "would have to cut into them") +
          ", which the kernel cannot build; the other edges rounded " + rounds +
          " mm, the size of those rounds, build",
      "leave out the mitres (edges " + ids + ") and round the other edges " + rounds + " mm");
}

}  // namespace

KernelResult<api::ShapeHandle> fillet_chamfer_solid(const topology::Solid& solid,
                                                    std::span<const std::uint32_t> edge_ids,
                                                    std::string_view label, double size,
                                                    bool chamfer) {
  GenericRefusal refused;
  auto answer = blend_solid(solid, edge_ids, label, size, chamfer, refused);
  if (answer.has_value()) return answer;
  if (!chamfer)
    if (auto again = round_with_equal_rounds_off(solid, edge_ids, label, size))
      return std::move(*again);
  // A round running on into rounds of another size (upright edges rounded
  // 2 into the mitres of loops rounded 5) names the size that builds: that
  // of the rounds it runs into, once a round of it is built (where it runs
  // into rounds of two sizes, the first that builds).
  if (refused.runs_on && !chamfer)
    for (const RunInto& run_into : guarded_radii_run_into(solid, edge_ids, label)) {
      const double named = in_thousandths(run_into.radius * kLargestRadiusShare);
      if (std::abs(named - size) > kSmallestNamedSize &&
          round_with_equal_rounds_off(solid, edge_ids, label, named))
        return base::Err(run_into_refusal(label, run_into, size, named));
    }
  if ((refused.too_wide == TooWideRefusal::kUnapplied || refused.short_edge) && !chamfer)
    if (std::optional<KernelError> mitre = mitre_refusal(solid, edge_ids, label, size))
      return base::Err(std::move(*mitre));
  if (!refused.short_edge && !refused.too_wide) return answer;
  // Each trial under its own guard: a trial that stops only means its size
  // is not named. A trial refused because its round folds says why the
  // larger sizes fail too.
  bool trial_folds = false;
  const auto builds = [&](double trial) {
    GenericRefusal trial_refused;
    const bool built = guarded(label, [&] {
                         return blend_solid(solid, edge_ids, label, trial, chamfer, trial_refused);
                       }).has_value();
    if (trial_refused.too_wide == TooWideRefusal::kFolds) trial_folds = true;
    return built;
  };
  if (refused.short_edge)
    return base::Err(
        short_edge_error(label, *refused.short_edge, size,
                         confirmed_largest_size(refused.short_edge->suggested_size, builds)));
  const std::optional<double> largest = largest_built_below(size, kWideDownwardSteps, builds);
  if (!largest) return answer;
  const std::string allows =
      "; the largest size it allows is " + base::fixed_number(*largest, 3) + " mm";
  if (refused.too_wide == TooWideRefusal::kFolds || trial_folds)
    return base::Err(with_hint(
        std::string(label) + " failed: " + std::string(fillet::kRoundFoldsOverItself) + allows,
        kSmallerSizeHint));
  KernelError unapplied = answer.error();
  unapplied.message += allows;
  return base::Err(std::move(unapplied));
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
