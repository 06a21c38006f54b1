#pragma once
// The binary STL export (slot 20): one file of all bodies' triangles.
// Mesh-only bodies give the mesh they carry; exact solids are tessellated
// through the kernel's tessellation at a tolerance from their own size,
// max(0.0002 × diagonal, 0.001), or 0.01 without a box. The first body that
// fails ends the export with its error unchanged; nothing is written until
// every body has its mesh. Measuring a body's size runs under the guard.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::kernel::adapter {

// The operation has no label of its own; crashes name it by its name.
inline constexpr std::string_view kStlExportLabel = "stl_export";
inline constexpr std::string_view kNothingToExportMessage =
    "nothing to export: the part has no bodies";

KernelResult<std::vector<std::uint8_t>> export_binary_stl(const api::KernelOperations& operations,
                                                          api::ShapeList bodies,
                                                          std::string_view name);

}  // namespace vantorel::kernel::adapter
