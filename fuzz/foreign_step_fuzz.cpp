// Fixed-seed mutations of the closed-face STEP files that other systems
// write (a cylinder with closed circle edges and a seam, spheres bounded by
// a vertex loop, a spherical cavity, a torus with two closed edges, a cone
// bounded by one closed circle edge and a seam to its apex, a cylinder and a
// sphere on offset surfaces, a torus as a rational B-spline surface closed
// both ways, a loft offset with arc joins onto a seamed spline side) through
// both import entries. Besides the harness's byte edits, every input is also
// tried cut short and with two of its references swapped, at places drawn
// from the input itself. Whatever the file says, each entry answers with one
// sentence, or with bodies that are exact solids (valid) or meshes; a shell
// kept as a mesh claims a volume only for a closed display mesh, and the
// direct entry keeps a solid as a mesh only when that mesh is closed.
#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "fuzz/harness.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/kernel.hpp"
#include "kernel/meshing/imported_body_mesh.hpp"

namespace {

using namespace vantorel::kernel;
using vantorel::fuzz::Bytes;

std::uint64_t fnv(std::span<const std::uint8_t> input) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t b : input) h = (h ^ b) * 1099511628211ull;
  return h;
}

// The input with the references at two drawn places exchanged.
Bytes swapped_references(std::span<const std::uint8_t> input, std::uint64_t draw) {
  std::vector<std::pair<std::size_t, std::size_t>> refs;  // (start, length) of "#123"
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] != '#') continue;
    std::size_t j = i + 1;
    while (j < input.size() && std::isdigit(input[j])) ++j;
    if (j > i + 1) refs.emplace_back(i, j - i);
    i = j - 1;
  }
  Bytes out(input.begin(), input.end());
  if (refs.size() < 2) return out;
  auto a = refs[draw % refs.size()], b = refs[(draw >> 20) % refs.size()];
  if (a.first > b.first) std::swap(a, b);
  if (a.first == b.first) return out;
  Bytes swapped(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(a.first));
  swapped.insert(swapped.end(), input.begin() + static_cast<std::ptrdiff_t>(b.first),
                 input.begin() + static_cast<std::ptrdiff_t>(b.first + b.second));
  swapped.insert(swapped.end(), input.begin() + static_cast<std::ptrdiff_t>(a.first + a.second),
                 input.begin() + static_cast<std::ptrdiff_t>(b.first));
  swapped.insert(swapped.end(), input.begin() + static_cast<std::ptrdiff_t>(a.first),
                 input.begin() + static_cast<std::ptrdiff_t>(a.first + a.second));
  swapped.insert(swapped.end(), input.begin() + static_cast<std::ptrdiff_t>(b.first + b.second),
                 input.end());
  return swapped;
}

void check(const api::Kernel& kernel, std::span<const std::uint8_t> input) {
  const api::KernelOperations& ops = *kernel.operations();
  auto model = kernel.import_model_file(input, 0.05);
  if (!model) {
    if (model.error().message.empty()) vantorel::fuzz::fail("a model import error without a sentence", input);
  } else {
    if (model->bodies.empty()) vantorel::fuzz::fail("a model import without a display body", input);
    std::set<std::string> meshes;  // names of the shells kept as meshes
    if (model->part)
      for (const api::ImportedShape& shape : model->part->shapes) {
        if (shape.exact == ops.mesh_only_reason(shape.shape).has_value())
          vantorel::fuzz::fail("a part shape whose exact flag disagrees with its handle", input);
        if (!shape.exact) meshes.insert(shape.name);
      }
    for (const api::ImportedDisplayBody& body : model->bodies)
      if (body.volume && meshes.contains(body.name) && !meshing::closed_mesh_test(body.mesh))
        vantorel::fuzz::fail("a volume claimed for a fallback mesh that is not closed", input);
  }
  auto direct = ops.direct_edit()->import_step(input);
  if (!direct) {
    if (direct.error().message.empty()) vantorel::fuzz::fail("a direct import error without a sentence", input);
    return;
  }
  if (direct->bodies.empty()) vantorel::fuzz::fail("a direct import without a body", input);
  const bool surfaces = std::any_of(direct->issues.begin(), direct->issues.end(),
                                    [](const api::ImportIssue& i) { return i.code == "surface_body"; });
  for (const api::ImportedBody& body : direct->bodies) {
    if (ops.mesh_only_reason(body.shape)) {
      auto mesh = ops.tessellation(body.shape, 0.05);
      if (!surfaces && mesh && !meshing::closed_mesh_test(*mesh))
        vantorel::fuzz::fail("a direct import kept a solid as a mesh that is not closed", input);
      continue;
    }
    auto validity = ops.validity_check(body.shape);
    if (validity && !validity->valid)
      vantorel::fuzz::fail("an imported exact solid that the validity check refuses", input);
  }
}

void one(std::span<const std::uint8_t> input) {
  static const auto kernel = adapter::make_kernel();
  const std::uint64_t draw = fnv(input);
  check(*kernel, input);
  check(*kernel, std::span(input.data(), input.size() - draw % (input.size() + 1) / 2));
  const Bytes swapped = swapped_references(input, draw);
  check(*kernel, swapped);
}

}  // namespace

VANTOREL_FUZZ_MAIN(foreign_step) { return vantorel::fuzz::run(argc, argv, "foreign_step", one); }
