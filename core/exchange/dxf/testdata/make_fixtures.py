#!/usr/bin/python3
# Writes the DXF reader's fixtures with ezdxf (Debian's python3-ezdxf), an
# independent DXF writer: run it from this folder and commit the files.
#   inch_rectangle.dxf     R2000, $INSUNITS 1, a closed 4 × 2 LWPOLYLINE
#   mixed_r2000.dxf        R2000 entities of every imported kind, blocks
#   mixed_r2000_binary.dxf the same document as binary DXF
#   mixed_r12.dxf          R12: POLYLINE with bulges, nested INSERTs, TEXT
import ezdxf


def mixed(doc):
    msp = doc.modelspace()
    doc.layers.add("Outline", color=7)
    doc.layers.add("Hidden", color=3).off()
    doc.layers.add("Frozen", color=1).freeze()
    msp.add_lwpolyline([(0, 0, 0, 0, 1), (10, 0), (10, 5), (0, 5)], format="xyseb", close=True,
                       dxfattribs={"layer": "Outline"})
    msp.add_arc((5, 0), 2, 0, 90, dxfattribs={"extrusion": (0, 0, -1)})
    msp.add_circle((20, 20), 3, dxfattribs={"layer": "Hidden"})
    msp.add_line((0, 0), (1, 1), dxfattribs={"layer": "Frozen"})
    msp.add_ellipse((30, 0), major_axis=(4, 0), ratio=0.5, start_param=0, end_param=3.141592653589793)
    msp.add_spline([(0, 10), (5, 15), (10, 10), (15, 15)])
    msp.add_text("%%c10 %%d", dxfattribs={"height": 2.5, "insert": (1, 2)})
    msp.add_mtext("Hello\\PWorld", dxfattribs={"char_height": 2, "insert": (0, 40)})
    inner = doc.blocks.new("Inner", base_point=(1, 0))
    inner.add_line((1, 0), (3, 0))  # on layer 0: takes the INSERT's layer
    inner.add_arc((1, 0), 1, 0, 90, dxfattribs={"layer": "Outline"})
    outer = doc.blocks.new("Outer")
    outer.add_blockref("Inner", (0, 0), dxfattribs={"rotation": 90, "xscale": 2, "yscale": 2})
    msp.add_blockref("Outer", (100, 0), dxfattribs={"layer": "Doors", "rotation": 30})
    msp.add_blockref("Inner", (0, 100), dxfattribs={"xscale": -1})


doc = ezdxf.new("R2000")
doc.header["$INSUNITS"] = 1
doc.modelspace().add_lwpolyline([(0, 0), (4, 0), (4, 2), (0, 2)], close=True)
doc.saveas("inch_rectangle.dxf")

doc = ezdxf.new("R2000")
doc.header["$INSUNITS"] = 4
mixed(doc)
doc.saveas("mixed_r2000.dxf")
doc.saveas("mixed_r2000_binary.dxf", fmt="bin")

doc = ezdxf.new("R12")
msp = doc.modelspace()
msp.add_polyline2d([(0, 0, 0, 0, 0.5), (6, 0), (6, 3)], format="xyseb", close=True)
b = doc.blocks.new("Bolt")
b.add_circle((0, 0), 0.5)
b.add_text("M5", dxfattribs={"height": 1, "insert": (1, 0)})
msp.add_blockref("Bolt", (10, 10), dxfattribs={"xscale": 2, "yscale": 2})
doc.saveas("mixed_r12.dxf")
