#!/usr/bin/env python3
"""A drawing sheet in a 1280 x 800 window, with the real program.

A sheet first shown in the window is fitted to the canvas it settles in (the
panes around it already laid out), so the whole sheet lies inside the canvas
and its title block is clear of the sheet tabs. A sheet opened in a larger
window keeps its camera when the window shrinks; "f" and a double-click on
the desk fit it again to the smaller canvas, title block clear of the tabs.
A hole whose mouth is rounded stays a hole on the sheet: a plate turned
about x with a vertical bore, its top mouth rounded, gets the bore's whole
circle in the top view, the ring where the bore meets the round in the iso
view (closing the round's outline), its callout (or, for a hole given only
a diameter, its diameter dimension) with the mouth's round as one "R1"
line, centre marks and position dimensions and no radius dimensions of
pieces; a dimension's runs ("Ø6", then " THRU") are drawn at the widths
they were laid out at, so the window keeps their gap. A drawing of a part
just made that a client closes as soon as new_drawing has answered closes
(of one, three and four views), although the window takes it in only
after that answer. A block with three (or four) vertical edges rounded 5
gets one radius dimension for them, "3X R5" (or "4X R5"), on an arc of
exactly that radius. A plate with 400 holes, on A3 at 1:2 and on the sheet
the drawing picks, has its "400X Ø4 THRU" drawn inside the frame.
Run as: drawing_e2e.py <vantorel-desktop> [<STEP fixture>, unused] (under xvfb-session).
"""
import json
import math
import re
import subprocess

from e2e_harness import check, overlaps, scenario, sheet_fitted, sheet_rects, step, wait_for, window_session

# A 20 x 10 x 5 plate with one through hole in its middle.
PLATE = [
    {"op": "add_feature", "feature": {"id": "s1", "type": "sketch", "plane": {"base": "XY"},
                                      "profiles": [{"kind": "rect", "width": 20, "height": 10}]}},
    {"op": "add_feature", "feature": {"id": "e1", "type": "extrude", "sketch": "s1", "distance": 5}},
    {"op": "add_feature", "feature": {"id": "h1", "type": "hole", "plane": {"base": "XY", "offset": 5},
                                      "points": [[0, 0]], "diameter": 4, "through": True}},
]
VIEWS = [{"id": "v1", "type": "standard", "orientation": "front"},
         {"id": "v2", "type": "standard", "orientation": "top"},
         {"id": "v3", "type": "standard", "orientation": "right"}]


def rounded_mouth_plate(tilt, r, kind):
    """A 40 x 40 x 10 plate turned `tilt` degrees about x, a vertical through hole of radius r, its top mouth rounded 1."""
    s, c = math.sin(math.radians(tilt)), math.cos(math.radians(tilt))
    hole = {"id": "h1", "type": "hole", "plane": {"base": "XY", "offset": 40}, "points": [[0, 0]], "diameter": 2 * r, "through": True}
    if kind:
        hole["kind"] = kind
    return [
        {"op": "add_feature", "feature": {"id": "s1", "type": "sketch", "plane": {"origin": [0, 0, 0], "normal": [0, -s, c], "xDir": [1, 0, 0]},
                                          "profiles": [{"kind": "rect", "corner": [-20, -20], "width": 40, "height": 40}]}},
        {"op": "add_feature", "feature": {"id": "e1", "type": "extrude", "sketch": "s1", "distance": 10}},
        {"op": "add_feature", "feature": hole},
        {"op": "add_feature", "feature": {"id": "f1", "type": "fillet", "edges": {"near": [[r, 0, 10 / c]]}, "radius": 1}},
    ]


# The sheet's dimension and callout texts: text, anchor x and the right end of what is drawn, in sheet mm.
SHEET_TEXTS = ("JSON.stringify([...document.querySelectorAll('[data-testid=drawing-canvas] text')].map((t) => {"
               " const m = /translate\\(([-0-9.e]+)/.exec(t.getAttribute('transform') || ''); const b = t.getBBox();"
               " const x = m ? Number(m[1]) : NaN; return [t.textContent, x, x + b.x + b.width]; }))")


def sheet_texts(desktop):
    found = desktop.evaluate(SHEET_TEXTS)
    return json.loads(found) if found else []


def check_rounded_mouth(desktop, control, tilt, r, kind):
    what = f"a plate at {tilt} deg, hole r {r}{' (' + kind + ')' if kind else ''}, mouth rounded 1"
    step(f"{what}: drawn and called out as a hole")
    plate = control.call("new_part", {"name": f"Mouth {tilt}"})["modelId"]
    control.call("apply_operations", {"modelId": plate, "ops": rounded_mouth_plate(tilt, r, kind)})
    name = f"Mouth sheet {tilt}"
    made = control.call("new_drawing", {"source": plate, "name": name, "views": ["front", "top", "right", "iso"], "autoDimension": True})
    desktop.wait_page(f"document.title.includes('{name}')", 60, f"{what}: the page shows the drawing")
    state = control.call("get_drawing", {"modelId": made["modelId"]})
    top = next(v for v in state["views"] if v["id"] == "v2")
    bore = [c for c in top["circles"] if c["axisAlongView"]]
    check(len(bore) == 1 and bore[0]["hole"] and bore[0]["thru"] and bore[0]["full"] and bore[0].get("edge"),
          f"{what}: the top view's centre mark of the bore: {top['circles']}")
    edge = bore[0]["edge"]
    # The rim's pieces (the kernel's edges around the bore) are drawn on the sheet as one whole visible circle.
    rim = {e["id"] for e in top["edges"] if e.get("radius") is not None and abs(e["radius"] - r) < 1e-4
           and math.dist(e["center"], bore[0]["center"]) < 1e-4}
    whole = [i for i in state["sheets"][0]["items"] if i.get("view") == "v2" and i["k"] == "circle"
             and i["layer"] == "visible" and i.get("ref") in rim]
    check(edge in rim and whole, f"{what}: the bore's rim {sorted(rim)} is not one whole visible circle in the top view")
    # Seen at a slant the same ring closes the round's outline: the iso view draws its far half as visible lines.
    slanted = [i for i in state["sheets"][0]["items"]
               if i.get("view") == "v4" and i["layer"] == "visible" and i.get("ref") in rim]
    check(slanted, f"{what}: the iso view draws none of the bore's rim {sorted(rim)}: the hole's outline is open")
    dims = state["document"].get("dimensions", [])
    radii = [d for d in dims if d["kind"] == "radius"]
    check(not radii, f"{what}: pieces dimensioned as radii: {radii}")
    located = [d for d in dims if len(d["refs"]) == 2 and d["refs"][1] == edge + ".center"]
    check(len(located) == 2, f"{what}: the hole's position dimensions: {located}")
    want = f"Ø{2 * r:g} THRU"
    if kind:
        callouts = [a for a in state["document"].get("annotations", []) if a["type"] == "hole_callout"]
        check([a["refs"] for a in callouts] == [[edge]], f"{what}: the hole's callout: {callouts}")
        shown = wait_for(lambda: [t for t in sheet_texts(desktop) if t[0] == want], 20, f"{what}: the sheet shows {want}")
        step(f"callout {shown[0][0]}")
    else:
        # A diameter dimension: its value and its " THRU" are runs laid out one after the other.
        check([d["text"] for d in dims if d["kind"] == "diameter"] == ["<> THRU"], f"{what}: the hole's diameter: {dims}")
        value = f"Ø{2 * r:g}"

        def runs():
            texts = sheet_texts(desktop)
            ends = [t for t in texts if t[0] == value]
            trails = [t for t in texts if t[0] == " THRU"]
            return (ends[0], trails[0]) if ends and trails else None
        end, trail = wait_for(runs, 20, f"{what}: the sheet shows {value} and its THRU")
        # The value's drawn glyphs end where the trail's blank begins (0.05 mm: under a pixel).
        check(end[2] <= trail[1] + 0.05, f"{what}: {value} is drawn to {end[2]:.3f} mm, over the blank before THRU at {trail[1]:.3f}")
    # The round on the mouth is one more line of that callout or dimension, once.
    rounds = [t[0] for t in sheet_texts(desktop) if re.fullmatch(r"R[0-9.]+", t[0])]
    check(rounds == ["R1"], f"{what}: the mouth's round is called out as {rounds}, not once as R1")
    control.call("close_model", {"modelId": made["modelId"]})


def rounded_block(corners):
    """A 60 x 40 x 15 block, the vertical edges at the given (x, y) corners rounded 5."""
    return [
        {"op": "add_feature", "feature": {"id": "s1", "type": "sketch", "plane": {"base": "XY"},
                                          "profiles": [{"kind": "rect", "corner": [0, 0], "width": 60, "height": 40}]}},
        {"op": "add_feature", "feature": {"id": "e1", "type": "extrude", "sketch": "s1", "distance": 15}},
        {"op": "add_feature", "feature": {"id": "f1", "type": "fillet", "edges": {"near": [[x, y, 7.5] for x, y in corners]},
                                          "radius": 5}},
    ]


def check_rounded_corners(desktop, control, corners):
    what = f"a block with {len(corners)} corners rounded 5"
    step(f"{what}: one radius dimension for them all, on the sheet")
    block = control.call("new_part", {"name": f"Corners {len(corners)}"})["modelId"]
    control.call("apply_operations", {"modelId": block, "ops": rounded_block(corners)})
    name = f"Corners sheet {len(corners)}"
    made = control.call("new_drawing", {"source": block, "name": name, "views": VIEWS, "autoDimension": True})
    desktop.wait_page(f"document.title.includes('{name}')", 60, f"{what}: the page shows the drawing")
    state = control.call("get_drawing", {"modelId": made["modelId"]})
    radii = [d for d in state["document"].get("dimensions", []) if d["kind"] == "radius"]
    want = f"{len(corners)}X <>" if len(corners) > 1 else None
    check(len(radii) == 1 and radii[0].get("text") == want, f"{what}: the radius dimensions: {radii}")
    view = next(v for v in state["views"] if v["id"] == radii[0]["view"])
    arc = next((e for e in view["edges"] if e["id"] == radii[0]["refs"][0]), None)
    check(arc is not None and arc.get("radius") is not None and abs(arc["radius"] - 5) < 1e-9,
          f"{what}: the dimensioned edge is no arc of R5: {arc}")
    label = (f"{len(corners)}X " if len(corners) > 1 else "") + "R5"
    wait_for(lambda: label in "".join(t[0] for t in sheet_texts(desktop)), 20, f"{what}: the sheet shows {label}")
    control.call("close_model", {"modelId": made["modelId"]})
    control.call("close_model", {"modelId": block})


def hole_grid_plate():
    """A 250 x 250 x 10 plate with a 20 x 20 grid of through holes of diameter 4, 10 mm apart from (25, 25)."""
    points = [[25 + 10 * i, 25 + 10 * j] for i in range(20) for j in range(20)]
    return [
        {"op": "add_feature", "feature": {"id": "s1", "type": "sketch", "plane": {"base": "XY"},
                                          "profiles": [{"kind": "rect", "corner": [0, 0], "width": 250, "height": 250}]}},
        {"op": "add_feature", "feature": {"id": "e1", "type": "extrude", "sketch": "s1", "distance": 10}},
        {"op": "add_feature", "feature": {"id": "h1", "type": "hole", "plane": {"base": "XY", "offset": 10}, "points": points,
                                          "kind": "simple", "diameter": 4, "through": True}},
    ]


def check_hole_grid_callout(desktop, control, sheet):
    what = f"the 400-hole plate on {sheet or 'the sheet it picks'}"
    step(f"{what}: its callout drawn inside the frame")
    plate = control.call("new_part", {"name": "Grid plate"})["modelId"]
    control.call("apply_operations", {"modelId": plate, "ops": hole_grid_plate()})
    name = f"Grid sheet {len(sheet)}"
    request = {"source": plate, "name": name, "views": ["front", "top", "right", "iso"], "autoDimension": True}
    if sheet:
        request["sheet"] = sheet
    made = control.call("new_drawing", request)
    desktop.wait_page(f"document.title.includes('{name}')", 60, f"{what}: the page shows the drawing")
    state = control.call("get_drawing", {"modelId": made["modelId"]})
    width, height = state["sheets"][0]["width"], state["sheets"][0]["height"]
    want = "400X Ø4 THRU"
    shown = wait_for(lambda: [t for t in sheet_texts(desktop) if t[0] == want], 20, f"{what}: the sheet shows {want}")
    # The frame runs 10 mm inside the sheet's edges; the drawn glyphs keep inside it.
    left, right = shown[0][1], shown[0][2]
    check(10 <= left and right <= width - 10, f"{what}: {want} runs {left:.1f}-{right:.1f} mm on a sheet {width} wide")
    at = next(i for i in state["sheets"][0]["items"] if i.get("ann") and i["k"] == "text" and i["text"] == want)
    check(10 <= at["p"][1] <= height - 10, f"{what}: {want} at height {at['p'][1]:.1f} on a sheet {height} high")
    control.call("close_model", {"modelId": made["modelId"]})
    control.call("close_model", {"modelId": plate})


def check_fitted(desktop, what):
    r = wait_for(lambda: (lambda x: x if x and x["title"] and sheet_fitted(x) else False)(sheet_rects(desktop)), 20,
                 f"{what}: the sheet fitted to the canvas", every=0.2)
    inside = r["paper"][0] >= r["canvas"][0] and r["paper"][1] >= r["canvas"][1] \
        and r["paper"][2] <= r["canvas"][2] and r["paper"][3] <= r["canvas"][3]
    check(inside, f"{what}: the sheet runs out of the canvas: {r}")
    covered = [t for t in r["title"] if overlaps(t, r["tabs"])]
    check(not covered, f"{what}: the sheet tabs {r['tabs']} lie over the title block at {covered}")
    return r


def main(program):
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start()
        control = desktop.control()

        step("a sheet first shown at 1280 x 800 is fitted to the canvas it settles in")
        desktop.resize(1280, 800)
        plate = control.call("new_part", {"name": "Plate"})["modelId"]
        control.call("apply_operations", {"modelId": plate, "ops": PLATE})
        first = control.call("new_drawing", {"source": plate, "name": "Small sheet", "views": VIEWS, "autoDimension": True})
        desktop.wait_page("document.title.includes('Small sheet')", 60, "the page shows the drawing")
        shown = check_fitted(desktop, "opened at 1280")
        step(f"paper {shown['paper']} in canvas {shown['canvas']}, tabs {shown['tabs']}")
        control.call("close_model", {"modelId": first["modelId"]})

        step("opened larger, the sheet keeps its camera as the window shrinks and fits again on request")
        desktop.resize(1600, 1000)
        second = control.call("new_drawing", {"source": plate, "name": "Large sheet", "views": VIEWS, "autoDimension": True})
        desktop.wait_page("document.title.includes('Large sheet')", 60, "the page shows the drawing")
        large = check_fitted(desktop, "opened at 1600")
        desktop.resize(1280, 800)
        kept = wait_for(lambda: (lambda x: x if x and x["canvas"][2] < large["canvas"][2] else False)(sheet_rects(desktop)), 20,
                        "the canvas shrinks with the window")
        check(kept["paper"] == large["paper"], f"resizing the window moved the sheet: {large['paper']} to {kept['paper']}")
        canvas = kept["canvas"]
        ox, oy = desktop.page_origin()
        desk = (ox + int(canvas[0]) + 6, oy + int(canvas[1]) + 6)  # a corner of the desk, off the sheet
        subprocess.run(["xdotool", "mousemove", str(desk[0]), str(desk[1]), "click", "--repeat", "2", "--delay", "80", "1"],
                       env=profile.env, check=True, timeout=20)
        check_fitted(desktop, "double-click after the resize")

        step("\"f\" fits again after the sheet was zoomed")
        subprocess.run(["xdotool", "mousemove", str(desk[0] + 300), str(desk[1] + 200)], env=profile.env, check=True, timeout=20)
        desktop.evaluate("(document.querySelector('[data-testid=drawing-canvas]').dispatchEvent("
                         "new WheelEvent('wheel', { deltaY: -300, clientX: 500, clientY: 400, bubbles: true, cancelable: true })), true)")
        wait_for(lambda: (lambda x: x if x and not sheet_fitted(x) else False)(sheet_rects(desktop)), 20, "the wheel zooms the sheet")
        subprocess.run(["xdotool", "key", "f"], env=profile.env, check=True, timeout=20)
        check_fitted(desktop, "\"f\" after zooming")

        step("a drawing a client closes as soon as it has made it of a part just made closes")
        for views in (VIEWS[:1], VIEWS, ["front", "top", "right", "iso"]):
            what = f"the new drawing of {len(views)} views"
            part = control.call("new_part", {"name": f"Brief {len(views)}"})["modelId"]
            control.call("apply_operations", {"modelId": part, "ops": PLATE})
            made = control.call("new_drawing", {"source": part, "name": f"Brief sheet {len(views)}", "views": views})
            answer = control.request("close_model", {"modelId": made["modelId"]})
            check("result" in answer, f"closing {what} at once: {answer}")
            check(all(m["modelId"] != made["modelId"] for m in control.call("list_models")),
                  f"{what} is still open after its close was answered")
            control.call("close_model", {"modelId": part})

        check_rounded_mouth(desktop, control, 30, 5, "simple")
        check_rounded_mouth(desktop, control, 45, 3, None)
        check_rounded_corners(desktop, control, [(0, 0), (60, 0), (60, 40)])
        check_rounded_corners(desktop, control, [(0, 0), (60, 0), (60, 40), (0, 40)])
        check_hole_grid_callout(desktop, control, {"size": "A3", "scale": 0.5})
        check_hole_grid_callout(desktop, control, {})
        control.close()


if __name__ == "__main__":
    scenario(main)
