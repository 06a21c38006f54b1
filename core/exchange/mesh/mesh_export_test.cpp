/*
 * Checks mesh export from the outside: small STL buffers are built in memory, exported, and the
 * resulting text or archive is compared with what is expected. The helpers at the top make a
 * binary STL, a cube whose corners are shared between faces, and simple text searches. Archives
 * are read back twice, by a small reader in this code that follows the central directory and by
 * Python's own ZIP and XML modules. Size limits are tested on numbers alone, so no huge buffer is
 * needed.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/exchange/mesh/mesh_export.hpp"

namespace vantorel::core::exchange {
namespace {

using Tri = std::array<std::array<float, 3>, 3>;

// Produces 84 + 50·N bytes, the exact length by which index_stl recognises binary input. The 80
// header bytes are spaces, and the two zero bytes after each triangle complete its 50-byte record.
std::vector<std::uint8_t> binary_stl(const std::vector<Tri>& tris) {
  std::vector<std::uint8_t> out(80, ' ');
  const auto put32 = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  put32(static_cast<std::uint32_t>(tris.size()));
  for (const Tri& t : tris) {
    for (int k = 0; k < 3; ++k) put32(0);  // normal, ignored
    for (const auto& c : t) {
      for (const float f : c) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        put32(bits);
      }
    }
    out.push_back(0);
    out.push_back(0);
  }
  return out;
}

// Two triangles for each of the six faces, over eight shared corners. The order matters to the
// tests: the first triangle uses corners 0, 2, 1, so the exported vertices begin with 0 0 0, 1 1 0
// and 1 0 0.
std::vector<Tri> cube() {
  const std::array<std::array<float, 3>, 8> p = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};
  const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                        {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  std::vector<Tri> out;
  for (const auto& t : f) out.push_back({p[t[0]], p[t[1]], p[t[2]]});
  return out;
}

std::string text_of(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }
std::span<const std::uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The search resumes one character after each match, so overlapping matches would count too. An
// empty search string would match at every position.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Three bytes cannot be an STL of either kind, so getting them back unchanged shows that these
// formats skip parsing.
TEST(MeshExport, StlPassesThroughUnread) {
  const std::vector<std::uint8_t> junk = {1, 2, 3};
  EXPECT_EQ(export_mesh(MeshExportFormat::kStl, junk, "x").value(), junk);
  EXPECT_EQ(export_mesh(MeshExportFormat::kStep, junk, "x").value(), junk);
}

TEST(MeshExport, RefusalsOfUnreadableOrEmptyMeshes) {
  const std::vector<std::uint8_t> empty_binary = binary_stl({});
  // One vertex line has two numbers and the other four; both are left out, so no corner remains.
  const std::string no_vertices = "solid x\nfacet normal 0 0 1\nvertex 1 2\nvertex 1 2 3 4\nendsolid\n";
  // One full group of three corners, two of them equal, so its only triangle is dropped.
  const std::string degenerate = "vertex 0 0 0\nvertex 0 0 0\nvertex 1 0 0\n";
  // The byte 0xE9 at the very end opens a UTF-8 sequence that is never completed, so the buffer is
  // neither binary by length nor valid text.
  const std::vector<std::uint8_t> latin1 = {'v', 'e', 'r', 't', 'e', 'x', ' ', 0xE9};
  for (const MeshExportFormat f : {MeshExportFormat::kObj, MeshExportFormat::k3mf}) {
    EXPECT_EQ(export_mesh(f, empty_binary, "x").error(), "the model has no triangles to export");
    EXPECT_EQ(export_mesh(f, span_of(no_vertices), "x").error(), "the model has no triangles to export");
    EXPECT_EQ(export_mesh(f, span_of(degenerate), "x").error(), "the model has no triangles to export");
    EXPECT_EQ(export_mesh(f, latin1, "x").error(), "the STL is neither binary nor ASCII");
  }
}

TEST(MeshExport, CubeSharesItsEightCornersInObj) {
  const std::string obj = text_of(export_mesh(MeshExportFormat::kObj, binary_stl(cube()), "Lid  left").value());
  EXPECT_TRUE(obj.starts_with("# Vantorel OBJ export (units: mm)\no Lid__left\nv 0 0 0\nv 1 1 0\nv 1 0 0\n"));
  EXPECT_EQ(count(obj, "\nv "), 8u);
  EXPECT_EQ(count(obj, "\nf "), 12u);
  // The cube's second triangle uses corners 0, 3, 2. Corner 3 is new and becomes vertex 4, while 0
  // and 2 are already vertices 1 and 2, hence "f 1 4 2".
  EXPECT_NE(obj.find("\nf 1 2 3\nf 1 4 2\n"), std::string::npos);
  EXPECT_TRUE(obj.ends_with("\n"));
}

TEST(MeshExport, AsciiCornersNumbersAndDroppedTriangles) {
  const std::string stl =
      "solid t\r\n"
      "  vertex 0.1 10 -0\r\n"
      "  vertex 1 x 2 3\n"
      "  vertex 1e-7 +2.5 inf\n"
      "  VERTEX 9 9 9\n"
      "  vertex 0.1 10 -0\n"       // second triangle: two equal corners,
      "  vertex 0.1 10 -0\n"
      "  vertex 0.33333334 0 0\n"  // its new third corner still becomes a vertex
      "  vertex 5 5 5\n";          // an incomplete group is dropped
  const std::string obj = text_of(export_mesh(MeshExportFormat::kObj, span_of(stl), "t").value());
  // The upper-case VERTEX line is ignored, -0 keeps its sign and 1e-7 is written without an
  // exponent. The corner 5 5 5 gets no v line because its group of three is never filled.
  EXPECT_EQ(obj,
            "# Vantorel OBJ export (units: mm)\no t\n"
            "v 0.1 10 -0\nv 1 2 3\nv 0.0000001 2.5 inf\nv 0.33333334 0 0\n"
            "f 1 2 3\n");
}

// Reads the entries of a stored ZIP through its central directory.
struct Entry {
  std::string name;
  std::string content;
  // The checksum as the archive records it, for comparison with one computed afresh from the
  // content.
  std::uint32_t crc = 0;
};

// Reads through at(), so an offset past the end throws and fails the test instead of reading
// outside the buffer.
std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int k = 0; k < width; ++k) v |= static_cast<std::uint32_t>(b.at(at + k)) << (8 * k);
  return v;
}

std::vector<Entry> read_zip(const std::vector<std::uint8_t>& z) {
  // The end record is found at a fixed 22 bytes from the end, which holds only because the archive
  // carries no comment.
  const std::size_t end = z.size() - 22;
  EXPECT_EQ(le(z, end, 4), 0x06054B50u);
  const std::uint32_t n = le(z, end + 10, 2), dir_size = le(z, end + 12, 4), dir = le(z, end + 16, 4);
  // The directory has to end exactly where the end record begins, with nothing between them.
  EXPECT_EQ(dir + dir_size, end);
  std::vector<Entry> out;
  std::size_t at = dir;
  for (std::uint32_t i = 0; i < n; ++i) {
    EXPECT_EQ(le(z, at, 4), 0x02014B50u);
    EXPECT_EQ(le(z, at + 10, 2), 0u);       // stored
    EXPECT_EQ(le(z, at + 14, 2), 0x0021u);  // date
    const std::uint32_t crc = le(z, at + 16, 4), size = le(z, at + 20, 4), name_len = le(z, at + 28, 2);
    const std::uint32_t local = le(z, at + 42, 4);
    EXPECT_EQ(le(z, local, 4), 0x04034B50u);
    EXPECT_EQ(le(z, local + 14, 4), crc);
    // The name follows the 30 fixed bytes of the local header and the content follows the name at
    // once; this relies on entries having no extra field.
    const std::string name(z.begin() + local + 30, z.begin() + local + 30 + name_len);
    const std::string content(z.begin() + local + 30 + name_len, z.begin() + local + 30 + name_len + size);
    EXPECT_EQ(name, std::string(z.begin() + at + 46, z.begin() + at + 46 + name_len));
    out.push_back({name, content, crc});
    at += 46 + name_len;
  }
  return out;
}

TEST(MeshExport, ThreeMfIsAStoredZipOfThreeEntriesWithTheirChecksums) {
  const auto zip = export_mesh(MeshExportFormat::k3mf, binary_stl(cube()), "A&B \"lid\"").value();
  const std::vector<Entry> entries = read_zip(zip);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "[Content_Types].xml");
  EXPECT_EQ(entries[1].name, "_rels/.rels");
  EXPECT_EQ(entries[2].name, "3D/3dmodel.model");
  for (const Entry& e : entries) {
    // Computed from the content that was read back, so a wrong offset or size would show up here
    // as well as a wrong checksum.
    const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(e.content.data()), static_cast<uInt>(e.content.size()));
    EXPECT_EQ(e.crc, static_cast<std::uint32_t>(crc)) << e.name;
  }
  const std::string& model = entries[2].content;
  EXPECT_TRUE(model.starts_with(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<model unit=\"millimeter\" xml:lang=\"en-US\" xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n"
      " <metadata name=\"Title\">A&amp;B &quot;lid&quot;</metadata>\n"
      " <resources>\n"
      "  <object id=\"1\" type=\"model\" name=\"A&amp;B &quot;lid&quot;\">\n"
      "   <mesh>\n"
      "    <vertices>\n"
      "     <vertex x=\"0\" y=\"0\" z=\"0\"/>\n"));
  EXPECT_EQ(count(model, "<vertex "), 8u);
  EXPECT_EQ(count(model, "<triangle "), 12u);
  // The same triangle that OBJ writes as "f 1 2 3", since 3MF counts its vertices from 0.
  EXPECT_NE(model.find("     <triangle v1=\"0\" v2=\"1\" v3=\"2\"/>\n"), std::string::npos);
  EXPECT_TRUE(model.ends_with("    </triangles>\n   </mesh>\n  </object>\n </resources>\n"
                              " <build>\n  <item objectid=\"1\"/>\n </build>\n</model>\n"));
  EXPECT_TRUE(entries[1].content.ends_with("Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>\n"));
}

// An independent reader: Python's zipfile checks every CRC, xml.etree parses
// the model and counts its vertices and triangles.
TEST(MeshExport, ThreeMfOpensInAnIndependentZipAndXmlReader) {
  // Stops the test with a hint when the interpreter or its modules are missing, so that this is
  // not mistaken for a bad archive.
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import zipfile, xml.etree.ElementTree' 2>/dev/null"), 0)
      << "no /usr/bin/python3: install the Debian package python3 (scripts/install-deps installs every package)";
  const auto zip = export_mesh(MeshExportFormat::k3mf, binary_stl(cube()), "cube & lid").value();
  const std::string path = ::testing::TempDir() + "cube.3mf";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(zip.data(), 1, zip.size(), f);
    std::fclose(f);
  }
  const std::string script =
      "import sys, zipfile, xml.etree.ElementTree as E\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "assert [i.compress_type for i in z.infolist()] == [0, 0, 0]\n"
      "m = E.fromstring(z.read('3D/3dmodel.model'))\n"
      "ns = '{http://schemas.microsoft.com/3dmanufacturing/core/2015/02}'\n"
      "assert len(m.findall('.//' + ns + 'vertex')) == 8\n"
      "assert len(m.findall('.//' + ns + 'triangle')) == 12\n"
      "assert m.find(ns + 'resources/' + ns + 'object').get('name') == 'cube & lid'\n";
  const std::string py = ::testing::TempDir() + "check3mf.py";
  {
    std::FILE* f = std::fopen(py.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  // A failed assert makes Python exit with a non-zero status, so a result of 0 means that the
  // whole script ran through.
  EXPECT_EQ(std::system(("/usr/bin/python3 " + py + " " + path).c_str()), 0);
  std::remove(path.c_str());
  std::remove(py.c_str());
}

TEST(MeshExport, ArchivesBeyondThe32BitFieldsAreRefused) {
  // The lengths in bytes of the three entry names that a 3MF export uses.
  const std::uint64_t names[] = {19, 11, 16};
  // The last content fits its own field, but with the 290 bytes of the first two entries and its
  // 46 bytes of header and name the directory would start at 4294967376, above the limit of
  // 4294967295.
  EXPECT_TRUE(stored_zip_size(names, std::array<std::uint64_t, 3>{100, 100, 0xFFFFFF00ull}) == std::nullopt);
  // Here the content size itself is one more than its field can hold, so it is refused before any
  // sum is made.
  EXPECT_TRUE(stored_zip_size(names, std::array<std::uint64_t, 3>{100, 100, 0x100000000ull}) == std::nullopt);
  EXPECT_EQ(stored_zip_size(names, std::array<std::uint64_t, 3>{1, 2, 3}), 30u * 3 + 46 + 46 * 3 + 46 + 6 + 22);
}

TEST(MeshExport, TextThatLooksLikeBinaryByLengthReadsAsBinary) {
  // 84 bytes whose count at offset 80 is 0: binary, so no triangles, even
  // though the text holds vertex lines.
  std::string s = "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n";
  // Padding to 80 bytes puts the four zero bytes added next exactly where the triangle count is
  // read. Read as text, the same vertex lines would have made one triangle.
  s.resize(80, ' ');
  s += std::string(4, '\0');
  EXPECT_EQ(export_mesh(MeshExportFormat::kObj, span_of(s), "x").error(), "the model has no triangles to export");
}

}  // namespace
}  // namespace vantorel::core::exchange
