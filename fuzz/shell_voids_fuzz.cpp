// Solids with cavities, generated from the input's bytes or read from
// mutated STEP text, taken through the import's kernel steps one by one:
// the shells an import converts, the conversion at a length-unit scale, the
// kernel shell of each converted shell, its healing split, and the
// conversion and resolution of its voids against the outer faces. The boxes are POLY_LOOP cubes whose corners may
// move off the grid or become hostile numbers; voids may lie inside, cross
// or miss the outer box, face the wrong way, or be dangling references.
//
// Checks: the thread's conversion scale is back at 1 after every step; a
// scale that is not a positive finite number refuses its shell; a kernel
// shell keeps its tables and indices in range and has a positive finite
// size, or refuses with "edge <i>: …" / "face <i>: …" for an i of its list;
// a resolved solid holds its outer shell and exactly the voids it did not
// release, the released positions ascending and in range.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/import/cavities.hpp"
#include "kernel/adapter/import/checked_solids.hpp"
#include "kernel/adapter/import/step_shell_conversion.hpp"
#include "kernel/adapter/import/work_items.hpp"
#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/load/step_load.hpp"

namespace {

namespace adapter = vantorel::kernel::adapter;
namespace convert = vantorel::kernel::io::convert;
using vantorel::fuzz::fail;
using vantorel::fuzz::Input;

constexpr int kBoxes = 4;  // box 0 is the outer shell, 1–3 its voids

std::string number(double v) {
  if (std::isnan(v)) return "0.";  // STEP has no NaN literal; hostile values come from scales
  if (std::isinf(v)) return v > 0 ? "1.E300" : "-1.E300";
  char text[40];
  std::snprintf(text, sizeof text, "%.17G", v);
  std::string s = text;
  if (s.find_first_of(".E") == std::string::npos) s += ".";
  if (s.find('E') != std::string::npos && s.find('.') == std::string::npos)
    s.insert(s.find('E'), ".");
  return s;
}

std::string ref(Input& in, int id) {
  if (in.byte() > 249) return "#" + std::to_string(id + 7 + in.below(5));  // dangling or wrong kind
  return "#" + std::to_string(id);
}

// Box k uses ids 100·(k+1) + 1 … 60. The outer box spans [0, 10]³; voids
// mostly sit inside it, some reach out of it or lie outside.
std::string box(Input& in, int k) {
  const int b = 100 * (k + 1);
  const double lo = k == 0 ? 0.0 : 1.0 + 2.0 * in.below(5) - (in.byte() > 225 ? 4.0 : 0.0);
  const double side = k == 0 ? 10.0 : 1.0 + in.below(3);
  std::string out;
  const auto add = [&](int id, const std::string& record) {
    out += "#" + std::to_string(b + id) + "=" + record + ";";
  };
  static constexpr int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                        {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (int p = 0; p < 8; ++p) {
    std::string xyz;
    for (int c = 0; c < 3; ++c) {
      double v = lo + side * kCorner[p][c];
      if (in.byte() > 247) v = in.coordinate();
      xyz += (c ? "," : "") + number(v);
    }
    add(p + 1, "CARTESIAN_POINT('',(" + xyz + "))");
  }
  static constexpr int kLoop[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5},
                                      {2, 3, 7, 6}, {3, 4, 8, 7}, {4, 1, 5, 8}};
  for (int f = 0; f < 6; ++f) {
    std::string loop;
    for (int i = 0; i < 4; ++i) loop += (i ? "," : "") + ref(in, b + kLoop[f][i]);
    add(11 + f, "POLY_LOOP('',(" + loop + "))");
    add(21 + f, "FACE_BOUND(''," + ref(in, b + 11 + f) + (in.byte() > 245 ? ",.F.)" : ",.T.)"));
    add(31 + f, "FACE(''," + std::string("(") + ref(in, b + 21 + f) + "))");
  }
  std::string faces;
  for (int f = 0; f < 6; ++f) {
    const std::uint8_t choice = in.byte();
    if (choice >= 240 && choice < 248) continue;  // a face left out: an open shell
    faces += (faces.empty() ? "" : ",") + ref(in, b + 31 + f);
    if (choice > 252) faces += "," + ref(in, b + 31 + f);  // used twice
  }
  add(40, "CLOSED_SHELL('',(" + faces + "))");
  add(50, "ORIENTED_CLOSED_SHELL('',*," + ref(in, b + 40) + (in.byte() > 215 ? ",.T.)" : ",.F.)"));
  return out;
}

std::string generated_model(Input& in) {
  std::string body;
  for (int k = 0; k < kBoxes; ++k) body += box(in, k);
  std::string voids;
  for (int k = 1, n = 1 + static_cast<int>(in.below(kBoxes - 1)); k <= n; ++k)
    voids += (k > 1 ? "," : "") + ref(in, 100 * (k + 1) + 50);
  body += "#900=BREP_WITH_VOIDS(''," + ref(in, 140) + ",(" + voids + "));";
  return "ISO-10303-21;HEADER;ENDSEC;DATA;" + body + "ENDSEC;END-ISO-10303-21;";
}

double scale_from(Input& in) {
  const std::uint8_t k = in.byte();
  if (k < 180) return 1.0;
  if (k < 220) return 25.4;
  return Input::hostile(k);
}

void expect_scale_restored(std::span<const std::uint8_t> input) {
  if (convert::length_scale() != 1.0 || convert::plane_angle_factor())
    fail("the conversion scale was not put back", input);
}

bool is_numbered_refusal(std::string_view message, std::string_view word, std::size_t count) {
  if (!message.starts_with(word)) return false;
  message.remove_prefix(word.size());
  std::size_t i = 0, n = 0;
  while (i < message.size() && message[i] >= '0' && message[i] <= '9')
    n = n * 10 + static_cast<std::size_t>(message[i++] - '0');
  return i > 0 && n < count && message.substr(i).starts_with(": ");
}

void check_resolved(const adapter::ResolvedSolid& resolved, std::size_t voids,
                    std::span<const std::uint8_t> input) {
  for (std::size_t k = 0; k < resolved.released.size(); ++k) {
    if (resolved.released[k] >= voids) fail("a released void out of range", input);
    if (k > 0 && resolved.released[k] <= resolved.released[k - 1])
      fail("released voids out of order", input);
  }
  auto solid = adapter::solid_from_shape(resolved.body);
  if (!solid) fail("a resolved body that is no exact solid", input);
  if ((*solid)->boundaries().size() != 1 + voids - resolved.released.size())
    fail("kept and released voids do not add up", input);
}

void one(std::span<const std::uint8_t> input) {
  Input in(input);
  // Inputs that are STEP text (the curved solid of the corpus and its
  // mutations) are read as they are; other bytes describe boxes.
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  const bool is_text = text.starts_with("ISO-10303-21");
  auto model = vantorel::kernel::io::load::load_step_model(
      is_text ? std::string(text) : generated_model(in), nullptr);
  if (!model) {
    if (!is_text) fail("a generated model did not load", input);
    return;
  }

  std::size_t budget = 2;
  for (const adapter::ShellRoot& root : adapter::find_shell_roots(*model)) {
    if (budget-- == 0) break;
    const double scale = scale_from(in);
    auto converted = adapter::guarded_convert_shell(*model, *root.shell, scale);
    expect_scale_restored(input);
    if (!converted) continue;
    const bool usable_scale = std::isfinite(scale) && scale > 0.0;
    if (!*converted) {
      if (converted->error().empty()) fail("a conversion refused without a sentence", input);
      continue;
    }
    if (!usable_scale) fail("a shell converted at an unusable scale", input);

    const auto& step_shell = (*converted)->shell;
    std::optional<vantorel::kernel::adapter::KernelResult<adapter::KernelShellFromStep>> kernel;
    try {
      kernel = adapter::kernel_shell_from_step(step_shell);
    } catch (...) {
      continue;  // a stop: the pipeline's guard reports the shell as crashed
    }
    if (!*kernel) {
      const std::string& message = kernel->error().message;
      if (!is_numbered_refusal(message, "edge ", step_shell.edges.size()) &&
          !is_numbered_refusal(message, "face ", step_shell.faces.size()))
        fail("a kernel-shell refusal that names no edge or face: " + message, input);
      continue;
    }
    const auto& shell = (*kernel)->shell;
    if (shell.edges.size() != step_shell.edges.size() || shell.faces.size() != step_shell.faces.size())
      fail("the kernel shell lost edges or faces", input);
    for (const auto& edge : shell.edges)
      if (edge.vertices.first >= shell.vertices.size() || edge.vertices.second >= shell.vertices.size())
        fail("an edge names a vertex outside the table", input);
    const double size = (*kernel)->size;
    if (!(std::isfinite(size) && size > 0.0)) fail("a size that is not positive and finite", input);

    auto split = adapter::guarded_robust_split(shell, size);
    if (!split || !*split || root.voids.empty()) continue;
    auto resolved =
        adapter::guarded_resolve_voids(*model, root.voids, scale, std::nullopt, (*split)->faces, size);
    expect_scale_restored(input);
    if (!resolved) continue;
    if (!*resolved) {
      if (resolved->error().message.empty()) fail("voids refused without a sentence", input);
      continue;
    }
    check_resolved(**resolved, root.voids.size(), input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(shell_voids) { return vantorel::fuzz::run(argc, argv, "shell_voids", one); }
