/*
 * Builds edges, wires, faces and solids and refuses those that break their topological rules. The
 * tests shown here compare vertex ids, not coordinates. Face::try_new asks each wire whether it is
 * closed and simple, then looks for vertices shared between wires; Solid::try_new passes the faces
 * of each shell to check_solid_shell. A try_new returns the error to the caller, while the plain
 * constructors of Edge and Solid panic with its text.
 */
#pragma once
// Definitions of the topology templates, for the one source file per curve
// kind that instantiates them (topology.cpp for the model and meshed forms).
#include <string>
#include <unordered_set>

#include "base/checked.hpp"
#include "base/panic.hpp"
#include "kernel/topology/shell_condition.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::topology {

// ---------------------------------------------------------------- Edge

template <class C>
BasicEdge<C>::BasicEdge(const Vertex& front, const Vertex& back, Shared<C> curve)
    : vertices_(front, back), curve_(std::move(curve)) {
  if (front.id() == back.id())
    base::panic("Edge::new: front and back vertices must differ: " +
                std::string(debug_name(TopologyError::SameVertex)));
}

template <class C>
base::Result<BasicEdge<C>, TopologyError> BasicEdge<C>::try_new(const Vertex& front,
                                                                const Vertex& back,
                                                                Shared<C> curve) {
  if (front.id() == back.id()) return base::Err(TopologyError::SameVertex);
  // Packing the vertices into a pair selects a different constructor from the panicking one above.
  return BasicEdge(std::pair<Vertex, Vertex>(front, back), std::move(curve));
}

// ---------------------------------------------------------------- Wire

template <class C>
const BasicEdge<C>& BasicWire<C>::at(std::size_t i) const {
  return base::checked_at(edges_, i);
}

template <class C>
std::optional<Vertex> BasicWire<C>::front_vertex() const {
  // front() on an empty container is undefined, so a wire without edges answers with nothing.
  if (edges_.empty()) return std::nullopt;
  return edges_.front().front();
}

template <class C>
std::optional<Vertex> BasicWire<C>::back_vertex() const {
  if (edges_.empty()) return std::nullopt;
  return edges_.back().back();
}

template <class C>
bool BasicWire<C>::is_closed() const {
  const std::size_t n = edges_.size();
  if (n == 0) return false;
  // The modulo compares the last edge with the first: with n = 3, i = 2 is checked against edge 0.
  // A lone edge is compared with itself, so it counts as open while its ends differ.
  for (std::size_t i = 0; i < n; ++i)
    if (edges_[i].back().id() != edges_[(i + 1) % n].front().id()) return false;
  return true;
}

template <class C>
bool BasicWire<C>::is_simple() const {
  std::unordered_set<VertexId> met;
  for (const Edge& e : edges_)
    if (!met.insert(e.front().id()).second) return false;
  // An open wire has one vertex that is nobody's front, the back of its last edge. In a closed
  // wire that vertex is the first front, already in the set, so testing it there would refuse
  // every closed wire.
  if (!edges_.empty() && !is_closed()) {
    if (met.count(edges_.back().back().id()) != 0) return false;
  }
  return true;
}

template <class C>
BasicWire<C> BasicWire<C>::inverse() const {
  std::vector<Edge> reversed;
  reversed.reserve(edges_.size());
  // Order and edges must both flip to keep neighbours meeting: a → b, b → c becomes c → b, b → a.
  for (auto e = edges_.rbegin(); e != edges_.rend(); ++e) reversed.push_back(e->inverse());
  return BasicWire(std::move(reversed));
}

// ---------------------------------------------------------------- Face

template <class C, class S>
base::Result<BasicFace<C, S>, TopologyError> BasicFace<C, S>::try_new(std::vector<Wire> boundaries,
                                                                     Shared<S> surface) {
  for (const Wire& w : boundaries) {
    // Emptiness goes first because is_closed() is also false for an empty wire and would hide this
    // error behind NotClosedWire.
    if (w.empty()) return base::Err(TopologyError::EmptyWire);
    if (!w.is_closed()) return base::Err(TopologyError::NotClosedWire);
    if (!w.is_simple()) return base::Err(TopologyError::NotSimpleWire);
  }
  // Wires are closed and simple by now, so their front vertices are all of
  // their vertices, each once.
  std::unordered_set<VertexId> met;
  // One set spans all wires.
  for (const Wire& w : boundaries)
    for (const Edge& e : w)
      if (!met.insert(e.front().id()).second) return base::Err(TopologyError::NotDisjointWires);
  return BasicFace(std::move(boundaries), std::move(surface));
}

// ---------------------------------------------------------------- Solid

template <class C, class S>
BasicSolid<C, S>::BasicSolid(std::vector<Shell> boundaries) {
  auto solid = try_new(std::move(boundaries));
  if (!solid) base::panic("Solid::new: " + std::string(to_string(solid.error())));
  *this = std::move(solid).value();
}

template <class C, class S>
base::Result<BasicSolid<C, S>, TopologyError> BasicSolid<C, S>::try_new(
    std::vector<Shell> boundaries) {
  // The first failing shell decides the error; an empty list passes.
  for (const Shell& shell : boundaries)
    if (std::optional<TopologyError> error = check_solid_shell(shell.faces))
      return base::Err(*error);
  return new_unchecked(std::move(boundaries));
}

}  // namespace vantorel::kernel::topology
