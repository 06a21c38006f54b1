// Speed of the exchange formats: the DXF reader on a 50 MB ASCII file and
// its binary twin (rate in bytes of file per second, peak resident memory
// in MB), nested INSERT arrays up to the step limit, the DXF-to-sketch
// conversion welding 200000 lines, OBJ and 3MF of a million-triangle STL,
// and the PDF, SVG and DXF of an A3 sheet of four views with 100000 edges
// (rate in bytes written per second).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/exchange/drawing/drawing_export.hpp"
#include "core/exchange/drawing/export_text.hpp"
#include "core/exchange/dxf/dxf_drawing.hpp"
#include "core/exchange/dxf/dxf_to_sketch.hpp"
#include "core/exchange/mesh/mesh_export.hpp"

namespace {

namespace exchange = vantorel::core::exchange;
namespace drawing = vantorel::core::drawing;

// The span points into the string's own storage and copies nothing, so the string must outlive
// each use of it. The callers pass function-level statics or a local that lives through the timed
// loop.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// On Linux ru_maxrss is in kilobytes, hence the division by 1024. It is the high-water mark of the
// whole process and never falls, so a benchmark's figure also holds the inputs built before it and
// the peaks of benchmarks that ran earlier.
double peak_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void group(std::string& out, int code, const std::string& value) { exchange::write_dxf_group(out, code, value); }

// Lines of a grid, written until the file holds `bytes`; the joints of
// neighbouring lines lie 0.0004 apart so that welding has work.
std::string ascii_lines(std::size_t bytes, std::size_t max_lines) {
  std::string out;
  // Both callers pass SIZE_MAX, for which the unsigned sum wraps to 4095. The reserve is then
  // small and the string grows as it is filled.
  out.reserve(bytes + 4096);
  for (const auto& [c, v] : std::vector<std::pair<int, std::string>>{
           {0, "SECTION"}, {2, "HEADER"}, {9, "$INSUNITS"}, {70, "4"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}}) {
    group(out, c, v);
  }
  // Whichever limit is met first ends the loop. The size is tested before a line is written, so
  // the text can pass `bytes` by one LINE record and the trailer.
  for (std::size_t i = 0; out.size() < bytes && i < max_lines; ++i) {
    const double x = static_cast<double>(i % 1000), y = static_cast<double>(i / 1000);
    group(out, 0, "LINE");
    group(out, 8, "Layer " + std::to_string(i % 7));
    group(out, 10, exchange::format_export_number(x));
    group(out, 20, exchange::format_export_number(y));
    group(out, 30, "0");
    group(out, 11, exchange::format_export_number(x + 0.9996));
    group(out, 21, exchange::format_export_number(y));
    group(out, 31, "0");
  }
  // big_ascii() cuts exactly these two closing groups off again, so a change here must be made
  // there too.
  group(out, 0, "ENDSEC");
  group(out, 0, "EOF");
  return out;
}

// The same pairs in binary DXF.
std::string binary_twin(const std::string& ascii) {
  // The length is given because the signature ends in a NUL byte, which a plain C string
  // constructor would drop: 18 letters and blanks plus 4 control bytes make 22.
  std::string out("AutoCAD Binary DXF\r\n\x1a\0", 22);
  std::size_t at = 0;
  // Takes the text up to the next newline and moves `at` past it. The last line must end in a
  // newline too: without one, nl is npos, nl + 1 wraps to 0 and the walk starts over from the top.
  const auto line = [&] {
    const std::size_t nl = ascii.find('\n', at);
    std::string l = ascii.substr(at, nl - at);
    at = nl + 1;
    return l;
  };
  while (at < ascii.size()) {
    // Code and value are read in two statements because each call moves `at`; their order is the
    // order in the file. stoi skips the blanks that pad the code.
    const int code = std::stoi(line());
    const std::string value = line();
    const auto c = static_cast<std::uint16_t>(code);
    // Codes and numbers are copied in the host's byte order, which matches binary DXF on a
    // little-endian machine.
    out.append(reinterpret_cast<const char*>(&c), 2);
    // The code alone decides how the value is stored: 10 to 59 as an 8-byte double, 60 to 79 as a
    // 2-byte integer, the others as text closed by a NUL. The pair 70, "4" becomes the four bytes
    // 46 00 04 00 in hex, while 0, "LINE" takes 2 + 4 + 1 = 7 bytes.
    if ((code >= 10 && code <= 59)) {
      const double d = std::stod(value);
      out.append(reinterpret_cast<const char*>(&d), 8);
    } else if (code >= 60 && code <= 79) {
      const auto v = static_cast<std::int16_t>(std::stoi(value));
      out.append(reinterpret_cast<const char*>(&v), 2);
    } else {
      out += value;
      out.push_back('\0');
    }
  }
  return out;
}

// The rate counts input bytes, file size times passes, so the ASCII and binary figures each refer
// to their own file's length. A file that can't be read ends the benchmark with the reader's
// message. The entity count is that of the last pass.
void read_bench(benchmark::State& state, const std::string& file) {
  std::size_t entities = 0;
  for (auto _ : state) {
    auto d = exchange::read_dxf(bytes_of(file));
    if (!d) {
      state.SkipWithError(d.error().c_str());
      return;
    }
    entities = d.value().entities.size();
    benchmark::DoNotOptimize(d.value().entities.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(file.size() * state.iterations()));
  state.counters["entities"] = static_cast<double>(entities);
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
  state.counters["peak_MB"] = peak_mb();
}

// 190000 lines and, to reach 50 MB, hatches (read as pairs, then counted
// as skipped) of 200 boundary points each.
const std::string& big_ascii() {
  // Built once, on the first call, and shared by the ASCII benchmark and the binary twin. The
  // callers fetch it before their timed loops, so the building isn't measured.
  static const std::string file = [] {
    std::string f = ascii_lines(SIZE_MAX, 190'000);
    // Reopens the ENTITIES section by dropping the trailer, so that the hatches land inside it.
    // The length is right as long as write_dxf_group pads the code to three columns, as in this
    // literal.
    f.resize(f.size() - std::string("  0\nENDSEC\n  0\nEOF\n").size());
    // The loop stops once 50,000,000 bytes are reached, so the spare 100,000 have to hold the last
    // hatch and the new trailer without another reallocation.
    f.reserve(50'100'000);
    for (std::size_t i = 0; f.size() < 50'000'000; ++i) {
      group(f, 0, "HATCH");
      group(f, 8, "Fill");
      for (int k = 0; k < 200; ++k) {
        group(f, 10, exchange::format_export_number(static_cast<double>(k) * 0.25));
        group(f, 20, exchange::format_export_number(static_cast<double>(i % 977)));
      }
    }
    group(f, 0, "ENDSEC");
    group(f, 0, "EOF");
    return f;
  }();
  return file;
}

void BM_ReadDxfAscii(benchmark::State& state) { read_bench(state, big_ascii()); }
BENCHMARK(BM_ReadDxfAscii)->Unit(benchmark::kMillisecond);

void BM_ReadDxfBinary(benchmark::State& state) {
  static const std::string file = binary_twin(big_ascii());
  read_bench(state, file);
}
BENCHMARK(BM_ReadDxfBinary)->Unit(benchmark::kMillisecond);

// Three nested 100 × 100 arrays of an empty block: stops at the step limit.
void BM_ReadDxfNestedArraysToTheStepLimit(benchmark::State& state) {
  // Block A holds a 100 × 100 array of E, and B a 100 × 100 array of A. The single INSERT of B
  // thus asks for 10,000 × 10,000 = 100,000,000 copies of E from a text of a few hundred bytes.
  std::string f;
  for (const auto& [c, v] : std::vector<std::pair<int, std::string>>{
           {0, "SECTION"}, {2, "BLOCKS"},
           {0, "BLOCK"}, {2, "E"}, {0, "POINT"}, {0, "ENDBLK"},
           {0, "BLOCK"}, {2, "A"}, {0, "INSERT"}, {2, "E"}, {70, "100"}, {71, "100"}, {0, "ENDBLK"},
           {0, "BLOCK"}, {2, "B"}, {0, "INSERT"}, {2, "A"}, {70, "100"}, {71, "100"}, {0, "ENDBLK"},
           {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}, {0, "INSERT"}, {2, "B"}, {0, "ENDSEC"}, {0, "EOF"}}) {
    group(f, c, v);
  }
  for (auto _ : state) {
    auto d = exchange::read_dxf(bytes_of(f));
    // The result isn't checked: a refusal is as good an outcome as a drawing here, since the time
    // spent until the reader stops is what counts.
    benchmark::DoNotOptimize(d.has_value());
  }
}
BENCHMARK(BM_ReadDxfNestedArraysToTheStepLimit)->Unit(benchmark::kMillisecond);

void BM_DxfToSketchWelding200kLines(benchmark::State& state) {
  static const std::string file = ascii_lines(SIZE_MAX, 200'000);
  exchange::DxfImportOptions options;
  // The tolerance must lie above the 0.0004 gap at the joints and well below the line length of
  // 0.9996 and the row distance of 1; otherwise nothing would weld, or lines would collapse.
  options.tolerance = 0.001;
  std::uint64_t merged = 0;
  for (auto _ : state) {
    auto c = exchange::dxf_to_sketch(bytes_of(file), options);
    if (!c) {
      state.SkipWithError(c.error().c_str());
      return;
    }
    merged = c.value().merged_points;
  }
  state.counters["merged"] = static_cast<double>(merged);
  state.counters["peak_MB"] = peak_mb();
}
BENCHMARK(BM_DxfToSketchWelding200kLines)->Unit(benchmark::kMillisecond);

// A binary STL of a wavy 708 × 708 quad grid (about a million triangles).
std::vector<std::uint8_t> grid_stl(std::uint32_t n) {
  // A binary STL is an 80-byte header, a 4-byte triangle count and 50 bytes per triangle. For n =
  // 708 the count is 2 · 708² = 1,002,528 and the whole 50,126,484 bytes. The count fits 32 bits
  // up to n = 46340.
  std::vector<std::uint8_t> out(80, ' ');
  const std::uint32_t count = 2 * n * n;
  const auto put = [&](const void* p, std::size_t k) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + k);
  };
  put(&count, 4);
  // The height depends on the node's integer indices alone, so neighbouring quads write the same
  // coordinates for a corner they share.
  const auto z = [](std::uint32_t i, std::uint32_t j) {
    return std::sin(0.1f * static_cast<float>(i)) * std::cos(0.13f * static_cast<float>(j));
  };
  for (std::uint32_t i = 0; i < n; ++i) {
    for (std::uint32_t j = 0; j < n; ++j) {
      const float p[4][3] = {{float(i), float(j), z(i, j)}, {float(i + 1), float(j), z(i + 1, j)},
                             {float(i), float(j + 1), z(i, j + 1)}, {float(i + 1), float(j + 1), z(i + 1, j + 1)}};
      // Both triangles run counter-clockwise seen from +z and pass the shared diagonal 1–2 in
      // opposite directions, which keeps the mesh consistently oriented.
      static constexpr int kTriangles[2][3] = {{0, 1, 2}, {2, 1, 3}};
      for (const auto& t : kTriangles) {
        // A constant upward normal, not the true one of the tilted triangle.
        const float normal[3] = {0, 0, 1};
        put(normal, 12);
        for (int k = 0; k < 3; ++k) put(p[t[k]], 12);
        const std::uint16_t attr = 0;
        put(&attr, 2);
      }
    }
  }
  return out;
}

// The static grid is shared by both formats and built before the first timed loop. The rate counts
// bytes written, summed over the passes, and not the size of the STL.
void mesh_bench(benchmark::State& state, exchange::MeshExportFormat format) {
  static const std::vector<std::uint8_t> stl = grid_stl(708);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = exchange::export_mesh(format, stl, "grid");
    if (!out) {
      state.SkipWithError(out.error().c_str());
      return;
    }
    bytes += out.value().size();
    benchmark::DoNotOptimize(out.value().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["peak_MB"] = peak_mb();
}

void BM_ObjMillionTriangles(benchmark::State& state) { mesh_bench(state, exchange::MeshExportFormat::kObj); }
BENCHMARK(BM_ObjMillionTriangles)->Unit(benchmark::kMillisecond);
void BM_3mfMillionTriangles(benchmark::State& state) { mesh_bench(state, exchange::MeshExportFormat::k3mf); }
BENCHMARK(BM_3mfMillionTriangles)->Unit(benchmark::kMillisecond);

// An A3 sheet with a frame and four views of 25000 edges each: mostly
// visible and hidden lines, every tenth edge an arc, every fiftieth a
// circle, centre lines and a dimension text with its arrowheads per view.
const drawing::RenderedSheet& four_view_sheet() {
  static const drawing::RenderedSheet sheet = [] {
    drawing::RenderedSheet s;
    s.width = 420;
    s.height = 297;
    // The reference into s.items is used up before the next emplace_back, which may move the
    // items.
    const auto add = [&](drawing::SheetShape shape, drawing::SheetLayer layer) {
      drawing::SheetItem& item = s.items.emplace_back();
      item.shape = std::move(shape);
      item.layer = layer;
    };
    add(drawing::SheetPolyline{{{10, 10}, {410, 10}, {410, 287}, {10, 287}}, true}, drawing::SheetLayer::kBorder);
    for (int view = 0; view < 4; ++view) {
      // Two columns and two rows of views, each 180 × 120: view 3 starts at (220, 160).
      const double ox = 20.0 + 200.0 * (view % 2), oy = 20.0 + 140.0 * (view / 2);
      for (int i = 0; i < 25000; ++i) {
        // The fractional parts scatter the edges over the view and give the same sheet on each
        // run. For i = 500, t is 0.5 and the point lies at about (ox + 117, oy + 66).
        const double t = i * 0.001, x = ox + 180.0 * std::fmod(t * 7.3, 1.0), y = oy + 120.0 * std::fmod(t * 3.1, 1.0);
        // The test for 50 must come before the one for 10, as multiples of 50 are multiples of 10
        // too. A view gets 500 circles, 2000 arcs and 22500 lines, 5000 of them hidden.
        if (i % 50 == 0) {
          add(drawing::SheetCircle{{x, y}, 1.5 + std::fmod(t, 4.0)}, drawing::SheetLayer::kVisible);
        } else if (i % 10 == 0) {
          add(drawing::SheetArc{{x, y}, 3.0, std::fmod(t * 97.0, 360.0), 90.0 + std::fmod(t * 13.0, 180.0)},
              drawing::SheetLayer::kVisible);
        } else {
          add(drawing::SheetLine{{x, y}, {x + 4.25, y + 1.75}},
              i % 4 == 0 ? drawing::SheetLayer::kHidden : drawing::SheetLayer::kVisible);
        }
      }
      add(drawing::SheetLine{{ox, oy + 60}, {ox + 180, oy + 60}}, drawing::SheetLayer::kCenter);
      // The literal is split after each escaped character because a hex escape swallows the hex
      // digits that follow it, here the 2 and the 0.
      add(drawing::SheetText{"\xC3\x98" "25 \xC2\xB1" "0.1", {ox + 90, oy + 125}, 3.5, 0, false, drawing::TextAnchor::kMiddle},
          drawing::SheetLayer::kDim);
      add(drawing::SheetFill{{{ox, oy + 122}, {ox + 3, oy + 123}, {ox + 3, oy + 121}}}, drawing::SheetLayer::kDim);
    }
    return s;
  }();
  return sheet;
}

// Write takes the sheet and returns a DrawingExport, with no error path. The "items" counter is 1
// + 4 · 25003 = 100013: the frame, then per view the edges, a centre line, a text and a fill.
template <class Write>
void drawing_bench(benchmark::State& state, Write write) {
  const drawing::RenderedSheet& sheet = four_view_sheet();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const exchange::DrawingExport out = write(sheet);
    bytes += out.bytes.size();
    benchmark::DoNotOptimize(out.bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["items"] = static_cast<double>(sheet.items.size());
}

void BM_DrawingPdfFourViews(benchmark::State& state) {
  drawing_bench(state, [](const drawing::RenderedSheet& s) { return exchange::write_drawing_pdf({&s, 1}, "bench"); });
}
BENCHMARK(BM_DrawingPdfFourViews)->Unit(benchmark::kMillisecond);
void BM_DrawingSvgFourViews(benchmark::State& state) {
  drawing_bench(state, [](const drawing::RenderedSheet& s) { return exchange::write_drawing_svg(s, "bench"); });
}
BENCHMARK(BM_DrawingSvgFourViews)->Unit(benchmark::kMillisecond);
void BM_DrawingDxfFourViews(benchmark::State& state) {
  drawing_bench(state, [](const drawing::RenderedSheet& s) { return exchange::write_drawing_dxf(s); });
}
BENCHMARK(BM_DrawingDxfFourViews)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
