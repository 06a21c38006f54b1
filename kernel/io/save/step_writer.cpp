#include "kernel/io/save/step_writer.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <type_traits>

#include "base/panic.hpp"
#include "kernel/geometry/processor.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/io/imported/tolerances.hpp"
#include "kernel/io/save/analytic_faces.hpp"
#include "kernel/io/save/coplanar_faces.hpp"
#include "kernel/io/save/covering_surfaces.hpp"
#include "kernel/io/save/face_domains.hpp"
#include "kernel/io/save/step_curve_entities.hpp"
#include "kernel/io/save/step_surface_entities.hpp"
#include "kernel/io/save/step_text.hpp"
#include "kernel/io/save/step_text_impl.hpp"
#include "kernel/io/save/written_edges.hpp"

namespace vantorel::kernel::io::save {
namespace {

namespace g = geometry;
using topology::CompressedEdgeIndex;
using topology::CompressedFace;
using topology::CompressedShell;
using Reason = StepWriteError::Reason;

constexpr std::uint64_t kFirstItemNumber = 16;

std::string ref(std::uint64_t n) { return '#' + std::to_string(n); }

StepWriteError refused(std::string message) {
  return {Reason::RefusedModel, std::move(message)};
}

// A writer's sentence as the failure of the whole file.
StepWriteError from_writer(std::string message) {
  const Reason reason = is_non_finite_refusal(message) ? Reason::RefusedValue : Reason::RefusedModel;
  return {reason, std::move(message)};
}

// "(#a, #b, …)".
std::string ref_list(const std::vector<std::uint64_t>& numbers) {
  std::string out = "(";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += ", ";
    out += ref(numbers[i]);
  }
  return out + ')';
}

// The numbers of one shell, all handed out before anything is written.
struct ShellLayout {
  const CompressedShell* shell = nullptr;
  // The shell written in place of the caller's, where flat faces are fused
  // (coplanar_faces.hpp); held on the heap so that `shell` survives moves.
  std::shared_ptr<const CompressedShell> owned;
  // The surfaces written in place of the model's: the analytic ones of
  // spline faces that are cylinders, cones, spheres or tori
  // (analytic_faces.hpp), else those covering the face (covering_surfaces.hpp),
  // else a spline's piece over its face (face_domains.hpp).
  std::vector<std::optional<geometry::Surface>> covering;
  // Per face written analytic: whether its entity's normal is the model
  // surface's; empty where none is.
  std::vector<std::optional<bool>> analytic_normal;
  WrittenEdges written;  // the curves written for its edges
  bool open = false;
  std::uint64_t shell_id = 0;
  std::vector<std::uint64_t> face_ids;
  std::vector<std::uint64_t> surface_ids;
  std::vector<std::uint64_t> curve_ids;
  std::uint64_t edge_base = 0;
  std::uint64_t vertex_base = 0;
  std::uint64_t point_base = 0;

  // One past the shell's last number.
  std::uint64_t end() const { return point_base + shell->vertices.size(); }

  const geometry::Surface& surface(std::size_t f) const {
    return f < covering.size() && covering[f] ? *covering[f] : shell->faces[f].surface;
  }
};

// Every index the writer follows is checked here: a record read back from
// body text may name edges and vertices its tables do not hold.
base::Result<ShellLayout, StepWriteError> lay_out_shell(const CompressedShell& given,
                                                        std::uint64_t shell_id, bool open) {
  if (given.faces.empty()) {
    return base::Err(refused("A shell without faces cannot be written to a STEP file."));
  }
  ShellLayout layout;
  // Flat faces split where a boolean's operands met are written whole.
  if (std::optional<CompressedShell> merged = merged_coplanar_faces(given))
    layout.owned = std::make_shared<const CompressedShell>(std::move(*merged));
  const CompressedShell& shell = layout.owned ? *layout.owned : given;
  const std::size_t vertex_count = shell.vertices.size();
  const std::size_t edge_count = shell.edges.size();
  for (std::size_t e = 0; e < edge_count; ++e) {
    const auto [first, second] = shell.edges[e].vertices;
    if (first >= vertex_count || second >= vertex_count) {
      return base::Err(refused("Edge " + std::to_string(e) + " names vertex " +
                               std::to_string(std::max(first, second)) + " of a shell with " +
                               std::to_string(vertex_count) + " vertices."));
    }
  }
  layout.shell = &shell;
  layout.covering = covering_surfaces(shell);
  std::vector<std::optional<AnalyticFace>> analytic = analytic_faces(shell);
  for (std::size_t f = 0; f < analytic.size(); ++f) {
    if (!analytic[f]) continue;
    layout.covering.resize(shell.faces.size());
    layout.analytic_normal.resize(shell.faces.size());
    layout.covering[f] = std::move(analytic[f]->surface);
    layout.analytic_normal[f] = analytic[f]->same_normal;
  }
  std::vector<std::optional<geometry::Surface>> pieces =
      trimmed_face_surfaces(shell, layout.covering);
  for (std::size_t f = 0; f < pieces.size(); ++f) {
    if (!pieces[f]) continue;
    layout.covering.resize(shell.faces.size());
    layout.covering[f] = std::move(pieces[f]);
  }
  layout.written = written_edges(shell, layout.covering);
  layout.open = open;
  layout.shell_id = shell_id;
  std::uint64_t next = shell_id + 1;
  for (std::size_t f = 0; f < shell.faces.size(); ++f) {
    const CompressedFace& face = shell.faces[f];
    layout.face_ids.push_back(next);
    if (face.boundaries.empty()) {
      next += 5;
      continue;
    }
    next += 1;
    for (const auto& wire : face.boundaries) {
      for (const CompressedEdgeIndex& use : wire) {
        if (use.index >= edge_count) {
          return base::Err(refused("Face " + std::to_string(f) + " uses edge " +
                                   std::to_string(use.index) + " of a shell with " +
                                   std::to_string(edge_count) + " edges."));
        }
      }
      next += wire.size() + 2;
    }
  }
  layout.edge_base = next;
  layout.vertex_base = layout.edge_base + edge_count;
  next = layout.vertex_base + vertex_count;
  for (std::size_t f = 0; f < shell.faces.size(); ++f) {
    layout.surface_ids.push_back(next);
    next += step_surface_entity_count(layout.surface(f));
  }
  for (std::size_t e = 0; e < edge_count; ++e) {
    layout.curve_ids.push_back(next);
    next += step_curve_entity_count(layout.written.curve(shell, e));
  }
  layout.point_base = next;
  return layout;
}

struct ItemLayout {
  std::uint64_t top = 0;  // the solid, or the SHELL_BASED_SURFACE_MODEL
  bool surface = false;
  std::string name;       // the body's, written as the top entity's name
  std::vector<ShellLayout> shells;
};

base::Result<ItemLayout, StepWriteError> lay_out_item(const StepExportItem& item,
                                                      std::uint64_t& next) {
  ItemLayout layout;
  layout.top = next;
  std::visit([&](const auto& kind) { layout.name = kind.name; }, item);
  if (const auto* s = std::get_if<StepSurfaceItem>(&item)) {
    layout.surface = true;
    auto shell = lay_out_shell(s->shell, next + 1, true);
    if (!shell) return base::Err(shell.error());
    next = shell->end();
    layout.shells.push_back(std::move(shell).value());
    return layout;
  }
  const auto& shells = std::get<StepSolidItem>(item).solid.boundaries;
  if (shells.empty()) return base::Err(refused("empty solid!"));
  std::uint64_t shell_id = next + 1;
  for (const CompressedShell& s : shells) {
    auto shell = lay_out_shell(s, shell_id, false);
    if (!shell) return base::Err(shell.error());
    // The next shell's ORIENTED_CLOSED_SHELL takes the number after this one.
    shell_id = shell->end() + 1;
    next = shell->end();
    layout.shells.push_back(std::move(shell).value());
  }
  return layout;
}

// Every bound is written with orientation .T. and its edges in the order
// that runs counter-clockwise about the face's normal (the stored wires run
// so about the surface's normal: a reversed face writes them backwards).
// Readers differ in how they combine a bound's flag with the face's sense;
// a face that needs neither flag for its loops reads the same in all of
// them. `reversed` writes the face turned over (the faces of a cavity's
// shell, written as the solid the cavity would be).
StepWriteResult write_face(const ShellLayout& layout, std::size_t f, bool reversed,
                           std::string& out) {
  const CompressedFace& face = layout.shell->faces[f];
  const std::uint64_t face_id = layout.face_ids[f];
  const std::uint64_t surface_id = layout.surface_ids[f];
  auto same_sense =
      f < layout.analytic_normal.size() && layout.analytic_normal[f]
          ? base::Result<bool, std::string>(*layout.analytic_normal[f] == face.orientation)
          : step_face_same_sense(face);
  if (!same_sense) return base::Err(same_sense.error());
  const bool forward = face.orientation != reversed;
  *same_sense = *same_sense != reversed;
  std::vector<std::uint64_t> bounds;
  if (face.boundaries.empty()) {
    bounds.push_back(face_id + 1);
  } else {
    std::uint64_t b = face_id + 1;
    for (const auto& wire : face.boundaries) {
      bounds.push_back(b);
      b += wire.size() + 2;
    }
  }
  out += ref(face_id) + " = ADVANCED_FACE(''" + ", " + ref_list(bounds) + ", " + ref(surface_id) +
         ", ";
  encode_step_logical(*same_sense, out);
  out += ");\n";
  if (face.boundaries.empty()) {
    const std::uint64_t n = face_id;
    out += ref(n + 1) + " = FACE_BOUND('', " + ref(n + 2) + ", .T.);\n";
    out += ref(n + 2) + " = VERTEX_LOOP('', " + ref(n + 3) + ");\n";
    out += ref(n + 3) + " = VERTEX_POINT('', " + ref(n + 4) + ");\n";
    out += ref(n + 4) + " = POINT_ON_SURFACE('', " + ref(surface_id) + ", 0.0, 0.0);\n";
    return {};
  }
  for (std::size_t w = 0; w < face.boundaries.size(); ++w) {
    const auto& wire = face.boundaries[w];
    const std::uint64_t b = bounds[w];
    out += ref(b) + " = FACE_BOUND('', " + ref(b + 1) + ", .T.);\n" + ref(b + 1) +
           " = EDGE_LOOP('', ";
    write_id_range(b + 2, b + 1 + wire.size(), out);
    out += ");\n";
    for (std::size_t k = 0; k < wire.size(); ++k) {
      const CompressedEdgeIndex& use = forward ? wire[k] : wire[wire.size() - 1 - k];
      out += ref(b + 2 + k) + " = ORIENTED_EDGE('', *, *, " + ref(layout.edge_base + use.index) +
             ", ";
      encode_step_logical(use.orientation == forward, out);
      out += ");\n";
    }
  }
  return {};
}

StepWriteResult write_shell(const ShellLayout& layout, bool reversed, std::string& out) {
  const CompressedShell& shell = *layout.shell;
  out += ref(layout.shell_id) + (layout.open ? " = OPEN_SHELL('', " : " = CLOSED_SHELL('', ") +
         ref_list(layout.face_ids) + ");\n";
  for (std::size_t f = 0; f < shell.faces.size(); ++f)
    VANTOREL_STEP_TRY(write_face(layout, f, reversed, out));
  for (std::size_t e = 0; e < shell.edges.size(); ++e) {
    const auto [first, second] = shell.edges[e].vertices;
    out += ref(layout.edge_base + e) + " = EDGE_CURVE('', " + ref(layout.vertex_base + first) +
           ", " + ref(layout.vertex_base + second) + ", " + ref(layout.curve_ids[e]) + ", .T.);\n";
  }
  for (std::size_t v = 0; v < shell.vertices.size(); ++v) {
    out += ref(layout.vertex_base + v) + " = VERTEX_POINT('', " + ref(layout.point_base + v) +
           ");\n";
  }
  for (std::size_t f = 0; f < shell.faces.size(); ++f) {
    VANTOREL_STEP_TRY(write_step_surface(layout.surface(f), layout.surface_ids[f], out));
  }
  for (std::size_t e = 0; e < shell.edges.size(); ++e) {
    VANTOREL_STEP_TRY(write_step_curve(layout.written.curve(shell, e), layout.curve_ids[e], out));
  }
  for (std::size_t v = 0; v < shell.vertices.size(); ++v) {
    VANTOREL_STEP_TRY(write_cartesian_point(shell.vertices[v], layout.point_base + v, out));
  }
  return {};
}

std::string named(const ItemLayout& item) {
  std::string out;
  encode_step_string(item.name, out);
  return out;
}

StepWriteResult write_item(const ItemLayout& item, std::string& out) {
  if (item.surface) {
    const ShellLayout& shell = item.shells.front();
    out += ref(item.top) + " = SHELL_BASED_SURFACE_MODEL(" + named(item) + ", (" + ref(shell.shell_id) + "));\n";
    return write_shell(shell, false, out);
  }
  if (item.shells.size() == 1) {
    out += ref(item.top) + " = MANIFOLD_SOLID_BREP(" + named(item) + ", " + ref(item.shells[0].shell_id) + ");\n";
    return write_shell(item.shells[0], false, out);
  }
  std::vector<std::uint64_t> voids;
  for (std::size_t k = 1; k < item.shells.size(); ++k) voids.push_back(item.shells[k].shell_id - 1);
  out += ref(item.top) + " = BREP_WITH_VOIDS(" + named(item) + ", " + ref(item.shells[0].shell_id) + ", " +
         ref_list(voids) + ");\n";
  VANTOREL_STEP_TRY(write_shell(item.shells[0], false, out));
  // A void is the closed shell of the solid the cavity would be, turned
  // inside out by its ORIENTED_CLOSED_SHELL, as AP214 readers expect; its
  // faces point into the cavity once turned, as the solid's do.
  for (std::size_t k = 1; k < item.shells.size(); ++k) {
    const std::uint64_t s = item.shells[k].shell_id;
    out += ref(s - 1) + " = ORIENTED_CLOSED_SHELL('', *, " + ref(s) + ", .F.);\n";
    VANTOREL_STEP_TRY(write_shell(item.shells[k], true, out));
  }
  return {};
}

// kUncertainty, or the deviation reached rounded up to two digits.
double declared_uncertainty(const std::vector<ItemLayout>& layouts) {
  double worst = 0.0;
  for (const ItemLayout& layout : layouts)
    for (const ShellLayout& shell : layout.shells) worst = std::max(worst, shell.written.deviation);
  if (!(worst > kUncertainty)) return kUncertainty;
  const double unit = std::pow(10.0, std::floor(std::log10(worst)) - 1.0);
  return std::ceil(worst / unit) * unit;
}

// The product is named after its one body, so that a reader that names
// bodies after their product finds the name; several bodies leave it unnamed.
StepWriteResult write_fixed_entities(const std::vector<ItemLayout>& layouts, std::string& out) {
  std::vector<std::uint64_t> tops;
  for (const ItemLayout& layout : layouts) tops.push_back(layout.top);
  std::string product;
  encode_step_string(layouts.size() == 1 ? layouts[0].name : std::string(), product);
  out +=
      "#1 = APPLICATION_PROTOCOL_DEFINITION('international standard', 'automotive_design', "
      "2000, #2);\n"
      "#2 = APPLICATION_CONTEXT('core data for automotive mechanical design processes');\n"
      "#3 = SHAPE_DEFINITION_REPRESENTATION(#4, #10);\n"
      "#4 = PRODUCT_DEFINITION_SHAPE('','', #5);\n"
      "#5 = PRODUCT_DEFINITION('design','', #6, #9);\n"
      "#6 = PRODUCT_DEFINITION_FORMATION('','', #7);\n"
      "#7 = PRODUCT(" + product + "," + product + ",'', (#8));\n"
      "#8 = PRODUCT_CONTEXT('', #2, 'mechanical');\n"
      "#9 = PRODUCT_DEFINITION_CONTEXT('part definition', #2, 'design');\n";
  out += "#10 = ADVANCED_BREP_SHAPE_REPRESENTATION('', " + ref_list(tops) + ", #11);\n";
  out +=
      "#11 = (\n"
      "    GEOMETRIC_REPRESENTATION_CONTEXT(3) \n"
      "    GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#15))\n"
      "    GLOBAL_UNIT_ASSIGNED_CONTEXT((#12, #13, #14))\n"
      "    REPRESENTATION_CONTEXT('Context #1', '3D Context with UNIT and UNCERTAINTY')\n"
      ");\n"
      "#12 = ( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(";
  encode_si_prefix(SiPrefix::Milli, out);
  out +=
      ",.METRE.) );\n"
      "#13 = ( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) );\n"
      "#14 = ( NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT() );\n"
      "#15 = UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(";
  VANTOREL_STEP_TRY(encode_step_real(declared_uncertainty(layouts), out));
  out += "), #12, 'distance_accuracy_value','confusion accuracy');\n";
  return {};
}

base::Result<std::string, StepWriteError> write_file(std::span<const StepExportItem> items,
                                                     std::string_view name,
                                                     const StepClock& clock) {
  if (items.empty()) {
    return base::Err(StepWriteError{Reason::NothingToExport,
                                    "nothing to export: the part has no bodies"});
  }
  std::vector<ItemLayout> layouts;
  layouts.reserve(items.size());
  std::uint64_t next = kFirstItemNumber;
  for (const StepExportItem& item : items) {
    auto layout = lay_out_item(item, next);
    if (!layout) return base::Err(layout.error());
    layouts.push_back(std::move(layout).value());
  }
  auto header = new_step_header(clock);
  if (!header) return base::Err(refused(header.error()));
  header->name = std::string(name);
  header->originating_system = "Vantorel";
  header->schema = "AUTOMOTIVE_DESIGN";

  std::string out = "ISO-10303-21;\n";
  write_step_header(*header, out);
  out += "DATA;\n";
  if (auto fixed = write_fixed_entities(layouts, out); !fixed) return base::Err(from_writer(fixed.error()));
  for (const ItemLayout& layout : layouts) {
    if (auto written = write_item(layout, out); !written) {
      return base::Err(from_writer(written.error()));
    }
  }
  out += "ENDSEC;\nEND-ISO-10303-21;\n";
  return out;
}

bool all_within(const Vector3& v, double tolerance) {
  return std::abs(v.x) <= tolerance && std::abs(v.y) <= tolerance && std::abs(v.z) <= tolerance;
}

// Whether the cylinder or cone written for a revolution has the normal of
// the placed revolution (its orientation flag included), compared at the
// profile's middle point turned half way about the axis.
template <class Placement>
bool analytic_revolution_agrees(const g::Surface& surface, const g::RevolutedCurve& revolution,
                                const Placement& written, bool cone, double semi_angle) {
  const g::Curve& profile = revolution.entity.curve;
  const auto [t0, t1] = profile.parameter_range();
  const double tm = (t0 + t1) / 2.0;
  const g::Revolution& axis = revolution.entity.revolution;
  const core::Matrix3 half_turn = g::rotation_matrix(core::normalize(axis.axis), std::numbers::pi);
  const Point3 turned = axis.origin + half_turn * (profile.evaluate(tm) - axis.origin);
  const Point3 point = core::transform_point(revolution.transform, turned);
  const auto [u, v] = revolution.orientation ? std::pair{tm, std::numbers::pi}
                                             : std::pair{std::numbers::pi, tm};
  const Vector3 model_normal = g::normal(surface, u, v);

  const Vector3 w = point - written.location;
  const Vector3 radial = w - written.axis * core::dot(w, written.axis);
  if (cone && all_within(radial, kOnAxis)) return true;
  const Vector3 unit_radial = core::normalize(radial);
  const Vector3 written_normal =
      cone ? unit_radial * std::cos(semi_angle) - written.axis * std::sin(semi_angle) : unit_radial;
  return core::dot(model_normal, written_normal) > 0.0;
}

bool normals_agree(const g::Surface& surface) {
  return std::visit(
      [&](const auto& kind) -> bool {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, g::SphericalSurface> ||
                      std::is_same_v<K, g::ToroidalSurface>) {
          if (!g::is_similarity(kind.transform)) return true;  // rational form
          const bool positive = kind.transform.determinant() > 0.0;
          return kind.orientation == positive;
        } else if constexpr (std::is_same_v<K, g::RevolutedCurve>) {
          if (auto cylinder = revolution_as_cylinder(kind)) {
            return analytic_revolution_agrees(surface, kind, *cylinder, false, 0.0);
          }
          if (auto cone = revolution_as_cone(kind)) {
            return analytic_revolution_agrees(surface, kind, *cone, true, cone->semi_angle);
          }
          return true;
        } else {
          return true;
        }
      },
      surface.kind);
}

}  // namespace

base::Result<bool, std::string> step_face_same_sense(const CompressedFace& face) {
  try {
    return normals_agree(face.surface) ? face.orientation : !face.orientation;
  } catch (const base::KernelPanic& panic) {
    return base::Err(std::string(panic.what()));
  }
}

base::Result<std::string, StepWriteError> write_step_file(std::span<const StepExportItem> items,
                                                          std::string_view name,
                                                          const StepClock& clock) {
  // The geometry conversions on the way (T-spline interpolation, rational
  // forms, normals) stop with a panic where they cannot go on; that is a
  // refusal of this file, not of the caller.
  try {
    return write_file(items, name, clock);
  } catch (const base::KernelPanic& panic) {
    return base::Err(StepWriteError{Reason::WriterStopped, panic.what()});
  }
}

}  // namespace vantorel::kernel::io::save
