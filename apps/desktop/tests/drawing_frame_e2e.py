#!/usr/bin/env python3
"""An auto-dimensioned drawing of a plate full of holes keeps its callout inside the frame, in the real window.

A plate 250 x 250 x 10 with a grid of through holes in one hole feature
(20 x 20 of 4 mm, and 5 x 5 of 8 mm) gets a new drawing with automatic
dimensions: A3, 1:2. On the sheet the window shows, every text lies inside
the frame, 10 mm in from the paper's edges, or wholly in the margin where
only the zone marks stand, and the holes' callout ("400X Ø4 THRU") is among
the texts inside.
Run as: drawing_frame_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-session).
"""
import json

from e2e_harness import check, scenario, settled, step, window_session

# Each text of the shown sheet in paper millimetres: [text, left, top, right, bottom], and the paper's size in mm.
SHEET_WORDS = ("JSON.stringify((() => { const c = document.querySelector('[data-testid=drawing-canvas]');"
               " const paper = c && c.querySelector('svg > g > rect'); if (!paper) return null;"
               " const p = paper.getBoundingClientRect(); const w = Number(paper.getAttribute('width'));"
               " const h = Number(paper.getAttribute('height')); const k = w / p.width;"
               " return { size: [w, h], texts: [...c.querySelectorAll('text')].map((t) => { const b = t.getBoundingClientRect();"
               " return [t.textContent, (b.left - p.left) * k, (b.top - p.top) * k, (b.right - p.left) * k, (b.bottom - p.top) * k]; }) }; })())")
FRAME = 10


def plate_ops(n, first, pitch, diameter):
    points = [[first + pitch * i, first + pitch * j] for i in range(n) for j in range(n)]
    return [{"op": "add_feature", "feature": {"id": "p", "type": "box", "size": [250, 250, 10]}},
            {"op": "add_feature", "feature": {"id": "h", "type": "hole", "plane": {"base": "XY", "offset": 10},
                                              "points": points, "diameter": diameter, "through": True}}]


def main(program):
    with window_session(program) as session:
        desktop = session.start()
        control = desktop.control()
        for n, first, pitch, diameter in [(20, 30, 10, 4), (5, 25, 50, 8)]:
            what = f"a plate with {n} x {n} holes of {diameter}"
            step(what)
            plate = control.call("new_part", {"name": f"Plate {n}"})["modelId"]
            control.call("apply_operations", {"modelId": plate, "ops": plate_ops(n, first, pitch, diameter)})
            name = f"Plate {n} sheet"
            control.call("new_drawing", {"source": plate, "name": name, "autoDimension": True})
            desktop.wait_page(f"document.title.includes({json.dumps(name)})", 60, f"{what}: the page shows the drawing")
            callout = f"{n * n}X Ø{diameter:g} THRU"

            def read():
                found = desktop.evaluate(SHEET_WORDS)
                return json.loads(found) if found else None
            # The page draws the callout's text in pieces, one after the other.
            shown = settled(read, lambda s: s is not None and callout in "".join(t[0] for t in s["texts"]), 60)
            check(shown is not None, f"{what}: no sheet shown")
            w, h = shown["size"]
            check(abs(w - 420) < 1e-6 and abs(h - 297) < 1e-6, f"{what}: the sheet is {w} x {h} mm, not A3")
            inside_texts = []
            for text, left, top, right, bottom in shown["texts"]:
                if not text.strip():
                    continue
                inside = left >= FRAME and right <= w - FRAME and top >= FRAME and bottom <= h - FRAME
                margin = right <= FRAME or left >= w - FRAME or bottom <= FRAME or top >= h - FRAME
                check(inside or (margin and len(text.strip()) == 1),
                      f"{what}: {text!r} spans x {left:.1f} to {right:.1f} mm, y {top:.1f} to {bottom:.1f} mm:"
                      f" over the frame at {FRAME} mm from the edges")
                if inside:
                    inside_texts.append(text)
            check(callout in "".join(inside_texts), f"{what}: {callout!r} is not inside the frame: {inside_texts}")
        control.close()
        desktop.stop()


scenario(main)
