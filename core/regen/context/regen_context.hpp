#pragma once
// The working state of one part regeneration: the current bodies, the
// solved sketches and plane frames that later features consume, the body
// counter, and the cells in which features leave side results (notes, tools
// to glue, merged cut tools, drill-point tools).
//
// One regeneration runs on one thread. The cells are still guarded: each use
// is one short closure that must not call the kernel or open another cell;
// opening a cell that is already open is a broken invariant and stops the
// regeneration (base::panic), the dispatcher's guard reporting it.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "base/result.hpp"
#include "core/part/expr/parameters.hpp"
#include "core/part/part_document.hpp"
#include "core/regen/imports/part_files.hpp"
#include "core/regen/report/cached_records.hpp"
#include "core/regen/report/reports.hpp"
#include "core/sketch/regions/profile_nesting.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::core::regen {

using kernel::api::KernelOperations;
using kernel::api::Point3;
using kernel::api::ShapeHandle;
using kernel::api::Vector3;
using SketchFrame = kernel::api::skin::ProfilePlane;

// A placement of 16 numbers, row-major: three affine rows (the 3×3 linear
// part in columns 0 to 2, the translation in column 3), then 0 0 0 1.
using Placement = std::array<double, 16>;
inline constexpr Placement kIdentityPlacement = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A·B: the placement that applies B first, then A.
Placement placement_product(const Placement& a, const Placement& b);

// The kernel's matrix holding the same entries.
kernel::api::Matrix4 placement_matrix(const Placement& placement);

// One current body: "b<n>", named "Body <n+1>"; the handle is replaced, never
// changed in place.
struct BodyEntry {
  std::string id;
  std::string name;
  ShapeHandle body;
  // The largest distance (mm) a face fitted in place of its exact form may
  // lie from it, once a feature left such a face; none while every face is
  // exact.
  std::optional<double> fit = std::nullopt;
};

// A sketch feature's result as the solid features read it.
struct SolvedSketch {
  SketchFrame frame;
  // Every closed region with its holes, curves as lines and arcs.
  std::vector<sketch::SketchProfile> profiles;
  // The same regions with splines kept exact, when the sketch has splines
  // and that pass gave as many regions.
  std::optional<std::vector<sketch::SketchProfile>> exact_profiles;
  // The solved entities; empty when the solve moved none of them, which the
  // document's sketch of the same id then holds as they are.
  std::vector<part::SketchEntity> entities;

  bool has_closed_profile() const { return !profiles.empty(); }
};

template <class T>
class RegenCell {
 public:
  // Runs `use` on the held value with the cell taken.
  template <class F>
  decltype(auto) with(F&& use) {
    if (busy_) base::panic("a regeneration cell was opened while already in use");
    busy_ = true;
    struct Release {
      bool& busy;
      ~Release() { busy = false; }
    } release{busy_};
    return use(value_);
  }

 private:
  T value_{};
  bool busy_ = false;
};

// A merged cut tool and the tools whose union it is.
struct CutBatch {
  ShapeHandle merged;
  std::vector<ShapeHandle> pieces;
};

struct RegenContext {
  RegenContext(const KernelOperations& kernel, const part::PartDocument& document,
               const part::ParameterScope& params)
      : kernel(kernel), document(document), params(params) {}

  const KernelOperations& kernel;
  const part::PartDocument& document;
  const part::ParameterScope& params;

  std::vector<BodyEntry> bodies;
  // A feature sets only its own entry (under its id) of these two tables:
  // the reuse snapshots keep that entry alone for it. A solved sketch is
  // shared with those snapshots, not copied: an imported drawing's sketch
  // holds as much as its whole file several times over.
  std::map<std::string, std::shared_ptr<const SolvedSketch>> solved_sketches;
  std::map<std::string, SketchFrame> plane_frames;
  std::uint64_t next_body_number = 0;
  std::uint64_t feature_index = 0;
  // Whether full-turn revolves make each flat side one face: the document's
  // part::whole_flat_sides, which the driver settles once per regeneration.
  bool whole_flat_sides = true;
  // Resolves a plane reference (a base plane, a face, a plane feature) into
  // its frame; the driver installs it. Unset, planes other than the default
  // cannot be used.
  std::function<base::Result<SketchFrame, std::string>(const part::PlaneRef&)> resolve_plane;

  RegenCell<std::vector<std::string>> notes;
  // Placed drill-point cones to check once the feature's cuts are done.
  RegenCell<std::vector<ShapeHandle>> drill_point_tools;
  // Tools that an add offers to the kernel's glue first (by identity).
  RegenCell<std::vector<ShapeHandle>> glue_candidates;
  // Merged cut tools by identity, with their pieces.
  RegenCell<std::vector<CutBatch>> cut_batches;
  // The feature's cut tools so far, and those that lie wholly beside their
  // target body (they cut nothing); the feature's report tells of the latter.
  struct CutTally {
    std::size_t cuts = 0;
    std::size_t missed = 0;
  };
  RegenCell<CutTally> cut_tally;

  // What the regeneration keeps for its result and its reuse snapshots: the
  // part's file context (none: no file can be read), the reports of sketches
  // and plane features, and the hole and thread records features add. A
  // feature appends to these lists and changes only the records it
  // appended, so that the snapshots share what earlier features left.
  const PartFiles* files = nullptr;
  std::vector<SketchReport> sketch_reports;
  std::vector<PlaneReport> plane_reports;
  RegenCell<std::vector<CachedHole>> holes;
  RegenCell<std::vector<CachedThread>> threads;

  // The box that holds the body last asked of holding_box, by the body's
  // identity (a body is replaced, never changed in place).
  struct HeldBox {
    ShapeHandle body;
    std::optional<kernel::api::BoundingBox> box;
  };
  mutable RegenCell<std::optional<HeldBox>> held_box;
};

// The box that holds body `index` whole (the kernel's enclosing box), none
// when there is no such body or it has no box. Through cuts span it: the
// body's size box (vertices and points along edges) misses extremes inside
// faces, such as a ball's poles, and a cut spanning only that left a skin
// there. Every point of a hole feature and every copy of a pattern asks it
// of the same unchanged target, so the last answer is kept.
std::optional<kernel::api::BoundingBox> holding_box(const RegenContext& context, std::size_t index);

}  // namespace vantorel::core::regen
