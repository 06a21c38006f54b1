// The page's assembly and drawing flow through the dispatcher, on the real
// store and kernel, with a stand-in window: parts saved, an assembly made
// of them and of an embedded part, mated, dragged, checked and counted, a
// body fetched as the page fetches meshes, then a drawing of it edited,
// stepped back and forth and exported, each export read back by an
// outside tool.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/document/drawings/testing/drawings_test_support.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "shell/commands/frame_test_support.hpp"
#include "shell/commands/kmesh/kmesh_responder.hpp"

namespace vantorel::shell::commands::drawings {
namespace {

using frame::testing::CommandShell;
using frame::testing::Log;
using frame::testing::parse;
namespace doc = core::document;
namespace json = base::json;
namespace fs = std::filesystem;

// Outside tools run under a time limit, so that one stuck on a bad file fails
// this test instead of hanging it.
std::string run_tool(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(("timeout 60 " + command).c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> chunk{};
  while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) out.append(chunk.data(), n);
  ::pclose(pipe);
  return out;
}

std::string q(const std::string& s) { return json::to_text(json::Value(s)); }

struct Folder {
  Folder() {
    std::string templ = (fs::temp_directory_path() / "vantorel-e2e-XXXXXX").string();
    path = mkdtemp(templ.data());
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

// The non-white pixels of a binary PPM (P6, 8-bit) inside a box given in
// pixels.
std::size_t inked_pixels(const std::string& ppm, double x0, double y0, double x1, double y1) {
  std::istringstream in(ppm);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  const std::size_t start = static_cast<std::size_t>(in.tellg());
  std::size_t inked = 0;
  for (int y = std::max(0, static_cast<int>(y0)); y < std::min(h, static_cast<int>(y1)); ++y) {
    for (int x = std::max(0, static_cast<int>(x0)); x < std::min(w, static_cast<int>(x1)); ++x) {
      const std::size_t at = start + 3 * (static_cast<std::size_t>(y) * w + x);
      if (at + 2 < ppm.size() && (static_cast<unsigned char>(ppm[at]) < 200 || static_cast<unsigned char>(ppm[at + 1]) < 200 ||
                                  static_cast<unsigned char>(ppm[at + 2]) < 200)) {
        ++inked;
      }
    }
  }
  return inked;
}

TEST(AssemblyAndDrawingFlow, ThroughTheDispatcherToFilesOnDisk) {
  CommandShell s;
  Folder dir;
  // Two parts saved to files the user chose.
  std::vector<std::string> files;
  for (const char* name : {"block-a.vtpt", "block-b.vtpt"}) {
    const std::string part = doc::testing::open_holed_block(*s.store);
    const std::string path = (dir.path / name).string();
    s.access->grant(path, false);
    const Log::Entry saved = s.call("save_part", R"({"modelId":")" + part + R"(","path":)" + q(path) + "}");
    ASSERT_EQ(saved.kind, Log::Entry::kResolved) << saved.json;
    files.push_back(path);
  }
  const std::string document =
      R"({"schema":"vantorel.assembly/1","name":"Rig","components":[)"
      R"({"id":"c1","name":"Base","source":{"path":)" + q(files[0]) + R"(},"fixed":true},)"
      R"({"id":"c2","name":"Slider","source":{"path":)" + q(files[1]) + R"(},"transform":{"position":[100,0,0]}},)"
      R"({"id":"c3","name":"Cube","source":{"part":{"schema":"vantorel.part/1","name":"cube","features":[)"
      R"({"id":"f1","type":"box","size":[10,10,10]}]}},"transform":{"position":[-50,0,0]},"fixed":true}],"mates":[]})";
  const Log::Entry made = s.call("new_assembly", R"({"document":)" + document + "}");
  ASSERT_EQ(made.kind, Log::Entry::kResolved) << made.json;
  const std::string id = parse(made.json).find("modelId")->as_string();
  const std::string m = R"({"modelId":")" + id + "\"";

  // A mate keeps the slider on the base's plane; the event comes first.
  const std::size_t before = s.log->copy().size();
  const Log::Entry mated = s.call(
      "apply_assembly_operations",
      m + R"(,"ops":[{"op":"add_mate","mate":{"id":"m1","type":"coincident","a":{"component":"c1","plane":"XY"},"b":{"component":"c2","plane":"XY"}}}]})");
  ASSERT_EQ(mated.kind, Log::Entry::kResolved) << mated.json;
  const auto entries = s.log->copy();
  ASSERT_EQ(entries.size(), before + 2);
  EXPECT_EQ(entries[before].name, "vantorel://model-changed");
  EXPECT_TRUE(mated.json.ends_with(R"(,"committed":true,"dryRun":false})"));

  const Log::Entry dragged = s.call("solve_assembly", m + R"(,"drag":{"component":"c2","grab":[120,15,10],"target":[130,15,10]}})");
  ASSERT_EQ(dragged.kind, Log::Entry::kResolved) << dragged.json;
  EXPECT_TRUE(dragged.json.ends_with(R"("moved":["c2"]})")) << dragged.json;

  const json::Value clash = parse(s.call("check_interference", m + "}").json);
  EXPECT_EQ(*clash.find("checkedPairs"), json::Value(3));
  EXPECT_TRUE(clash.find("pairs")->as_array().empty());
  const json::Value bom = parse(s.call("assembly_bom", m + R"(,"structure":"flat"})").json);
  EXPECT_EQ(*bom.find("totalComponents"), json::Value(3));

  // A file component's body, fetched the way the page fetches meshes.
  const json::Value state = parse(s.call("get_assembly", m + "}").json);
  std::string mesh_path;
  for (const json::Value& body : state.find("report")->find("bodies")->as_array()) {
    if (*body.find("componentId") == json::Value("c2")) mesh_path = body.find("meshPath")->as_string();
  }
  ASSERT_FALSE(mesh_path.empty());
  const SchemeResponse mesh = kmesh::load_kmesh_body(s.shell, mesh_path);
  ASSERT_EQ(mesh.status, 200) << mesh_path;
  const auto decoded = kernel::api::decode_kdm_buffer(*mesh.body);
  ASSERT_TRUE(decoded);
  EXPECT_GT(decoded.value().indices.size(), 0u);

  // A drawing of the assembly: a second sheet and a dimension, then undo
  // and redo.
  const Log::Entry drawn =
      s.call("new_drawing", R"({"source":")" + id + R"(","name":"Rig plan","titleBlock":{"title":"RIGPLAN"}})");
  ASSERT_EQ(drawn.kind, Log::Entry::kResolved) << drawn.json;
  const json::Value first = parse(drawn.json);
  const std::string drawing = first.find("modelId")->as_string();
  // A visible horizontal edge of the front view, dimensioned end to end.
  std::string edge;
  for (const json::Value& v : first.find("views")->as_array()) {
    if (*v.find("id") != json::Value("v1")) continue;
    for (const json::Value& e : v.find("edges")->as_array()) {
      const auto& a = e.find("a")->as_array();
      const auto& b = e.find("b")->as_array();
      if (edge.empty() && *e.find("shape") == json::Value("line") && *e.find("visible") == json::Value(true) &&
          a[1] == b[1] && std::abs(a[0].as_number().as_f64() - b[0].as_number().as_f64()) > 1) {
        edge = e.find("id")->as_string();
      }
    }
  }
  ASSERT_FALSE(edge.empty());
  const std::string d = R"({"modelId":")" + drawing + "\"";
  const Log::Entry edited = s.call(
      "apply_drawing_operations",
      d + R"(,"ops":[{"op":"add_sheet","sheet":{"id":"s2"}},{"op":"add_dimension","dimension":{"id":"d1","view":"v1",)"
          R"("kind":"horizontal","refs":[")" + edge + R"(.start",")" + edge + R"(.end"]}}]})");
  ASSERT_EQ(edited.kind, Log::Entry::kResolved) << edited.json;
  ASSERT_EQ(s.call("drawing_undo", d + "}").kind, Log::Entry::kResolved);
  const Log::Entry redone = s.call("drawing_redo", d + "}");
  ASSERT_EQ(redone.kind, Log::Entry::kResolved);
  const json::Value shown = parse(redone.json);
  ASSERT_EQ(shown.find("sheets")->as_array().size(), 2u);
  std::string dimension_text;
  for (const json::Value& dim : shown.find("sheets")->as_array()[0].find("dimensions")->as_array()) {
    if (*dim.find("id") == json::Value("d1")) dimension_text = dim.find("text")->as_string();
  }
  ASSERT_FALSE(dimension_text.empty()) << redone.json.substr(0, 400);

  // PDF: two pages, the title and the dimension as text, ink in every view.
  const std::string plan = (dir.path / "plan").string();
  s.access->grant(plan, false);
  const Log::Entry pdf = s.call("export_drawing", d + R"(,"path":)" + q(plan) + R"(,"format":"pdf"})");
  ASSERT_EQ(pdf.kind, Log::Entry::kResolved) << pdf.json;
  const std::string pdf_path = plan + ".pdf";
  const std::string info = run_tool("pdfinfo '" + pdf_path + "'");
  EXPECT_NE(info.find("\nPages:           2\n"), std::string::npos) << info;
  const std::string text = run_tool("pdftotext '" + pdf_path + "' -");
  EXPECT_NE(text.find("RIGPLAN"), std::string::npos) << text;
  EXPECT_NE(text.find(dimension_text.substr(dimension_text.size() > 2 ? dimension_text.size() - 2 : 0)), std::string::npos)
      << dimension_text << "\n" << text;
  const double dpi = 50;
  const std::string ppm = run_tool("pdftoppm -r 50 -f 1 -l 1 '" + pdf_path + "'");
  const json::Value& sheet = shown.find("sheets")->as_array()[0];
  const double height = sheet.find("height")->as_number().as_f64();
  for (const json::Value& placed : sheet.find("views")->as_array()) {
    const auto& lo = placed.find("min")->as_array();
    const auto& hi = placed.find("max")->as_array();
    const auto px = [&](double mm) { return mm / 25.4 * dpi; };
    EXPECT_GT(inked_pixels(ppm, px(lo[0].as_number().as_f64()), px(height - hi[1].as_number().as_f64()),
                           px(hi[0].as_number().as_f64()), px(height - lo[1].as_number().as_f64())),
              0u)
        << json::to_text(placed);
  }

  // SVG: one file per sheet beside the chosen name, each rendered.
  const std::string svg = (dir.path / "plan.svg").string();
  s.access->grant(svg, false);
  const Log::Entry svgs = s.call("export_drawing", d + R"(,"path":)" + q(svg) + R"(,"format":"svg"})");
  ASSERT_EQ(svgs.kind, Log::Entry::kResolved) << svgs.json;
  for (const char* name : {"plan-1.svg", "plan-2.svg"}) {
    const fs::path file = dir.path / name;
    ASSERT_TRUE(fs::exists(file)) << name;
    const std::string png = file.string() + ".png";
    run_tool("rsvg-convert -o '" + png + "' '" + file.string() + "'");
    std::ifstream rendered(png, std::ios::binary);
    std::string magic(4, '\0');
    rendered.read(magic.data(), 4);
    EXPECT_EQ(magic, "\x89PNG") << name;
  }
  // DXF: one file per sheet, each read by a DXF library.
  const std::string dxf = (dir.path / "plan.dxf").string();
  s.access->grant(dxf, false);
  ASSERT_EQ(s.call("export_drawing", d + R"(,"path":)" + q(dxf) + R"(,"format":"DXF"})").kind, Log::Entry::kResolved);
  for (const char* name : {"plan-1.dxf", "plan-2.dxf"}) {
    const std::string file = (dir.path / name).string();
    EXPECT_EQ(run_tool("/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); print('ok')\" '" + file +
                       "' 2>&1"),
              "ok\n")
        << name;
  }
  // A path the user never chose writes nothing.
  const std::string elsewhere = (dir.path / "elsewhere.pdf").string();
  const Log::Entry refused = s.call("export_drawing", d + R"(,"path":)" + q(elsewhere) + R"(,"format":"pdf"})");
  EXPECT_EQ(refused.kind, Log::Entry::kRejected);
  EXPECT_FALSE(fs::exists(elsewhere));
}

}  // namespace
}  // namespace vantorel::shell::commands::drawings
