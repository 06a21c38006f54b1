#pragma once
// The typed tables of a loaded STEP file: one hash table per entity type,
// keyed by instance number, holding the holder read from that record.
// A record filed under a number already in its table replaces the earlier
// one. EntityTables is the part that resolution reads; LoadedStepModel adds
// the side tables of the load.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kernel/io/entities/holders.hpp"

namespace vantorel::kernel::io::load {

template <class... H>
class TableSet {
 public:
  template <class T>
  std::unordered_map<std::uint64_t, T>& table() {
    return std::get<std::unordered_map<std::uint64_t, T>>(maps_);
  }
  template <class T>
  const std::unordered_map<std::uint64_t, T>& table() const {
    return std::get<std::unordered_map<std::uint64_t, T>>(maps_);
  }
  template <class T>
  static constexpr bool has_table() {
    return (std::is_same_v<T, H> || ...);
  }

 private:
  std::tuple<std::unordered_map<std::uint64_t, H>...> maps_;
};

namespace e = entities;

using EntityTableSet = TableSet<
    // points and placements
    e::CartesianPointHolder, e::DirectionHolder, e::VectorHolder, e::PlacementHolder,
    e::Axis1PlacementHolder, e::Axis2Placement2dHolder, e::Axis2Placement3dHolder,
    // curves
    e::LineHolder, e::PolylineHolder, e::BsplineCurveWithKnotsHolder, e::BezierCurveHolder,
    e::QuasiUniformCurveHolder, e::UniformCurveHolder, e::RationalBsplineCurveHolder,
    e::CircleHolder, e::EllipseHolder, e::HyperbolaHolder, e::ParabolaHolder, e::PcurveHolder,
    e::SurfaceCurveHolder, e::GeometricCurveSetHolder, e::DefinitionalRepresentationHolder,
    e::DummyHolder,
    // surfaces
    e::PlaneHolder, e::SphericalSurfaceHolder, e::CylindricalSurfaceHolder,
    e::ToroidalSurfaceHolder, e::DegenerateToroidalSurfaceHolder, e::ConicalSurfaceHolder,
    e::BsplineSurfaceWithKnotsHolder, e::UniformSurfaceHolder, e::QuasiUniformSurfaceHolder,
    e::BezierSurfaceHolder, e::RationalBsplineSurfaceHolder, e::SurfaceOfLinearExtrusionHolder,
    e::SurfaceOfRevolutionHolder, e::OffsetSurfaceHolder,
    // topology
    e::VertexPointHolder, e::EdgeCurveHolder, e::OrientedEdgeHolder, e::EdgeLoopHolder,
    e::VertexLoopHolder, e::FaceBoundHolder, e::FaceSurfaceHolder, e::OrientedFaceHolder,
    e::ShellHolder, e::OrientedShellHolder, e::ShellBasedSurfaceModelHolder,
    e::ManifoldSolidBrepHolder, e::FaceRecord, e::PolyLoopRecord,
    // products and representations
    e::ApplicationContextHolder, e::ProductContextHolder, e::ProductHolder,
    e::ProductDefinitionFormationHolder, e::ProductDefinitionContextHolder,
    e::ProductDefinitionHolder, e::ProductDefinitionShapeHolder,
    e::ShapeDefinitionRepresentationHolder, e::ShapeRepresentationHolder,
    e::ShapeRepresentationRelationshipHolder,
    e::ShapeRepresentationRelationshipWithTransformationHolder,
    e::ContextDependentShapeRepresentationHolder, e::NextAssemblyUsageOccurrenceHolder,
    e::ItemDefinedTransformationHolder>;

// The first rejected instance of one entity type and how many there were.
struct EntityFailure {
  std::optional<std::uint64_t> first_id;
  std::string message;
  std::uint64_t count = 0;
  friend bool operator==(const EntityFailure&, const EntityFailure&) = default;
};
// Entity type name (partial keywords joined with "+" for a complex
// instance) -> its failures, in byte order of the names.
using SkippedEntityReport = std::map<std::string, EntityFailure, std::less<>>;

struct EntityTables : EntityTableSet {
  // OPEN_SHELL records among the shells.
  std::set<std::uint64_t> open_shell_ids;
  SkippedEntityReport entity_failures;

  // Instances that became no typed record: their diagnostic text, and the
  // flag set for a simple instance. Resolution reads them as the DUMMY table.
  std::unordered_map<std::uint64_t, e::DummyHolder>& unsupported_instances() {
    return table<e::DummyHolder>();
  }
  const std::unordered_map<std::uint64_t, e::DummyHolder>& unsupported_instances() const {
    return table<e::DummyHolder>();
  }
};

// A representation as the layout reads it: its items that are plain
// references, in file order, and its context.
struct RepresentationEntry {
  std::vector<std::uint64_t> items;
  std::uint64_t context = 0;
  friend bool operator==(const RepresentationEntry&, const RepresentationEntry&) = default;
};

// A unit: an SI unit with its prefix factor (base units per unit: metres for
// a length, radians for a plane angle), or a unit defined through a measure.
struct UnitDefinition {
  struct Si {
    double factor = 1.0;
    friend bool operator==(const Si&, const Si&) = default;
  };
  struct ConversionBased {
    std::uint64_t measure = 0;
    friend bool operator==(const ConversionBased&, const ConversionBased&) = default;
  };
  std::variant<Si, ConversionBased> kind;
  friend bool operator==(const UnitDefinition&, const UnitDefinition&) = default;
};

// A measure with its unit: `value` of unit `unit`.
struct MeasureEntry {
  double value = 0.0;
  std::uint64_t unit = 0;
  friend bool operator==(const MeasureEntry&, const MeasureEntry&) = default;
};

// MAPPED_ITEM: the REPRESENTATION_MAP it instances and the target placement.
struct MappedItemEntry {
  std::uint64_t source = 0;
  std::uint64_t target = 0;
  friend bool operator==(const MappedItemEntry&, const MappedItemEntry&) = default;
};

// REPRESENTATION_MAP: the origin placement and the mapped representation.
struct RepresentationMapEntry {
  std::uint64_t origin = 0;
  std::uint64_t representation = 0;
  friend bool operator==(const RepresentationMapEntry&, const RepresentationMapEntry&) = default;
};

struct LoadedStepModel : EntityTables {
  // One list per INVISIBILITY instance, in file order.
  std::vector<std::vector<std::uint64_t>> invisibility_lists;
  // PRESENTATION_LAYER_ASSIGNMENT -> the assigned items.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> layer_assignments;
  // STYLED_ITEM, OVER_RIDING_STYLED_ITEM -> the styled item.
  std::unordered_map<std::uint64_t, std::uint64_t> styled_items;

  // Every record whose keyword ends in REPRESENTATION (not the definitional
  // one) that names its items and its context.
  std::unordered_map<std::uint64_t, RepresentationEntry> representations;
  // The representations among them that are shape representations.
  std::set<std::uint64_t> shape_representation_ids;
  // Length units (metres per unit) and plane-angle units (radians per unit).
  std::unordered_map<std::uint64_t, UnitDefinition> units;
  std::unordered_map<std::uint64_t, UnitDefinition> plane_angle_units;
  // Length and plane-angle measures with their units.
  std::unordered_map<std::uint64_t, MeasureEntry> measures;
  // Representation context -> the units it assigns, in file order.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> context_units;
  std::unordered_map<std::uint64_t, MappedItemEntry> mapped_items;
  std::unordered_map<std::uint64_t, RepresentationMapEntry> representation_maps;

  // One above the largest instance number of the file (1 for a file without
  // instances): the faceted pass numbers the entities it adds from here.
  std::uint64_t next_id = 1;

  // What the faceted pass did: faces split into flat triangles, faces that
  // were not flat, zero-area facets left out.
  std::uint64_t facets_split_count = 0;
  std::uint64_t facets_not_flat_count = 0;
  std::uint64_t facets_dropped_count = 0;
};

// Counts one rejected instance under its type name; the first one keeps its
// number and message.
void tally_entity_failure(EntityTables& tables, std::string_view type_name, std::uint64_t id,
                          std::string message);

// For records read by hand that have the wrong shape: "expected " +
// expectation + ", got " + "a list of <n>" or "a non-list parameter".
void record_skipped_entity(EntityTables& tables, std::string_view keyword, std::uint64_t id,
                           std::string_view expectation, const StepParameter& parameter);

}  // namespace vantorel::kernel::io::load
