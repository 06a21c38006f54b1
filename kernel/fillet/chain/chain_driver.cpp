/*
 * Gathers selected edges into a chain and rounds that chain on a shell. fillet_chain first settles
 * everything that does not depend on the tangency tolerance: continuity, closure, the shared face,
 * the side faces and the radius law. It then hands one input to build_chain_fillet, at most twice,
 * with a copy of the face list taken beforehand to undo a failed attempt. A chain of one edge
 * leaves this path early, since a shared face is found from two consecutive edges.
 */
#include "kernel/fillet/chain/chain_driver.hpp"

#include <cmath>

#include "base/checked.hpp"
#include "kernel/fillet/chain/chain_fillet.hpp"
#include "kernel/fillet/chain/chain_lookups.hpp"
#include "kernel/fillet/chain/chain_parameters.hpp"
#include "kernel/fillet/geometry/tolerances.hpp"
#include "kernel/fillet/selection/selection_queries.hpp"
#include "kernel/fillet/shell/fillet_edge.hpp"
#include "kernel/fillet/shell/shell_lookups.hpp"
#include "kernel/fillet/shell/wire_scans.hpp"
#include "kernel/fillet/surfaces/radius_laws.hpp"
#include "kernel/fillet/surgery/single_edge_fillet.hpp"

namespace vantorel::kernel::fillet {

namespace {

using Outcome = base::Result<void, FilletError>;

// Compares vertex ids, not positions. An empty chain counts as closed, and so does a single edge
// that ends at its own start vertex.
bool is_closed(const Chain& chain) {
  return chain.empty() || chain.back().back().id() == chain.front().front().id();
}

// The first face with a wire in which chain edge 0 is directly followed by
// chain edge 1, the wire walked cyclically as its face walks it.
std::optional<std::size_t> shared_face_of(std::span<const Face> faces, const Chain& chain) {
  // Reads chain[0] and chain[1], so the chain must hold at least two edges.
  for (std::size_t f = 0; f < faces.size(); ++f)
    for (const Wire& wire : faces[f].boundaries()) {
      CyclicWireWalk walk(wire, faces[f].orientation());
      std::optional<Edge> previous = walk.next();
      // One edge is taken before the loop and wire.size() more inside it, so the pair across the
      // wire's start is tested too: 4 edges give 0-1, 1-2, 2-3 and 3-0. An empty wire yields no
      // first edge and is skipped.
      for (std::size_t k = 0; previous && k < wire.size(); ++k) {
        std::optional<Edge> next = walk.next();
        if (previous->id() == chain[0].id() && next->id() == chain[1].id()) return f;
        previous = std::move(next);
      }
    }
  return std::nullopt;
}

base::Result<RadiusFunction, FilletError> chain_radius_law(const RadiusSpec& radius,
                                                           const Chain& chain) {
  if (const auto* c = std::get_if<RadiusSpec::Constant>(&radius.kind)) return constant_radius(c->radius);
  if (const auto* v = std::get_if<RadiusSpec::Variable>(&radius.kind)) return forward_radius_law(v->law);
  const auto& radii = std::get<RadiusSpec::PerEdge>(radius.kind).radii;
  if (radii.size() != chain.size())
    return base::Err(FilletError(FilletError::RadiusCountMismatch{radii.size(), chain.size()}));
  const std::optional<ChainParameters> parameters = chain_parameters(chain);
  // Without chain parameters the law is built from an empty list of ends; that is not treated as
  // an error here.
  return per_edge_radius(parameters ? chain_parameter_ends(*parameters) : std::vector<double>{}, radii);
}

// A junction nearly but not fully smooth: worth a second attempt with the
// looser tolerance.
bool worth_retrying(const Chain& chain, bool closed) {
  const std::size_t n = chain.size();
  // A closed chain starts at 0 to include the junction from its last edge to its first: for n = 3
  // the pairs are 2-0, 0-1 and 1-2, while an open chain has only the last two.
  for (std::size_t k = closed ? 0 : 1; k < n; ++k) {
    const Edge& a = chain[(k + n - 1) % n];
    const Edge& b = chain[k];
    const double c = edge_junction_tangent_cosine(a.curve_handle(), a.orientation(),
                                                  b.curve_handle(), b.orientation());
    // Only cosines between the two tolerances count, since only there can the looser one change
    // the verdict on a junction. A NaN cosine fails both comparisons and asks for no retry.
    if (c > kLooseTangency && c <= kStrictTangency) return true;
  }
  return false;
}

// The one edge of a chain of one, filleted alone on the first face that
// holds it.
Outcome fillet_lone_edge(Shell& shell, const Edge& edge, const FilletParams& params) {
  const EdgeFaceMap map = edge_face_map(shell.faces);
  const auto it = map.find(edge.id());
  if (it == map.end()) return base::Err(FilletError(FilletError::EdgeNotFound{}));
  return fillet_single_edge(shell, edge.id(), it->second.front(), params);
}

}  // namespace

std::optional<Chain> build_chain_wire(const Face& face, const std::unordered_set<EdgeId>& resolved,
                                      std::size_t count) {
  // The walk is a copy that next_selected_edge advances until it finds no further selected edge.
  // With a count of 0, the first wire without selected edges gives an empty chain, not nullopt.
  for (WireWalk walk : face.boundary_iters()) {
    Chain chain;
    while (std::optional<Edge> e = next_selected_edge(resolved, walk)) chain.push_back(*e);
    if (chain.size() == count) return chain;
  }
  return std::nullopt;
}

Outcome fillet_chain(Shell& shell, const Chain& chain, const FilletParams& params) {
  for (std::size_t k = 0; k + 1 < chain.size(); ++k)
    if (chain[k].back().id() != chain[k + 1].front().id())
      return base::Err(FilletError(FilletError::WireNotContinuous{}));
  const bool closed = is_closed(chain);
  // Tested before the single-edge branch, so a lone closed edge is held to it as well. Laws of 1.0
  // at 0 and 1.001 at 1 are refused, because the radius would jump where the chain meets itself.
  if (const auto* v = std::get_if<RadiusSpec::Variable>(&params.radius.kind); v && closed) {
    // Written so that a NaN difference refuses too.
    if (!(std::abs(v->law(0.0) - v->law(1.0)) <= kClosedLawMismatch))
      return base::Err(FilletError(FilletError::VariableRadiusNotClosed{}));
  }
  if (chain.size() == 1) return fillet_lone_edge(shell, chain.front(), params);
  // An empty chain passes the checks above and ends here as SharedFaceNotFound.
  const std::optional<std::size_t> shared =
      chain.size() < 2 ? std::nullopt : shared_face_of(shell.faces, chain);
  if (!shared) return base::Err(FilletError(FilletError::SharedFaceNotFound{}));
  std::optional<std::vector<std::size_t>> sides = chain_side_faces(shell.faces, *shared, chain);
  if (!sides) return base::Err(FilletError(FilletError::AdjacentFacesNotFound{}));
  auto law = chain_radius_law(params.radius, chain);
  if (!law) return base::Err(law.error());
  const ChainFilletInput input{chain,   std::move(*sides), std::move(law).value(), params,
                               *shared, params.section_count};

  const bool retry = worth_retrying(chain, closed);
  const std::vector<Face> snapshot = shell.faces;
  const Outcome first = build_chain_fillet(shell.faces, input, closed, kStrictTangency);
  if (first) return first;
  // Whatever the attempt assembled is dropped: the fallback and the caller
  // must see the faces this call started from.
  shell.faces = snapshot;
  if (!retry) return first;
  const Outcome second = build_chain_fillet(shell.faces, input, closed, kLooseTangency);
  if (second) return second;
  shell.faces = snapshot;
  // When both attempts fail, the caller gets the error of the strict one.
  return first;
}

}  // namespace vantorel::kernel::fillet
