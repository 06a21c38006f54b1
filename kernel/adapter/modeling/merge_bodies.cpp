/*
 * Joins several solids into one in two stages. merge_bodies_operation first screens the whole
 * list, then hands plain pointers to merge_solids, which copies the shells and refuses nothing
 * itself. During screening each handle is compared with the earlier ones and turned into a solid;
 * once every handle has been admitted, repeated_face looks for faces shared between bodies. Input
 * order matters throughout: it settles the shell order, the body numbers in the messages and which
 * attribute value wins.
 */
#include "kernel/adapter/modeling/merge_bodies.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::kernel::adapter {
namespace {

void merge_element_attributes(topology::ElementAttributes& into,
                              const topology::ElementAttributes& from) {
  for (const auto& [name, attribute] : from.attrs) {
    // The lookup creates the attribute when `into` lacks it, so a name is carried over even if it
    // has no values.
    topology::Attribute& target = into.attrs[name];
    // insert keeps the value already there.
    target.values.insert(attribute.values.begin(), attribute.values.end());
  }
}

// A face is the same face as another when it lies on the same shared
// surface and is bounded by the same edges (face copies share both).
using FaceKey = std::pair<std::uintptr_t, std::vector<std::uintptr_t>>;

FaceKey face_key(const topology::Face& face) {
  std::vector<std::uintptr_t> edges;
  for (const topology::Wire& wire : face.boundaries())
    for (const topology::Edge& edge : wire) edges.push_back(edge.id().value());
  // Sorting makes the key independent of the order of the wires and of the edge each one starts
  // with. An edge used twice stays in the list twice.
  std::sort(edges.begin(), edges.end());
  return {reinterpret_cast<std::uintptr_t>(face.surface_handle().address()), std::move(edges)};
}

struct FacePlace {
  std::size_t body;
  std::size_t face;
};

// The first face of a later body that an earlier body holds too.
std::optional<std::string> repeated_face(std::span<const topology::Solid* const> solids) {
  std::map<FaceKey, FacePlace> seen;
  for (std::size_t b = 0; b < solids.size(); ++b) {
    // The keys of the current body stay out of `seen` until all of them have been looked up, so
    // two equal faces within one body are not reported.
    std::vector<std::pair<FaceKey, std::size_t>> own;
    std::size_t index = 0;
    for (const topology::Shell& shell : solids[b]->boundaries())
      for (const topology::Face& face : shell.faces) own.emplace_back(face_key(face), index++);
    for (const auto& [key, f] : own) {
      const auto found = seen.find(key);
      if (found != seen.end() && found->second.body != b)
        return "face " + std::to_string(f) + " of body " + std::to_string(b) + " is face " +
               std::to_string(found->second.face) + " of body " +
               std::to_string(found->second.body) + ": a face can be merged only once";
    }
    // An existing entry is kept, so a later message names the first place where a face was found.
    for (auto& [key, f] : own) seen.emplace(std::move(key), FacePlace{b, f});
  }
  return std::nullopt;
}

}  // namespace

void merge_attributes(topology::SolidAttributes& into, const topology::SolidAttributes& from) {
  merge_element_attributes(into.vertices, from.vertices);
  merge_element_attributes(into.edges, from.edges);
  merge_element_attributes(into.faces, from.faces);
  merge_element_attributes(into.trim_curves, from.trim_curves);
  merge_element_attributes(into.iso_parameters, from.iso_parameters);
}

topology::Solid merge_solids(std::span<const topology::Solid* const> solids) {
  std::size_t count = 0;
  for (const topology::Solid* solid : solids) count += solid->boundaries().size();
  std::vector<topology::Shell> shells;
  shells.reserve(count);
  // An empty list leaves this at 1; otherwise the largest value wins, so 40 and 90 give 90.
  std::uint64_t next = 1;
  topology::SolidAttributes attributes;
  for (const topology::Solid* solid : solids) {
    // Copying a shell copies its face list: each face shares its wire list
    // and surface with the original and keeps its stable id and orientation.
    for (const topology::Shell& shell : solid->boundaries()) shells.push_back(shell);
    next = std::max(next, solid->id_allocator());
    merge_attributes(attributes, solid->attributes());
  }
  topology::Solid merged = topology::Solid::new_unchecked(std::move(shells));
  merged.set_id_allocator(next);
  merged.set_attributes(std::move(attributes));
  return merged;
}

KernelResult<api::ShapeHandle> merge_bodies_operation(std::span<const api::ShapeHandle> bodies) {
  std::vector<const topology::Solid*> solids;
  solids.reserve(bodies.size());
  for (std::size_t j = 0; j < bodies.size(); ++j) {
    // Counting up from 0 names the earliest match: for the list box, other, box the message speaks
    // of body 2 and body 0.
    for (std::size_t i = 0; i < j; ++i) {
      if (bodies[i].same_shape(bodies[j]))
        return base::Err(KernelError::invalid("body " + std::to_string(j) +
                                              " is the same body as body " + std::to_string(i) +
                                              ": a body can be merged only once"));
    }
    KernelResult<const topology::Solid*> solid = solid_from_shape(bodies[j]);
    if (!solid) return base::Err(std::move(solid.error()));
    // The pointer is borrowed, so the handles in `bodies` have to keep their solids alive until
    // the shells are copied.
    solids.push_back(*solid);
  }
  if (std::optional<std::string> repeated = repeated_face(solids))
    return base::Err(KernelError::invalid(std::move(*repeated)));
  return make_solid_handle(merge_solids(solids));
}

}  // namespace vantorel::kernel::adapter
