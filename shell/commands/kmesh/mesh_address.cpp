/*
 * Turns a request path into the parts of a mesh address. Decoding runs first, because the page's
 * slashes may arrive escaped, and the split then works on real slashes. The segment between model
 * and body stays plain text here; read_snapshot_key reads it later, once the lookup knows the
 * model is a part.
 */
#include "shell/commands/kmesh/mesh_address.hpp"

#include <limits>

#include "base/utf8.hpp"

namespace vantorel::shell::commands::kmesh {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::uint64_t> read_decimal(std::string_view digits) {
  // Without this a bare "r" would read as revision 0.
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value * 10 + d cannot wrap. With value 1844674407370955161 a
    // next digit 5 gives exactly the maximum and passes, while 7 lowers the limit to
    // 1844674407370955160 and is refused.
    if (value > (kMax - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

}  // namespace

std::string decode_request_path(std::string_view path) {
  std::string bytes;
  bytes.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Both digits must lie inside the path: in "ab%4" i + 2 equals the size, so the "%" is kept as
    // it is.
    if (path[i] == '%' && i + 2 < path.size()) {
      const int hi = hex_value(path[i + 1]);
      const int lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(path[i]);
  }
  return base::lossy_utf8(bytes);
}

std::optional<MeshAddress> split_mesh_path(std::string_view decoded) {
  while (!decoded.empty() && decoded.front() == '/') decoded.remove_prefix(1);
  std::vector<std::string_view> segments;
  for (;;) {
    const std::size_t slash = decoded.find('/');
    segments.push_back(decoded.substr(0, slash));
    if (slash == std::string_view::npos) break;
    decoded.remove_prefix(slash + 1);
    if (segments.size() > 4) return std::nullopt;  // no need to split the rest
  }
  // The loop pushes at least one segment, even for an empty path, so front() is valid.
  if (segments.front() != "mesh" || segments.size() < 3 || segments.size() > 4) return std::nullopt;
  MeshAddress address;
  address.model_id = std::string(segments[1]);
  if (segments.size() == 4) address.snapshot = std::string(segments[2]);
  address.body_id = std::string(segments.back());
  return address;
}

std::optional<SnapshotKey> read_snapshot_key(std::string_view segment) {
  using History = SnapshotKey::History;
  std::optional<History> history;
  if (segment.starts_with("preview")) {
    history = History::kPreview;
    segment.remove_prefix(7);
  } else if (segment.starts_with("r")) {
    history = History::kRevision;
    segment.remove_prefix(1);
  }
  if (!history) return std::nullopt;
  auto number = read_decimal(segment);
  if (!number) return std::nullopt;
  return SnapshotKey{*history, *number};
}

}  // namespace vantorel::shell::commands::kmesh
