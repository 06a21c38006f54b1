#!/usr/bin/env python3
"""A hole deeper than the part is a through hole to the report, the drawing and the user, with the real program.

A plate 60 x 60 x 20, built through the control socket, gets a tapped M6
hole and a plain Ø8 hole, each 40 deep: both cut through the plate (the
body loses both bores' closed-form volume), the report calls each through
with no depth, its callout "M6x1.0 - 6H THRU" and "Ø8 THRU" (no thread
deeper than the 20 mm of material), and each feature says its depth was
more than the part. The plate's drawing, with automatic dimensions, shows
those callouts in the window. A tapped M20 hole 15 deep in the same plate
stays blind, its drill point reaching 20.2575 mm, and its feature says the
tip breaks through the far side; the body loses the bore and the cone's
frustum within the plate.
Run as: hole_depth_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-session).
"""
import json
import math

from e2e_harness import check, scenario, settled, step, window_session

PLATE = {"id": "p", "type": "box", "size": [60, 60, 20], "center": [0, 0, 10]}
TOP = {"base": "XY", "offset": 20}
SHEET_TEXT = ("(() => { const c = document.querySelector('[data-testid=drawing-canvas]'); if (!c) return null;"
              " return [...c.querySelectorAll('text')].map((t) => t.textContent).join('|'); })()")


def hole(fid, x, y, **options):
    return {"op": "add_feature", "feature": {"id": fid, "type": "hole", "plane": TOP, "points": [[x, y]], **options}}


def part(control, name, ops):
    model = control.call("new_part", {"name": name})["modelId"]
    control.call("apply_operations", {"modelId": model, "ops": [{"op": "add_feature", "feature": PLATE}] + ops})
    return model, control.call("get_document", {"modelId": model})["report"]


def message(report, fid):
    return next(f for f in report["features"] if f["id"] == fid).get("message") or ""


def main(program):
    with window_session(program) as session:
        desktop = session.start()
        control = desktop.control()

        step("a tapped M6 and a plain Ø8 hole, each 40 deep, in a 20 mm plate")
        plate, report = part(control, "Plate", [
            hole("m6", -15, 0, kind="tapped", size="M6", depth=40), hole("d8", 15, 0, diameter=8, depth=40)])
        check(all(f["status"] == "ok" for f in report["features"]), f"the features report {report['features']}")
        volume = report["bodies"][0]["volume"]
        exact = 60 * 60 * 20 - math.pi * (2.5 ** 2 + 4 ** 2) * 20
        check(abs(volume - exact) < 2e-5 * exact, f"the plate is {volume} mm³, not {exact:.3f}: a bore stopped inside")
        holes = {h["feature"]: h for h in report["holes"]}
        for fid, callout in [("m6", ["M6x1.0 - 6H THRU"]), ("d8", ["Ø8 THRU"])]:
            h = holes[fid]
            check(h["through"] is True and "depth" not in h and "drillPoint" not in h and h["callout"] == callout,
                  f"the report calls {fid} {h}, not through with {callout}")
            said = message(report, fid)
            check(said == "hole depth 40 mm is more than the part (20 mm of material at points[0]): the hole runs"
                          " through and is called out THRU", f"{fid} says {said!r}")
        threads = report.get("threads", [])
        check(len(threads) == 1 and abs(threads[0]["length"] - 20) < 1e-6,
              f"the M6 thread runs {[t.get('length') for t in threads]} mm in 20 mm of material")

        step("the plate's drawing calls both holes out THRU")
        control.call("new_drawing", {"source": plate, "name": "Plate sheet", "autoDimension": True})
        desktop.wait_page("document.title.includes('Plate sheet')", 60, "the page shows the drawing")
        # The page draws a callout's text in pieces, one after the other (a symbol between them).
        joined = lambda t: t.replace("|", "")
        texts = settled(lambda: desktop.evaluate(SHEET_TEXT),
                        lambda t: t is not None and "M6x1.0 - 6H THRU" in joined(t) and "Ø8 THRU" in joined(t), 60)
        check(texts is not None and "M6x1.0 - 6H THRU" in joined(texts) and "Ø8 THRU" in joined(texts),
              f"the sheet's texts: {texts!r}")
        check("37" not in texts.split("|") and "40" not in texts.split("|"),
              f"the sheet still prints a depth of 40 or a 37 mm thread: {texts!r}")

        step("a tapped M20 hole 15 deep: its drill point breaks through the floor")
        deep, report = part(control, "Deep", [hole("m20", 0, 0, kind="tapped", size="M20", depth=15)])
        h = report["holes"][0]
        check(h["through"] is False and h["depth"] == 15 and h["callout"][0] == "Ø17.5 ↧15", f"the M20 hole: {h}")
        said = message(report, "m20")
        check(said == "the drill point reaches 20.2575 mm deep, past the part (20 mm of material at points[0]):"
                      " its tip breaks through the far side", f"the M20 hole says {said!r}")
        r, tip = 17.5 / 2, 17.5 / 2 / math.tan(math.radians(59))
        inside = r * (tip - 5) / tip  # the cone's radius at the floor
        frustum = math.pi * 5 / 3 * (r * r + r * inside + inside * inside)
        exact = 60 * 60 * 20 - math.pi * r * r * 15 - frustum
        volume = report["bodies"][0]["volume"]
        check(abs(volume - exact) < 2e-5 * exact, f"the plate with the M20 hole is {volume} mm³, not {exact:.3f}")
        control.close()
        desktop.stop()


scenario(main)
