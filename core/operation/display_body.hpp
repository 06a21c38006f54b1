#pragma once
// The display record of one regenerated body: its mesh for the interface and
// the facts the reports show (box, counts, volume, exactness, one warning).
// The three kernel measurements of a body run at the same time; a body whose
// solid object an earlier result already described is not measured again.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/api/kernel.hpp"

namespace vantorel::core::operation {

using MeshBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct DisplayBody {
  std::string id;
  std::string name;
  kernel::api::ShapeHandle solid;  // the caller's solid object, shared
  MeshBytes mesh;                  // the display mesh as a KDM buffer
  std::array<double, 3> bbox_min{};
  std::array<double, 3> bbox_max{};
  std::uint64_t face_count = 0;
  std::uint64_t edge_count = 0;
  std::uint64_t triangle_count = 0;
  std::optional<double> volume;  // only when above 0
  std::optional<std::string> warning;
  bool exact = false;  // the kernel gives no mesh-only reason
  // A face fitted (a B-spline within this many mm of its exact form)
  // remains; none when every face is exact. Exact above says only that the
  // body is no mesh.
  std::optional<double> fit = std::nullopt;
};

// Display records by the identity of their solid object.
using DisplayBodyIndex = std::unordered_map<const void*, DisplayBody>;

// The index of a list of records: each solid object maps to its record.
DisplayBodyIndex index_display_bodies(std::span<const DisplayBody> bodies);

struct DisplayContext {
  const kernel::api::KernelOperations& kernel;
  // Earlier results to reuse, searched in order.
  std::vector<const DisplayBodyIndex*> reuse;
};

struct BodyToShow {
  std::string id;
  std::string name;
  kernel::api::ShapeHandle solid;
  std::optional<double> fit = std::nullopt;  // as DisplayBody::fit
};

// Never fails: a failed kernel step becomes the warning or a fallback (the
// box from the mesh, the volume from the mesh or none, an empty mesh). A
// crash of the validity check is left to the caller's guard.
DisplayBody build_display_body(const DisplayContext& context, const BodyToShow& body);

// Every body's record, on scoped workers, in body order.
std::vector<DisplayBody> build_display_bodies(const DisplayContext& context, std::span<const BodyToShow> bodies);

}  // namespace vantorel::core::operation
