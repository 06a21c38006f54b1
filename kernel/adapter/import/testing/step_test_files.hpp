#pragma once
// STEP files of the import tests: a POLY_LOOP unit cube as a solid, the
// same cube moved and resized under other ids, as a part with its length
// unit, and placed three times by an assembly.
#include <cctype>
#include <string>
#include <utility>

namespace vantorel::kernel::adapter::testing {

// A POLY_LOOP cube of side 1 from the origin, faces outward: shell #40 in
// solid #41. `shell_faces` is the shell's face list.
inline std::string cube_entities(const std::string& shell_faces = "#31,#32,#33,#34,#35,#36",
                          const std::string& shell = "CLOSED_SHELL",
                          const std::string& owner = "MANIFOLD_SOLID_BREP('',#40)") {
  return "#1=CARTESIAN_POINT('',(0.,0.,0.));#2=CARTESIAN_POINT('',(1.,0.,0.));"
         "#3=CARTESIAN_POINT('',(1.,1.,0.));#4=CARTESIAN_POINT('',(0.,1.,0.));"
         "#5=CARTESIAN_POINT('',(0.,0.,1.));#6=CARTESIAN_POINT('',(1.,0.,1.));"
         "#7=CARTESIAN_POINT('',(1.,1.,1.));#8=CARTESIAN_POINT('',(0.,1.,1.));"
         "#11=POLY_LOOP('',(#1,#4,#3,#2));#12=POLY_LOOP('',(#5,#6,#7,#8));"
         "#13=POLY_LOOP('',(#1,#2,#6,#5));#14=POLY_LOOP('',(#2,#3,#7,#6));"
         "#15=POLY_LOOP('',(#3,#4,#8,#7));#16=POLY_LOOP('',(#4,#1,#5,#8));"
         "#21=FACE_BOUND('',#11,.T.);#22=FACE_BOUND('',#12,.T.);#23=FACE_BOUND('',#13,.T.);"
         "#24=FACE_BOUND('',#14,.T.);#25=FACE_BOUND('',#15,.T.);#26=FACE_BOUND('',#16,.T.);"
         "#31=FACE('a',(#21));#32=FACE('b',(#22));#33=FACE('c',(#23));#34=FACE('d',(#24));"
         "#35=FACE('e',(#25));#36=FACE('f',(#26));"
         "#40=" +
         shell + "('',(" + shell_faces + "));#41=" + owner + ";";
}

// The same cube with every id raised by `base` (those in `owner`, the record
// #41, too), from `origin` with side `size`.
inline std::string cube_at(int base, double origin, double size, const std::string& owner) {
  std::string text = cube_entities("#31,#32,#33,#34,#35,#36", "CLOSED_SHELL", owner);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '#') {
      out += text[i];
      continue;
    }
    std::size_t j = i + 1;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    out += "#" + std::to_string(std::stoi(text.substr(i + 1, j - i - 1)) + base);
    i = j - 1;
  }
  const std::string low = std::to_string(origin), high = std::to_string(origin + size);
  for (const auto& [from, to] : {std::pair{"(0.,", "(L,"},
                                 {",0.,", ",L,"},
                                 {",0.)", ",L)"},
                                 {"(1.,", "(H,"},
                                 {",1.,", ",H,"},
                                 {",1.)", ",H)"}})
    for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at))
      out.replace(at, 4, to);
  for (std::size_t at = out.find_first_of("LH"); at != std::string::npos;
       at = out.find_first_of("LH", at + 1))
    if (out[at - 1] == '(' || out[at - 1] == ',') out.replace(at, 1, out[at] == 'L' ? low : high);
  return out;
}

inline constexpr const char* kMillimetre = "(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.))";
inline const std::string kInch =
    "(CONVERSION_BASED_UNIT('INCH',#103)LENGTH_UNIT()NAMED_UNIT(*));"
    "#103=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#104);#104=" +
    std::string(kMillimetre);

// The cube as the one part of representation #42, in context #102 with the
// length unit `unit`.
inline std::string cube_part(const std::string& unit) {
  return cube_entities() + "#101=" + unit +
         ";#102=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#101))"
         "REPRESENTATION_CONTEXT('',''));"
         "#42=ADVANCED_BREP_SHAPE_REPRESENTATION('',(#41,#43),#102);"
         "#43=AXIS2_PLACEMENT_3D('',#1,$,$);"
         "#121=PRODUCT_DEFINITION('p','',#90,#91);#131=PRODUCT_DEFINITION_SHAPE('','',#121);"
         "#141=SHAPE_DEFINITION_REPRESENTATION(#131,#42);";
}

// The part used three times by assembly #120, at x = 10, 20 and 30.
inline std::string cube_assembly() {
  std::string text = cube_part(kMillimetre) +
                     "#120=PRODUCT_DEFINITION('a','',#90,#91);"
                     "#130=PRODUCT_DEFINITION_SHAPE('','',#120);"
                     "#132=SHAPE_REPRESENTATION('',(#160,#161,#162),#102);"
                     "#140=SHAPE_DEFINITION_REPRESENTATION(#130,#132);";
  for (int k = 0; k < 3; ++k) {
    const std::string n = std::to_string(k);
    const auto id = [&](int base) { return "#" + std::to_string(base + k); };
    text += id(150) + "=NEXT_ASSEMBLY_USAGE_OCCURRENCE('" + n + "','','',#120,#121,$);" + id(153) +
            "=PRODUCT_DEFINITION_SHAPE('',''," + id(150) + ");" + id(156) +
            "=(REPRESENTATION_RELATIONSHIP('','',#42,#132)"
            "REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(" +
            id(170) + ")SHAPE_REPRESENTATION_RELATIONSHIP());" + id(163) +
            "=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(" + id(156) + "," + id(153) + ");" + id(170) +
            "=ITEM_DEFINED_TRANSFORMATION('','',#43," + id(160) + ");" + id(160) +
            "=AXIS2_PLACEMENT_3D(''," + id(180) + ",$,$);" + id(180) + "=CARTESIAN_POINT('',(" +
            std::to_string(10 * (k + 1)) + ".,0.,0.));";
  }
  return text;
}

}  // namespace vantorel::kernel::adapter::testing
