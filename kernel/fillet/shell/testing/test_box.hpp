#pragma once
// A box [0, a] × [0, b] × [0, c] in the fillet engine's shell form (tests
// only). Corner i has x = a when bit 0 is set, y = b for bit 1, z = c for
// bit 2. Each of the 12 edges is a straight rational line from its lower to
// its higher corner; each face is a flat patch over [0, 1]² whose normal
// S_u × S_v points out of the box, oriented, one wire walking
// origin → origin + U → origin + U + V → origin + V. Face order:
// bottom, top, front (y = 0), back, left (x = 0), right.
#include <array>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "kernel/fillet/geometry/testing/test_fixtures.hpp"
#include "kernel/fillet/shell/fillet_shell.hpp"

namespace vantorel::kernel::fillet::testing {

// The straight edge from p to q along a new rational line.
inline Edge line_edge(const Vertex& p, const Vertex& q) {
  return Edge(p, q, rational_line(p.point(), q.point()));
}

struct TestBox {
  enum FaceIndex : std::size_t { kBottom, kTop, kFront, kBack, kLeft, kRight };

  std::array<Vertex, 8> corners;
  std::map<std::pair<int, int>, Edge> edges;  // by (lower corner, higher corner)
  std::vector<Face> faces;

  TestBox(double a, double b, double c)
      : corners{Vertex({0, 0, 0}), Vertex({a, 0, 0}), Vertex({0, b, 0}), Vertex({a, b, 0}),
                Vertex({0, 0, c}), Vertex({a, 0, c}), Vertex({0, b, c}), Vertex({a, b, c})} {
    for (int i = 0; i < 8; ++i)
      for (const int bit : {1, 2, 4})
        if ((i & bit) == 0)
          edges.emplace(std::pair(i, i | bit),
                        Edge(corners[i], corners[i | bit],
                             rational_line(corners[i].point(), corners[i | bit].point())));
    // Corners of each face: origin, +U, +U+V, +V.
    const int loops[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& loop : loops) {
      Wire wire;
      for (int k = 0; k < 4; ++k) wire.push_back(edge(loop[k], loop[(k + 1) % 4]));
      const Point3 o = corners[loop[0]].point();
      faces.push_back(
          Face::new_unchecked({wire}, SharedSurface(plane_patch(o, corners[loop[1]].point() - o,
                                                                corners[loop[3]].point() - o))));
    }
  }

  // The edge from corner p to corner q as walked that way.
  Edge edge(int p, int q) const {
    const Edge& stored = edges.at(std::pair(std::min(p, q), std::max(p, q)));
    return p < q ? stored : stored.inverse();
  }
};

}  // namespace vantorel::kernel::fillet::testing
