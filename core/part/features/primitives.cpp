/*
 * Maps boxes, cylinders and spheres between JSON and their structs, with one shared record per
 * shape, built on first use. The dimensions are required, while placement, operation and target
 * may be absent and are then not written. Unknown keys are refused, so a misspelled optional
 * member gives an error instead of being silently ignored.
 */
#include "core/part/features/primitives.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::base::json {

using core::part::BoxFeature;
using core::part::Cylinder;
using core::part::kWhenSet;
using core::part::Sphere;

const Record<BoxFeature>& Mapping<BoxFeature>::record() {
  // Center and corner are independent optional fields: this record accepts both, either or
  // neither, and code that places the box has to handle each case.
  static const auto r = Record<BoxFeature>("BoxFeature")
                            .field("size", &BoxFeature::size)
                            .field("center", &BoxFeature::center, kWhenSet)
                            .field("corner", &BoxFeature::corner, kWhenSet)
                            .field("operation", &BoxFeature::operation, kWhenSet)
                            .field("target", &BoxFeature::target, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<Cylinder>& Mapping<Cylinder>::record() {
  // Radius and height have no default, so leaving out either one refuses the whole cylinder.
  static const auto r = Record<Cylinder>("Cylinder")
                            .field("radius", &Cylinder::radius)
                            .field("height", &Cylinder::height)
                            .field("base", &Cylinder::base, kWhenSet)
                            .field("axis", &Cylinder::axis, kWhenSet)
                            .field("operation", &Cylinder::operation, kWhenSet)
                            .field("target", &Cylinder::target, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<Sphere>& Mapping<Sphere>::record() {
  static const auto r = Record<Sphere>("Sphere")
                            .field("radius", &Sphere::radius)
                            .field("center", &Sphere::center, kWhenSet)
                            .field("operation", &Sphere::operation, kWhenSet)
                            .field("target", &Sphere::target, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
