#pragma once
// The slots of the three kernel interfaces in their fixed order: the name
// of each operation and the label that its crash messages (and this
// kernel's answer for an operation it does not have yet) carry. An empty
// label means the operation has none of its own and is named by its
// operation name. Where the label depends on the arguments, the table
// gives the first: boolean ("union", "cut", "intersect"), fillet
// ("fillet", "chamfer"), edit_faces ("offset", "move").
#include <array>
#include <cstdint>
#include <string_view>

namespace vantorel::kernel::api {

struct OperationSlot {
  std::uint8_t slot = 0;
  std::string_view name;
  std::string_view label;

  // The label, or the name where there is none.
  constexpr std::string_view label_or_name() const { return label.empty() ? name : label; }
};

inline constexpr std::array<OperationSlot, 3> kKernelSlots = {{
    {1, "name", ""},
    {2, "import_model_file", ""},
    {3, "operations", ""},
}};

inline constexpr std::array<OperationSlot, 38> kKernelOperationSlots = {{
    {1, "sketch_profile", "sketch profile"},
    {2, "extrude", "extrude"},
    {3, "revolve", "revolve"},
    {4, "box", "box"},
    {5, "cylinder", "cylinder"},
    {6, "sphere", "sphere"},
    {7, "boolean", "union"},
    {8, "transform", "transform"},
    {9, "fillet", "fillet"},
    {10, "curvature_continuous_fillet", "curvature-continuous fillet"},
    {11, "edge_listing", "edge listing"},
    {12, "face_listing", "face listing"},
    {13, "mesh_only_reason", ""},
    {14, "tessellation", "tessellation"},
    {15, "mass_properties", "mass properties"},
    {16, "validity_check", "validity check"},
    {17, "piece_count", "piece count"},
    {18, "bounding_box", "bounding box"},
    {19, "step_export", "STEP export"},
    {20, "stl_export", ""},
    {21, "measurement", "measurement"},
    {22, "loft_sweep", "loft/sweep"},
    {23, "loft_sections", ""},
    {24, "loft", "loft"},
    {25, "glue", ""},
    {26, "batch", ""},
    {27, "merge_bodies", ""},
    {28, "boundary", "boundary"},
    {29, "sweep_along_path", ""},
    {30, "extrude_profile", ""},
    {31, "shell", "shell"},
    {32, "draft", "draft"},
    {33, "surface_analysis", "surface analysis"},
    {34, "surface_curvature", "surface curvature"},
    {35, "curvature_combs", "curvature combs"},
    {36, "direct_edit", ""},
    {37, "serialize_body", ""},
    {38, "deserialize_body", "deserialize"},
}};

inline constexpr std::array<OperationSlot, 9> kDirectEditSlots = {{
    {1, "import_step", "STEP import"},
    {2, "import_step_with_diagnostics", "STEP import"},
    {3, "import_step_with_options", "STEP import"},
    {4, "face_classification", "face classification"},
    {5, "face_distances", "face distances"},
    {6, "delete_faces", "delete faces"},
    {7, "edit_faces", "offset"},
    {8, "offset_faces", "offset"},
    {9, "move_faces", "move"},
}};

}  // namespace vantorel::kernel::api
