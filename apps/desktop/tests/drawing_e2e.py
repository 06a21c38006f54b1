#!/usr/bin/env python3
"""A drawing sheet in a 1280 x 800 window, with the real program.

A sheet first shown in the window is fitted to the canvas it settles in (the
panes around it already laid out), so the whole sheet lies inside the canvas
and its title block is clear of the sheet tabs. A sheet opened in a larger
window keeps its camera when the window shrinks; "f" and a double-click on
the desk fit it again to the smaller canvas, title block clear of the tabs.
Run as: drawing_e2e.py <vantorel-desktop> [<STEP fixture>, unused] (under xvfb-session).
"""
import subprocess

from e2e_harness import Desktop, Failure, Profile, check, overlaps, scenario, sheet_fitted, sheet_rects, step, wait_for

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
    profile = Profile()
    desktop = None
    try:
        desktop = Desktop(program, profile)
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
        control.close()
    except Failure:
        if desktop:
            print(desktop.log()[-4000:])
        raise
    finally:
        if desktop:
            desktop.stop()


if __name__ == "__main__":
    scenario(main)
