#pragma once
// The mass properties of a set of entries (bodies, or the meshes of an
// imported model together): summed volume and area, united box, centre of
// mass, and mass and density where every entry has a material. Masses in g
// from mm³ and g/cm³: volume × density / 1000.
#include <optional>
#include <string>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/meshing/display_mesh.hpp"

namespace vantorel::core::check {

using kernel::core::Point3;

struct EntryMaterial {
  std::string name;
  double density = 0.0;  // g/cm³
};

struct BodyMass {
  std::string body_id;
  double volume = 0.0;
  std::optional<std::string> material;
  std::optional<double> density;
  std::optional<double> mass;

  bool operator==(const BodyMass&) const = default;
};

struct MassPropertiesReport {
  double volume = 0.0;
  double area = 0.0;
  Point3 center_of_mass;
  kernel::meshing::BoundingBox bbox;
  std::optional<double> mass;  // only when every entry has a material
  std::optional<double> density;
  std::optional<std::string> material;  // the one name, or "mixed"
  std::vector<BodyMass> bodies;  // only with two entries or more
  std::vector<std::string> unassigned;
  // Measured from display meshes (a view-only import keeps no exact solid):
  // the figures are approximate, and the answer says so.
  bool from_display_mesh = false;
};

// The words that stand beside figures measured from display meshes.
inline constexpr const char* kDisplayMeshApproximation = "approximate (from the display mesh)";

class MassAccumulator {
 public:
  void add_body(std::string id, double volume, double area, const Point3& centroid,
                const kernel::meshing::BoundingBox& box, const std::optional<EntryMaterial>& material);
  MassPropertiesReport finish() const;

 private:
  std::vector<BodyMass> entries_;
  double volume_ = 0.0;
  double area_ = 0.0;
  double mass_ = 0.0;
  kernel::core::Vector3 volume_moment_;
  kernel::core::Vector3 mass_moment_;
  kernel::meshing::BoundingBox box_;
};

// Members in the order volume, area, centerOfMass, bbox, mass, density,
// material, bodies, unassigned; absent members and empty lists left out.
std::string mass_properties_json(const MassPropertiesReport& report, bool pretty = false);

}  // namespace vantorel::core::check
