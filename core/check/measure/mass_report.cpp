/*
 * Adds up volume, area, box and first moments as bodies come in, then turns the running totals
 * into one report and writes that report as JSON. The entries are kept beside the totals because
 * mass and density may be stated only when every entry has a material, which is known only at the
 * end. Finishing changes nothing in the accumulator, so more bodies can follow and a new report be
 * taken.
 */
#include "core/check/measure/mass_report.hpp"

#include <algorithm>

#include "base/json/writer.hpp"
#include "core/check/findings/issue.hpp"

namespace vantorel::core::check {

void MassAccumulator::add_body(std::string id, double volume, double area, const Point3& centroid,
                               const kernel::meshing::BoundingBox& box, const std::optional<EntryMaterial>& material) {
  volume_ += volume;
  area_ += area;
  box_ = box_.union_with(box);
  // Moments stay undivided until finish, which divides by the matching total: 100 mm³ at x = 0 and
  // 300 mm³ at x = 4 give 1200 / 400 = 3.
  volume_moment_ += centroid.to_vec() * volume;
  BodyMass entry{std::move(id), volume, std::nullopt, std::nullopt, std::nullopt};
  if (material) {
    const double mass = volume * material->density / 1000.0;
    mass_ += mass;
    mass_moment_ += centroid.to_vec() * mass;
    entry.material = material->name;
    entry.density = material->density;
    entry.mass = mass;
  }
  entries_.push_back(std::move(entry));
}

MassPropertiesReport MassAccumulator::finish() const {
  MassPropertiesReport r;
  r.volume = volume_;
  r.area = area_;
  r.bbox = box_;
  for (const BodyMass& e : entries_)
    if (!e.material) r.unassigned.push_back(e.body_id);
  // With no entries nothing is unassigned either, so without the emptiness test an empty set would
  // report a mass of 0.
  const bool all_assigned = !entries_.empty() && r.unassigned.empty();
  std::vector<std::string> names;
  for (const BodyMass& e : entries_)
    if (e.material) names.push_back(*e.material);
  std::sort(names.begin(), names.end());
  // unique drops only neighbouring repeats, hence the sort before it.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // A single name beside a body without material does not count as one material; it falls through
  // to "mixed".
  const bool one_material = names.size() == 1 && all_assigned;
  if (one_material) {
    r.material = names.front();
  } else if (!names.empty()) {
    r.material = "mixed";
  }
  // A partial mass would pull the centre towards the bodies that have a material, so volume weighs
  // instead. When neither total can divide, the centre keeps its default.
  if (all_assigned && mass_ > 0.0) {
    r.center_of_mass = Point3::from_vec(mass_moment_ / mass_);
  } else if (volume_ != 0.0) {
    r.center_of_mass = Point3::from_vec(volume_moment_ / volume_);
  }
  if (all_assigned) r.mass = mass_;
  if (one_material) {
    // Taken as given, not recomputed from the totals, so it carries no rounding and holds for zero
    // volume too.
    r.density = entries_.front().density;
  } else if (all_assigned && volume_ > 0.0) {
    r.density = 1000.0 * mass_ / volume_;
  }
  if (entries_.size() >= 2) r.bodies = entries_;
  return r;
}

std::string mass_properties_json(const MassPropertiesReport& r, bool pretty) {
  base::json::Writer w(base::json::WriteOptions{pretty, nullptr});
  w.begin_object();
  w.key("volume");
  w.f64(r.volume);
  w.key("area");
  w.f64(r.area);
  w.key("centerOfMass");
  write_point(w, r.center_of_mass);
  w.key("bbox");
  w.begin_object();
  w.key("min");
  write_point(w, r.bbox.min);
  w.key("max");
  write_point(w, r.bbox.max);
  w.end_object();
  if (r.mass) {
    w.key("mass");
    w.f64(*r.mass);
  }
  if (r.density) {
    w.key("density");
    w.f64(*r.density);
  }
  if (r.material) {
    w.key("material");
    w.string(*r.material);
  }
  if (!r.bodies.empty()) {
    w.key("bodies");
    w.begin_array();
    for (const BodyMass& b : r.bodies) {
      w.begin_object();
      w.key("bodyId");
      w.string(b.body_id);
      w.key("volume");
      w.f64(b.volume);
      if (b.material) {
        w.key("material");
        w.string(*b.material);
        w.key("density");
        // add_body sets material, density and mass together, so the material test covers all
        // three.
        w.f64(*b.density);
        w.key("mass");
        w.f64(*b.mass);
      }
      w.end_object();
    }
    w.end_array();
  }
  if (!r.unassigned.empty()) {
    w.key("unassigned");
    w.begin_array();
    for (const std::string& id : r.unassigned) w.string(id);
    w.end_array();
  }
  // finish leaves this flag false; these members appear only once the report's holder has set it.
  if (r.from_display_mesh) {
    w.key("exact");
    w.boolean(false);
    w.key("accuracy");
    w.string(kDisplayMeshApproximation);
  }
  w.end_object();
  return std::move(w).text();
}

}  // namespace vantorel::core::check
