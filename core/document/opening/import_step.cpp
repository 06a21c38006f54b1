#include "core/document/opening/import_step.hpp"

#include <chrono>
#include <cmath>
#include <exception>
#include <map>
#include <memory>

#include "base/freed_memory.hpp"
#include "base/utf8.hpp"
#include "core/check/design/report.hpp"
#include "core/document/files/path_names.hpp"
#include "core/document/io/saved_file.hpp"
#include "core/operation/parallel.hpp"
#include "core/operation/scope.hpp"
#include "core/regen/imports/step_content_key.hpp"
#include "kernel/api/import_report.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "kernel/api/mesh_checks.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::document {
namespace {

namespace api = kernel::api;
using operation::ErrorCode;
using operation::OpError;

constexpr std::string_view kCrashHint =
    "The file may contain geometry the kernel cannot handle yet";

ErrorCode code_of(api::KernelErrorKind kind) {
  switch (kind) {
    case api::KernelErrorKind::Parse:
      return ErrorCode::kParse;
    case api::KernelErrorKind::Cancelled:
      return ErrorCode::kCancelled;
    case api::KernelErrorKind::Crashed:
      return ErrorCode::kPanic;
    case api::KernelErrorKind::Unsupported:
      return ErrorCode::kUnsupported;
    case api::KernelErrorKind::Refused:
    case api::KernelErrorKind::NoSuchEdge:
      return ErrorCode::kBadRequest;
    case api::KernelErrorKind::MeshOnly:
    case api::KernelErrorKind::Invalid:
      return ErrorCode::kGeometry;
  }
  return ErrorCode::kInternal;
}

OpError from_kernel(const api::KernelError& error) {
  OpError e = OpError::make(code_of(error.kind), error.message);
  e.hint = error.hint;
  return e;
}

// The import itself, the only guarded call: a stop becomes its error here.
base::Result<api::ModelImport, OpError> guarded_import(const api::Kernel& kernel,
                                                       std::span<const std::uint8_t> bytes,
                                                       double tolerance) {
  try {
    auto imported = kernel.import_model_file(bytes, tolerance);
    if (!imported) return base::Err(from_kernel(imported.error()));
    return std::move(imported.value());
  } catch (const kernel::Cancelled&) {
    return base::Err(operation::cancelled_before_commit_error());
  } catch (...) {
    return base::Err(OpError::with_hint(
        OpError::make(ErrorCode::kPanic, "kernel crashed while importing: " +
                                             check::panic_message(std::current_exception())),
        kCrashHint));
  }
}

// The box of the finite vertex positions and edge points (incomplete
// triples at the ends ignored); empty when there are none.
operation::BodyBox mesh_box(const api::DisplayMesh& mesh) {
  operation::BodyBox box = regen::empty_box();
  const auto widen = [&](const std::vector<float>& coords) {
    for (std::size_t i = 0; i + 3 <= coords.size(); i += 3) {
      const double p[3] = {coords[i], coords[i + 1], coords[i + 2]};
      if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
      for (int k = 0; k < 3; ++k) {
        box.min[k] = std::min(box.min[k], p[k]);
        box.max[k] = std::max(box.max[k], p[k]);
      }
    }
  };
  widen(mesh.positions);
  widen(mesh.edge_points);
  return box;
}

// The kernel's shapes in the form the import cache holds for later
// conversions, projections and analyses of the same bytes.
regen::ImportedModel reusable_model(api::PartImport part) {
  auto model = std::make_shared<api::StepImportResult>();
  for (api::ImportedShape& shape : part.shapes)
    model->bodies.push_back({std::move(shape.name), std::move(shape.shape)});
  model->warnings = std::move(part.warnings);
  model->issues = std::move(part.issues);
  model->transformed = part.placed;
  return model;
}

// A shape or display body by its name and how many before it in the file
// bear that name: the k-th solid of a name is the k-th display body of that
// name, as the analyses pair them (a file of copies names them all alike).
using NamedPlace = std::pair<std::string, std::size_t>;

// The exact volume of every shape the kernel made an exact solid of, by its
// named place: the display mesh only approximates it, and the analyses of
// the model measure these solids. A measurement that fails or crashes
// leaves that body to its mesh; a cancellation ends the import.
struct ExactVolumes {
  std::map<NamedPlace, double> by_name;
  // The boxes that hold the exact solids (the display mesh's box lies up to
  // its chord inside a curved body).
  std::map<NamedPlace, operation::BodyBox> boxes;
  bool cancelled = false;
};

ExactVolumes exact_volumes(const api::Kernel& kernel, const api::PartImport& part) {
  ExactVolumes out;
  const api::KernelOperations* ops = kernel.operations();
  if (ops == nullptr) return out;
  std::vector<const api::ImportedShape*> solids;
  std::vector<NamedPlace> places;
  std::map<std::string_view, std::size_t> earlier;
  for (const api::ImportedShape& shape : part.shapes) {
    const std::size_t k = earlier[shape.name]++;
    if (!shape.exact) continue;
    solids.push_back(&shape);
    places.emplace_back(shape.name, k);
  }
  struct Measured {
    std::optional<double> volume;
    std::optional<operation::BodyBox> box;
    bool cancelled = false;
  };
  const std::vector<Measured> measured =
      operation::parallel_map(std::span<const api::ImportedShape* const>(solids), [&](const api::ImportedShape* s) {
        Measured m;
        try {
          if (ops->mesh_only_reason(s->shape)) return m;
          auto props = ops->mass_properties(s->shape);
          if (props && std::isfinite(props.value().volume) && props.value().volume > 0.0)
            m.volume = props.value().volume;
          // A part whose shells need a unit scale or a placement holds them
          // apart from the display meshes' frame: its boxes are not theirs.
          if (part.placed) return m;
          if (auto held = ops->enclosing_box(s->shape); held && !held.value().empty())
            m.box = operation::BodyBox{{held.value().min.x, held.value().min.y, held.value().min.z},
                                       {held.value().max.x, held.value().max.y, held.value().max.z}};
        } catch (const kernel::Cancelled&) {
          m.cancelled = true;
        } catch (...) {
        }
        return m;
      });
  for (std::size_t i = 0; i < solids.size(); ++i) {
    out.cancelled = out.cancelled || measured[i].cancelled;
    if (measured[i].volume) out.by_name.emplace(places[i], *measured[i].volume);
    if (measured[i].box) out.boxes.emplace(places[i], *measured[i].box);
  }
  return out;
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    out += texts[i];
  }
  return out;
}

}  // namespace

base::Result<regen::ModelInfo, OpError> import_step(ModelStore& store,
                                                    const std::filesystem::path& path,
                                                    std::span<const std::uint8_t> bytes,
                                                    double tolerance) {
  operation::set_operation_stage("importing the STEP file");
  const auto started = std::chrono::steady_clock::now();
  auto imported = guarded_import(*store.kernel(), bytes, tolerance);
  if (!imported) return base::Err(std::move(imported).error());
  const double load_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  api::ModelImport& result = imported.value();
  // Taken once: the import cache and the model's source check both key
  // the bytes by it.
  const std::string source_key = regen::step_content_key(bytes);
  ExactVolumes exact;
  if (result.part) {
    operation::set_operation_stage("measuring the imported solids");
    exact = exact_volumes(*store.kernel(), *result.part);
    // The measure meshed the solids over the workers' arenas; a big file's
    // pages would otherwise stay with the process after the open.
    base::give_back_freed_memory(base::Freed::kText, bytes.size());
    if (exact.cancelled) return base::Err(operation::cancelled_before_commit_error());
  }
  if (result.part) store.imports()->insert(source_key, reusable_model(std::move(*result.part)));

  const std::string id = store.next_model_id();
  std::vector<api::ImportIssue> issues = std::move(result.issues);
  regen::ModelInfo info;
  info.kind = regen::ModelKind::kImported;
  info.model_id = id;
  info.bbox = regen::empty_box();
  info.load_ms = load_ms;
  std::vector<ImportedBody> buffers;
  std::map<std::string, std::size_t> earlier;  // display bodies met so far by name
  for (std::size_t i = 0; i < result.bodies.size(); ++i) {
    api::ImportedDisplayBody& body = result.bodies[i];
    const NamedPlace place{body.name, earlier[body.name]++};
    if (auto defect = api::validate_display_mesh(body.mesh)) {
      issues.push_back(api::make_import_issue(
          api::import_codes::kMeshInvalid, true, body.name,
          "body " + std::to_string(i) + " skipped: invalid mesh (" + *defect + ")"));
      continue;
    }
    const std::string body_id = "b" + std::to_string(i);
    const auto held = exact.boxes.find(place);
    const operation::BodyBox box = held != exact.boxes.end() ? held->second : mesh_box(body.mesh);
    const api::MeshRepairReport repair = api::sanitize_display_mesh(body.mesh);
    if (repair.bad_vertices != 0 || repair.bad_edge_points != 0)
      issues.push_back(api::make_import_issue(
          api::import_codes::kMeshRepaired, true, body.name,
          "body " + body_id + " (" + body.name + "): " + std::to_string(repair.bad_vertices) +
              " vertices and " + std::to_string(repair.bad_edge_points) +
              " edge points with non-finite (NaN/infinite) coordinates were dropped from the "
              "display mesh (" +
              std::to_string(repair.hidden_triangles) +
              " triangles not drawn); bounds and volume ignore them"));
    regen::unite_box(info.bbox, box);
    auto encoded = api::encode_kdm_buffer(body.mesh);
    if (!encoded)
      return base::Err(
          OpError::make(ErrorCode::kInternal, "body " + body_id + ": " + encoded.error()));

    operation::BodyReport report;
    report.body_id = body_id;
    report.name = body.name;
    report.mesh_path = "mesh/" + id + "/" + body_id;
    report.bbox = box;
    report.face_count = body.mesh.face_ranges.size();
    report.edge_count = body.mesh.edge_ranges.size();
    report.triangle_count = body.mesh.indices.size() / 3;
    if (const auto solid = exact.by_name.find(place); solid != exact.by_name.end()) {
      report.volume = solid->second;
      report.exact = true;
    } else {
      report.volume = body.volume;
      report.exact = false;
    }
    info.bodies.push_back(std::move(report));
    buffers.push_back(
        {body_id, body.name,
         std::make_shared<const std::vector<std::uint8_t>>(std::move(encoded.value()))});
  }
  const std::vector<std::string> warnings = api::import_report_warnings(issues);
  if (info.bodies.empty())
    return base::Err(OpError::with_hint(
        OpError::make(ErrorCode::kGeometry, "the file contains no displayable bodies"),
        joined(warnings, "; ")));

  const auto stem = path_stem(path);
  info.name = stem && base::is_valid_utf8(*stem) ? *stem : "model";
  info.source_path = text_lossy(path.native());
  info.warnings = warnings;
  info.notices = api::summarize_import_issues(issues);

  auto model = std::make_shared<OpenImport>();
  model->id = id;
  model->name = info.name;
  model->source = path;
  model->source_key = source_key;
  model->bodies = std::move(buffers);
  model->info = info;
  store.add_model({id, std::move(model)});
  return info;
}

}  // namespace vantorel::core::document
