#pragma once
// The addresses of the "kmesh" scheme. The page sends a body's meshPath
// encoded as one URI component, so its slashes arrive as "%2F": the path is
// decoded first and split afterwards.
//
//   mesh/<model>/<body>                 a body of an imported (STEP) model
//   mesh/<model>/r<revision>/<body>     a part body at a revision
//   mesh/<model>/preview<n>/<body>      a part body of a dry-run preview
//   mesh/<model>/<component>/<body>     an assembly body; <component> is a
//                                       component id or the mesh token of
//                                       the component's source
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::shell::commands::kmesh {

// Percent-decodes byte by byte ("%" and two hex digits of either case is
// that byte; any other "%" stays), then reads the bytes as UTF-8, ill-formed
// sequences replaced by U+FFFD.
std::string decode_request_path(std::string_view path);

struct MeshAddress {
  std::string model_id;
  // Empty for the three-segment form.
  std::optional<std::string> snapshot;
  std::string body_id;
};

// Leading "/" stripped, split at every "/" (empty segments count); the first
// must be "mesh" and there must be three or four. None otherwise.
std::optional<MeshAddress> split_mesh_path(std::string_view decoded);

// "r<n>" or "preview<n>" with n an unsigned 64-bit number in ASCII digits
// only (no sign, no blank, no overflow).
struct SnapshotKey {
  enum class History { kRevision, kPreview } history;
  std::uint64_t number;
};
std::optional<SnapshotKey> read_snapshot_key(std::string_view segment);

}  // namespace vantorel::shell::commands::kmesh
