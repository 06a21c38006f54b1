#pragma once
// The wall-thickness probe: a ray from a surface point into the material
// (against the outward normal) to where it leaves again, made robust on
// request by a cone of four side rays at 25° and the diameter of the largest
// empty ball around the middle of the central chord.
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/check/model/check_model.hpp"

namespace vantorel::core::check {

struct WallHit {
  double distance = 0.0;
  std::uint64_t face = 0;
  bool parallel = false;
  double thickness = 0.0;
};

struct WallSample {
  std::uint64_t face = 0;
  Point3 origin;
  double distance = 0.0;
  std::uint64_t opposite_face = 0;
  double area = 0.0;  // 0 for vertex samples
  double thickness = 0.0;
  bool parallel = false;
  bool operator==(const WallSample&) const = default;
};

inline constexpr std::uint64_t kNoTriangle = std::numeric_limits<std::uint64_t>::max();

std::optional<WallHit> cast_wall_ray(const CheckModel& model, const Point3& origin, const Vector3& normal,
                                     bool robust);

struct VertexSampling {
  const std::vector<std::uint64_t>* first_triangle = nullptr;  // kNoTriangle for unused points
  const CheckModel* model = nullptr;
  double nudge = 0.0;
  bool robust = true;
};

// One optional sample per index of [start, end), in index order.
std::vector<std::optional<WallSample>> sample_walls_at_vertices(const VertexSampling& ctx, std::size_t start,
                                                                std::size_t end);
std::vector<std::optional<WallSample>> sample_walls_at_triangles(const CheckModel& model, bool robust,
                                                                 std::size_t start, std::size_t end);

// Largest area first (total order), equal areas by ascending index.
void sort_triangles_by_area(const CheckModel& model, std::vector<std::uint32_t>& triangles);

}  // namespace vantorel::core::check
