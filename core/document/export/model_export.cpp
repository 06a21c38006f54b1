/*
 * Writes one open model to a file. export_model completes the path, finds the model and hands it
 * to the producer for its kind, which returns STEP bytes for STEP and binary STL for the other
 * formats. The exchange code then converts those bytes to the requested format, and the output
 * file is written as the very last step, so an earlier refusal leaves the disk untouched. Parts
 * and assemblies are read under a shared lock that is let go before the slow work begins.
 */
#include "core/document/export/model_export.hpp"

#include <cmath>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "core/document/export/assembly_export.hpp"
#include "core/document/files/file_access.hpp"
#include "core/document/files/output_file.hpp"
#include "core/document/files/path_names.hpp"
#include "core/document/io/saved_file.hpp"
#include "core/document/store/analysis_errors.hpp"
#include "core/exchange/mesh/mesh_export.hpp"
#include "core/regen/imports/step_content_key.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::document {

namespace {

using kernel::api::ShapeHandle;
using operation::ErrorCode;
using operation::OpError;

// Names the object in an assembly's 3MF or OBJ. The STL header and the STEP file carry the
// document's own name instead.
constexpr const char* kAssemblyMeshName = "Vantorel assembly";

// What a producer hands to the conversion: STEP text when STEP was asked for, binary STL in the
// other cases. The warnings travel with it into the ExportResult.
struct ExportBytes {
  std::vector<std::uint8_t> bytes;
  std::string name;  // for the 3MF and OBJ conversion
  std::vector<std::string> warnings;
};

using Produced = base::Result<ExportBytes, OpError>;

std::string_view extension_of(MeshExportFormat format) {
  switch (format) {
    case MeshExportFormat::kStep: return "step";
    case MeshExportFormat::kStl: return "stl";
    case MeshExportFormat::k3mf: return "3mf";
    case MeshExportFormat::kObj: return "obj";
  }
  // Reached only by a value outside the enumerators; exchange_format falls back to STL as well, so
  // extension and content still agree.
  return "stl";
}

// Maps the two enumerations by name, so their underlying numbers need not match.
exchange::MeshExportFormat exchange_format(MeshExportFormat format) {
  switch (format) {
    case MeshExportFormat::kStep: return exchange::MeshExportFormat::kStep;
    case MeshExportFormat::kStl: return exchange::MeshExportFormat::kStl;
    case MeshExportFormat::k3mf: return exchange::MeshExportFormat::k3mf;
    case MeshExportFormat::kObj: return exchange::MeshExportFormat::kObj;
  }
  return exchange::MeshExportFormat::kStl;
}

// The kernel's STEP or STL writer under a guard: its error as it is, a
// crash as "kernel crashed during export: <text>".
Produced kernel_written(const kernel::api::KernelOperations& ops, std::span<const ShapeHandle> bodies,
                        const std::string& name, MeshExportFormat format,
                        std::span<const std::string> body_names = {}) {
  // Any format other than STEP takes the STL writer here, since 3MF and OBJ are made from STL
  // afterwards.
  try {
    if (format == MeshExportFormat::kStep) {
      // A part's bodies keep their names through the file (a reader names
      // each body after its solid); assemblies write theirs unnamed.
      auto text = body_names.empty() ? ops.step_export(bodies, name)
                                     : ops.step_export_named(bodies, body_names, name);
      if (!text) return base::Err(op_error_from_kernel(text.error()));
      return ExportBytes{std::vector<std::uint8_t>(text->begin(), text->end()), name, {}};
    }
    auto stl = ops.stl_export(bodies, name);
    if (!stl) return base::Err(op_error_from_kernel(stl.error()));
    return ExportBytes{std::move(stl).value(), name, {}};
  } catch (const kernel::Cancelled&) {
    // Caught ahead of the catch-all so that a cancel is not reported as a crash. It becomes an
    // error value here, unlike in place_body, which throws it on.
    return base::Err(op_error_from_kernel(kernel::api::cancelled_error()));
  } catch (...) {
    return base::Err(op_error_from_kernel(export_crash_error(std::current_exception())));
  }
}

Produced part_bytes(const ModelStore& store, const OpenPart& part, MeshExportFormat format) {
  const kernel::api::KernelOperations* ops = store.kernel()->operations();
  if (ops == nullptr) return base::Err(no_modeling_error(*store.kernel()));
  std::vector<ShapeHandle> bodies;
  std::vector<std::string> body_names;
  std::string name;
  {
    // The lock covers only the copying of handles and names, so a long kernel write does not hold
    // up a change to the part. body_names[i] belongs to bodies[i], as both grow in the same loop.
    std::shared_lock lock(part.state_lock());
    const PartState& state = part.state();
    // A part without a result simply has no bodies and meets the refusal below.
    if (state.result) {
      for (const operation::DisplayBody& body : state.result->bodies) {
        bodies.push_back(body.solid);
        body_names.push_back(body.name);
      }
    }
    name = state.document.name;
  }
  // Past this line there is at least one body name, so kernel_written takes the named STEP writer
  // for a part.
  if (bodies.empty()) return base::Err(OpError::make(ErrorCode::kBadRequest, "the part has no bodies to export"));
  return kernel_written(*ops, bodies, name, format, body_names);
}

// STEP output is a copy of the source file, and the mesh formats come from the meshes stored at
// opening, so neither needs the kernel's modeling operations.
Produced import_bytes(const OpenImport& import, MeshExportFormat format) {
  if (format == MeshExportFormat::kStep) {
    auto bytes = read_file_capped(import.source);
    if (!bytes) return base::Err(OpError::make(ErrorCode::kIo, "cannot read source file: " + bytes.error()));
    // The copy must be the model the user sees, not a file edited since.
    if (!import.source_key.empty() && regen::step_content_key(bytes.value()) != import.source_key)
      return base::Err(OpError::make(ErrorCode::kIo, "the source file changed since it was opened: " +
                                                         text_lossy(import.source.native())));
    return ExportBytes{std::move(bytes).value(), import.name, {}};
  }
  std::vector<kernel::meshing::DisplayMesh> meshes;
  std::vector<std::string> warnings;
  std::uint64_t triangles = 0;
  for (const ImportedBody& body : import.bodies) {
    // A body without a stored mesh is decoded from an empty buffer, so a missing and a damaged
    // mesh share the error handling below.
    auto mesh = body.mesh ? kernel::api::decode_kdm_buffer(*body.mesh)
                          : kernel::api::decode_kdm_buffer(std::span<const std::uint8_t>{});
    if (!mesh) {
      warnings.push_back("body " + body.id + " (" + body.name + ") has no readable mesh and was left out");
      continue;
    }
    // Three indices make a triangle; one or two left over do not count.
    triangles += mesh->indices.size() / 3;
    meshes.push_back(std::move(mesh).value());
  }
  // An empty file reported as written would pass for a successful export.
  if (triangles == 0) return base::Err(OpError::make(ErrorCode::kBadRequest, "the model has no triangles to export"));
  return ExportBytes{meshes_to_binary_stl(meshes, import.name), import.name, std::move(warnings)};
}

Produced assembly_bytes(const ModelStore& store, const OpenAssembly& open, MeshExportFormat format) {
  std::shared_ptr<const assembly::regen::AssemblyRegenResult> result;
  std::string name;
  {
    // Copying the shared pointer is enough: it keeps this result alive even when a new one
    // replaces it in the open assembly.
    std::shared_lock lock(open.state_lock);
    result = open.result;
    name = open.document.name;
  }
  // These pointers lead into result->components, so they hold only as long as the local result
  // does.
  std::vector<const assembly::regen::ComponentState*> visible;
  if (result) {
    for (const auto& c : result->components) {
      // A component whose source did not load is passed over without a warning, just like a
      // suppressed one.
      if (c.source && c.state != assembly::refs::ComponentLoadState::kSuppressed) visible.push_back(&c);
    }
  }
  if (visible.empty())
    return base::Err(OpError::make(ErrorCode::kBadRequest, "the assembly has no components to export"));

  // The mesh formats are finished before the kernel is asked for its operations, so an assembly
  // can be written as STL even by a kernel without modeling.
  if (format != MeshExportFormat::kStep) {
    std::vector<kernel::meshing::DisplayMesh> meshes;
    for (const auto* c : visible) {
      for (auto& mesh : placed_body_meshes(*c->source, c->placement)) meshes.push_back(std::move(mesh));
    }
    return ExportBytes{meshes_to_binary_stl(meshes, name), kAssemblyMeshName, {}};
  }

  const kernel::api::KernelOperations* ops = store.kernel()->operations();
  if (ops == nullptr) return base::Err(no_modeling_error(*store.kernel()));
  std::vector<ShapeHandle> solids;
  std::vector<std::string> warnings;
  // One shared pair of lists collects over the visible components, which keeps solids and warnings
  // in component order.
  for (const auto* c : visible) {
    auto collected = collect_step_component_solids(*ops, *c->source, c->placement, c->id, c->name, solids, warnings);
    if (!collected) return base::Err(op_error_from_kernel(collected.error()));
  }
  // Body by body, a missing solid is only a warning; it becomes a refusal when nothing at all is
  // left to write.
  if (solids.empty())
    return base::Err(OpError::with_hint(
        OpError::make(ErrorCode::kBadRequest, "no component has B-rep geometry to export as STEP"), "export STL instead"));
  auto written = kernel_written(*ops, solids, name, format);
  if (!written) return written;
  // kernel_written returns an empty warning list, so the notes on left-out bodies are attached
  // here. The name changes only after the STEP text was made with the document's name.
  written->warnings = std::move(warnings);
  written->name = kAssemblyMeshName;
  return written;
}

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void put_u32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Copies the bit pattern, so the value is not rounded or converted.
void put_f32(std::uint8_t* at, float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, 4);
  put_u32(at, bits);
}

}  // namespace

base::json::Value to_json_value(const ExportResult& r) {
  base::json::Map m;
  m.insert_or_assign("path", r.path);
  m.insert_or_assign("bytes", r.bytes);
  if (!r.warnings.empty()) m.insert_or_assign("warnings", base::json::Value::Array(r.warnings.begin(), r.warnings.end()));
  if (!r.files.empty()) m.insert_or_assign("files", base::json::Value::Array(r.files.begin(), r.files.end()));
  return m;
}

std::vector<std::uint8_t> meshes_to_binary_stl(std::span<const kernel::meshing::DisplayMesh> meshes,
                                               std::string_view name) {
  // True when the triple's three indices point at existing positions. Twelve floats make four
  // positions, so index 3 passes and 4 does not. The caller keeps t below indices.size() / 3,
  // which keeps the reads in range.
  const auto whole = [](const kernel::meshing::DisplayMesh& mesh, std::size_t t) {
    const std::size_t count = mesh.positions.size() / 3;
    return mesh.indices[3 * t] < count && mesh.indices[3 * t + 1] < count && mesh.indices[3 * t + 2] < count;
  };
  // Counting first gives the exact buffer size. The writing loop must skip by the same test, or
  // the pointer would run past the buffer or leave empty records at its end.
  std::uint64_t n = 0;
  for (const auto& mesh : meshes) {
    for (std::size_t t = 0; t < mesh.indices.size() / 3; ++t) n += whole(mesh, t) ? 1 : 0;
  }
  // 84 is the 80-byte header plus the 4-byte count, and 50 is twelve 4-byte floats plus a 2-byte
  // attribute word. Two triangles take 184 bytes. The zero fill also pads a short header.
  std::vector<std::uint8_t> out(84 + 50 * n, 0);
  const std::string header = "Vantorel binary STL: " + std::string(name);
  std::memcpy(out.data(), header.data(), std::min<std::size_t>(header.size(), 80));
  put_u32(out.data() + 80, static_cast<std::uint32_t>(n));
  std::uint8_t* at = out.data() + 84;
  for (const auto& mesh : meshes) {
    for (std::size_t t = 0; t < mesh.indices.size() / 3; ++t) {
      if (!whole(mesh, t)) continue;
      std::array<std::array<float, 3>, 3> v{};
      for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t i = std::size_t{mesh.indices[3 * t + k]} * 3;
        v[k] = {mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]};
      }
      // The normal comes from the corners and their order, not from the mesh's own normals.
      // Corners (0,0,0), (2,0,0), (0,3,0) give edges (2,0,0) and (0,3,0), the cross product
      // (0,0,6) with length 6, and so the normal (0,0,1).
      const float ux = v[1][0] - v[0][0], uy = v[1][1] - v[0][1], uz = v[1][2] - v[0][2];
      const float wx = v[2][0] - v[0][0], wy = v[2][1] - v[0][1], wz = v[2][2] - v[0][2];
      float nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
      const float squared = nx * nx + ny * ny + nz * nz;
      // A triangle without area keeps a zero normal; dividing by its length would write NaN. The
      // triangle itself stays in the file, as it was counted.
      if (squared > 0.0f) {
        const float length = std::sqrt(squared);
        nx /= length;
        ny /= length;
        nz /= length;
      }
      put_f32(at, nx);
      put_f32(at + 4, ny);
      put_f32(at + 8, nz);
      // Corner k starts at byte 12 + 12k, after the normal. The last float ends at byte 48, which
      // leaves two bytes of the record.
      for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t c = 0; c < 3; ++c) put_f32(at + 12 + 12 * k + 4 * c, v[k][c]);
      }
      at += 50;  // the attribute word stays 0
    }
  }
  return out;
}

base::Result<ExportResult, OpError> export_model(const ModelStore& store, const std::string& model_id,
                                                 const std::optional<std::string>& path, MeshExportFormat format) {
  // The path is judged before the model is looked up, so a call without a path gets this answer
  // even for an unknown id.
  if (!path || path->empty())
    return base::Err(OpError::with_hint(OpError::make(ErrorCode::kBadRequest, "export_model needs a path"),
                                        "the UI shows a Save dialog when no path is given"));
  const std::filesystem::path target = path_with_extension(*path, extension_of(format));
  // The found entry holds a shared pointer to the model, so the model outlives its removal from
  // the store while the export runs.
  const std::optional<OpenModel> found = store.find_model(model_id);
  if (!found) return base::Err(no_model_error(model_id));

  if (std::holds_alternative<std::shared_ptr<OpenDrawing>>(found->model))
    return base::Err(OpError::with_hint(OpError::make(ErrorCode::kBadRequest, "model '" + model_id + "' is a drawing"),
                                        "use export_drawing (pdf, dxf, svg) for drawings"));
  // Starts as an error, so a kind that none of the branches takes is refused instead of written as
  // an empty file.
  Produced produced = base::Err(OpError::make(ErrorCode::kInternal, "unknown model kind"));
  try {
    if (const auto* part = std::get_if<std::shared_ptr<OpenPart>>(&found->model)) {
      produced = part_bytes(store, **part, format);
    } else if (const auto* import = std::get_if<std::shared_ptr<OpenImport>>(&found->model)) {
      produced = import_bytes(**import, format);
    } else if (const auto* open = std::get_if<std::shared_ptr<OpenAssembly>>(&found->model)) {
      produced = assembly_bytes(store, **open, format);
    }
  } catch (const kernel::Cancelled&) {
    // Nothing is written yet: a cancelled export is answered as such.
    return base::Err(op_error_from_kernel(kernel::api::cancelled_error()));
  }
  if (!produced) return base::Err(std::move(produced).error());

  // The producers give only STEP or binary STL, so 3MF and OBJ come into being here, with the name
  // they set.
  auto converted = exchange::export_mesh(exchange_format(format), produced->bytes, produced->name);
  if (!converted) return base::Err(OpError::make(ErrorCode::kBadRequest, std::move(converted).error()));
  const std::vector<std::uint8_t>& bytes = *converted;
  auto written = write_output_file(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!written) return base::Err(std::move(written).error());
  // Reports the completed path rather than the one asked for, and the size after conversion rather
  // than that of the intermediate STL.
  return ExportResult{target.string(), std::move(produced->warnings), {}, bytes.size()};
}

}  // namespace vantorel::core::document
