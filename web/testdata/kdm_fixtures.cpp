// Writes the KDM buffers the page's reader is tested against, produced by the
// kernel's own encoder, so that the reader and the encoder meet on real
// bytes. Each buffer goes with a JSON text listing the arrays that went in;
// the page's test compares what it decodes with them.
//
//   web_kdm_fixtures --write <dir>   (re)writes <name>.kdm and <name>.json
//   web_kdm_fixtures --check <dir>   exits 1 when a committed file differs
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/api/kdm_buffer.hpp"

namespace {

using vantorel::kernel::api::DisplayMesh;

struct Fixture {
  std::string name;
  DisplayMesh mesh;
};

// A tetrahedron with outward faces (volume 1/6 of a unit corner), one face
// per triangle, six straight edges and one closed three-point loop.
DisplayMesh tetrahedron(bool faces_in_index_order) {
  DisplayMesh m;
  m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  m.normals = {-0.57735f, -0.57735f, -0.57735f, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  m.indices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
  if (faces_in_index_order) {
    m.face_ranges = {{0, 3}, {3, 3}, {6, 3}, {9, 3}};
    m.face_ids = {10, 11, 12, 13};
  } else {
    m.face_ranges = {{9, 3}, {0, 3}, {6, 3}, {3, 3}};
    m.face_ids = {13, 10, 12, 11};
  }
  m.edge_points = {0, 0, 0, 1, 0, 0,  0, 0, 0, 0, 1, 0,  0, 0, 0, 0, 0, 1,
                   1, 0, 0, 0, 1, 0,  1, 0, 0, 0, 0, 1,  0, 1, 0, 0, 0, 1,
                   0.5f, 0.5f, 0, 0.25f, 0.5f, 0, 0.5f, 0.25f, 0, 0.5f, 0.5f, 0};
  m.edge_ranges = {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 4}};
  m.edge_ids = {1, 2, 3, 4, 5, 6, 7};
  return m;
}

// Two closed circular edges whose seam points coincide, around one quad.
DisplayMesh seams() {
  DisplayMesh m;
  m.positions = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  m.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  m.indices = {0, 1, 2, 0, 2, 3};
  m.face_ranges = {{0, 6}};
  m.face_ids = {4};
  m.edge_points = {1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0, 1, 0, 0,
                   1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 1, 1, 0, 0};
  m.edge_ranges = {{0, 5}, {5, 4}};
  m.edge_ids = {9, 3};
  return m;
}

std::vector<Fixture> fixtures() {
  return {{"empty", DisplayMesh{}},
          {"tetrahedron", tetrahedron(true)},
          {"tetrahedron_unsorted", tetrahedron(false)},
          {"seams", seams()}};
}

template <typename T>
void write_array(std::ostringstream& out, const char* key, const std::vector<T>& values) {
  out << "  \"" << key << "\": [";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out << ", ";
    if constexpr (std::is_floating_point_v<T>) {
      char text[32];
      std::snprintf(text, sizeof text, "%.9g", static_cast<double>(values[i]));
      out << text;
    } else {
      out << values[i];
    }
  }
  out << "]";
}

std::vector<std::uint32_t> flatten(const std::vector<std::array<std::uint32_t, 2>>& pairs) {
  std::vector<std::uint32_t> flat;
  for (const auto& p : pairs) flat.insert(flat.end(), p.begin(), p.end());
  return flat;
}

std::string describe(const DisplayMesh& m) {
  std::ostringstream out;
  out << "{\n";
  write_array(out, "positions", m.positions);
  out << ",\n";
  write_array(out, "normals", m.normals);
  out << ",\n";
  write_array(out, "indices", m.indices);
  out << ",\n";
  write_array(out, "faceRanges", flatten(m.face_ranges));
  out << ",\n";
  write_array(out, "faceIds", m.face_ids);
  out << ",\n";
  write_array(out, "edgePoints", m.edge_points);
  out << ",\n";
  write_array(out, "edgeRanges", flatten(m.edge_ranges));
  out << ",\n";
  write_array(out, "edgeIds", m.edge_ids);
  out << "\n}\n";
  return out.str();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "--write" && std::string(argv[1]) != "--check")) {
    std::fprintf(stderr, "usage: web_kdm_fixtures --write|--check <dir>\n");
    return 2;
  }
  const bool write = std::string(argv[1]) == "--write";
  const std::string dir = argv[2];
  int stale = 0;
  for (const auto& f : fixtures()) {
    auto encoded = vantorel::kernel::api::encode_kdm_buffer(f.mesh);
    if (!encoded) {
      std::fprintf(stderr, "%s: the encoder refused the mesh: %s\n", f.name.c_str(),
                   encoded.error().c_str());
      return 1;
    }
    const std::string bytes(encoded->begin(), encoded->end());
    const std::string files[2][2] = {{dir + "/" + f.name + ".kdm", bytes},
                                     {dir + "/" + f.name + ".json", describe(f.mesh)}};
    for (const auto& [path, contents] : files) {
      if (write) {
        std::ofstream(path, std::ios::binary) << contents;
      } else if (read_file(path) != contents) {
        std::fprintf(stderr, "%s differs from the encoder's output; rerun with --write\n",
                     path.c_str());
        ++stale;
      }
    }
  }
  return stale == 0 ? 0 : 1;
}
