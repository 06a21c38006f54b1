#!/usr/bin/env python3
"""A parameter typed into the window's parameter table moves what it places.

A plate 100 x 60 x 8 carries a boss of radius 8 whose base stands at x = bx
and a hole of diameter 8 through it at the same x. The user opens the
parameters panel from the History's bx row and types 30 into bx's value
field: the part the window then holds has boss and hole together at x 30,
as a forced rebuild and the closed form give, and the parameter cannot be
deleted while the boss's base names it.
Run as: parameters_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-session).
"""
import json
import math

from e2e_harness import check, scenario, settled, step, wait_for, window_session

# Plate, plus the boss, less the hole through boss and plate: the same
# wherever bx puts them together (a boss left behind gives 49524.9).
VOLUME = 100 * 60 * 8 + math.pi * 8 ** 2 * 10 - math.pi * 4 ** 2 * 18


def find(selector, text=None):
    """A page expression for the first `selector` element (whose text is `text`, when given)."""
    if text is None:
        return f"document.querySelector({json.dumps(selector)})"
    return (f"[...document.querySelectorAll({json.dumps(selector)})]"
            f".find((e) => e.textContent.trim() === {json.dumps(text)})")


def real_click(desktop, what, selector, text=None):
    """A real click at the element's centre, once it is on screen and nothing lies over that point."""
    at = desktop.wait_page(
        f"(() => {{ const e = {find(selector, text)}; if (!e) return false; const r = e.getBoundingClientRect();"
        " if (r.width <= 0 || r.height <= 0) return false; const x = r.left + r.width / 2, y = r.top + r.height / 2;"
        " const hit = document.elementFromPoint(x, y); return hit && (hit === e || e.contains(hit)) ? [x, y] : false; })()",
        30, f"{what} on screen and clear")
    desktop.click_page(at[0], at[1])


def part_state(report):
    """What the part shows and measures: its features' outcomes, bodies and holes."""
    bodies = [(round(b["volume"], 3), [round(x, 6) for x in b["bbox"]["min"] + b["bbox"]["max"]], b["faceCount"])
              for b in report["bodies"]]
    holes = [[round(x, 6) for x in h["origin"]] for h in report.get("holes", [])]
    features = [(f["id"], f["status"], f.get("message")) for f in report["features"]]
    return {"bodies": bodies, "holes": holes, "features": features}


def main(program):
    with window_session(program) as session:
        desktop = session.start()
        control = desktop.control()

        step("a plate whose boss and hole stand at x = bx")
        part = control.call("new_part", {"name": "Plate"})["modelId"]
        control.call("apply_operations", {"modelId": part, "ops": [
            {"op": "set_parameter", "name": "bx", "value": 20},
            {"op": "add_feature", "feature": {"id": "plate", "type": "box", "size": [100, 60, 8], "center": [0, 0, 4]}},
            {"op": "add_feature", "feature": {"id": "boss", "type": "cylinder", "radius": 8, "height": 10,
                                              "base": ["bx", 0, 8], "operation": "add"}},
            {"op": "add_feature", "feature": {"id": "bore", "type": "hole", "plane": {"base": "XY", "offset": 18},
                                              "points": [["bx", 0]], "diameter": 8, "through": True}}]})
        desktop.wait_page("document.title.includes('Plate')", 60, "the page shows the plate")

        step("30 typed into bx's value field of the parameters panel")
        real_click(desktop, "the History's bx row", "[role=treeitem] span.font-mono", "bx")
        field = "input[aria-label='bx value']"
        real_click(desktop, "bx's value field", field)
        desktop.wait_page(f"document.activeElement === {find(field)}", 20, "bx's value field has the keyboard")
        desktop.keys("ctrl+a", "3", "0", "Return")
        report = wait_for(lambda: (lambda r: r if r["parameterValues"].get("bx") == 30 else None)(
            control.call("get_document", {"modelId": part})["report"]), 60, "the part takes bx = 30")
        shown = part_state(report)
        check(all(s == "ok" for _, s, _ in shown["features"]), f"the features report {shown['features']}")
        check(len(shown["bodies"]) == 1 and abs(shown["bodies"][0][0] - VOLUME) < 1e-3 * VOLUME,
              f"the part's volume is {shown['bodies']}, not {VOLUME:.3f}: the boss stayed behind its hole")
        check(shown["holes"] == [[30, 0, 18]], f"the hole stands at {shown['holes']}")
        typed = settled(lambda: desktop.evaluate(f"{find(field)}?.value"), lambda v: v == "30", 20)
        check(typed == "30", f"bx's value field shows {typed!r}")

        step("what the window holds is what a forced rebuild gives")
        rebuilt = control.call("rebuild_part", {"modelId": part, "force": True})
        check(part_state(rebuilt["report"]) == shown,
              f"a forced rebuild gives {part_state(rebuilt['report'])}, the edit left {shown}")

        step("bx cannot be deleted while the boss's base names it")
        refused = control.request("apply_operations", {"modelId": part,
                                                       "ops": [{"op": "delete_parameter", "name": "bx"}]})
        said = json.dumps(refused)
        check("error" in refused and "feature 'boss'" in said, f"deleting bx answered {said}")
        params = control.call("get_document", {"modelId": part})["document"]["parameters"]
        check([p["name"] for p in params] == ["bx"], f"the part's parameters are {params}")
        desktop.stop()


scenario(main)
