#pragma once
// A component as assembly regeneration loads it, with the bodies mate
// references are resolved on. Each body keeps three once-only cells shared
// by every copy of its record: its kernel shape (read from the body text on
// first use), its measurement and its face and edge listing. Concurrent
// first users wait for the one computation; later users read the stored
// result (or the stored absence or error) without asking the kernel again.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::core::assembly {

// The body's faces and edges as the kernel lists them.
struct BodyTopologyLists {
  std::vector<kernel::api::ListedFace> faces;
  std::vector<kernel::api::ListedEdge> edges;
};
using BodyTopology = base::Result<std::shared_ptr<const BodyTopologyLists>, std::string>;

struct ComponentBodyCells {
  std::once_flag shape_once;
  base::Result<kernel::api::ShapeHandle, std::string> shape = base::Err(std::string());
  std::once_flag measurement_once;
  std::shared_ptr<const kernel::api::Measurement> measurement;
  std::once_flag topology_once;
  BodyTopology topology = base::Err(std::string());
};

// A solid made the first time it is needed: the placed solid of a body that
// a sub-assembly shares with its nested source. The answer is the solid, or
// the sentence saying why it could not be made.
class SolidOnDemand {
 public:
  virtual ~SolidOnDemand() = default;
  virtual base::Result<kernel::api::ShapeHandle, std::string> make_solid() const = 0;
};

struct ComponentBody {
  std::string id;
  // The body as stored (the kernel's body text); none for a body that has
  // only its mesh, or that was loaded with its kernel shape in memory.
  std::optional<std::string> body_text;
  // The kernel shape itself, when the loader already holds it (a
  // regenerated part): then no body text needs reading.
  std::optional<kernel::api::ShapeHandle> solid;
  // Else the solid made on first use, when the body shares another's.
  std::shared_ptr<const SolidOnDemand> solid_on_demand;
  kernel::api::BoundingBox bounds;
  std::shared_ptr<ComponentBodyCells> cells = std::make_shared<ComponentBodyCells>();
};

// How a reference without a body id chooses among several bodies.
enum class ComponentBodyChoice { kFirstBody, kNearestToReference };

struct LoadedComponent {
  std::string label;  // how messages name the component
  std::vector<ComponentBody> bodies;
  ComponentBodyChoice choice = ComponentBodyChoice::kFirstBody;
};

// Whether the body has exact geometry (a shape or its text), as opposed to
// a mesh only.
inline bool has_exact_geometry(const ComponentBody& body) {
  return body.solid || body.solid_on_demand || body.body_text;
}

// The body's kernel shape (the one in memory, else) read once from its body text: the reader's
// message when it is refused, or "body has no exact geometry" for a
// mesh-only body or a kernel without modeling operations.
const base::Result<kernel::api::ShapeHandle, std::string>& component_body_shape(
    const kernel::api::Kernel& kernel, const ComponentBody& body);

}  // namespace vantorel::core::assembly
