#!/usr/bin/env python3
"""Editing a sketch in the window: its own undo, leaving it, and what its outline holds.

Two lines drawn with real clicks and one of them trimmed: Ctrl+Z, Edit > Undo
in the native menu and Ctrl+Y step back and forth through the sketch's own
edits (the part's history is not touched); "Exit without saving" on the changed
sketch asks first (Keep editing stays, Discard changes leaves and the part
keeps its sketch as it was), while an unchanged sketch is left at once. A
filleted L whose free ends' horizontal distance is typed so small that a leg
runs back over the fillet's end says where the outline folds back, for two
sizes. A rectangle or a U drawn on the edge of an outline is named as left out
of the region. A circle touching a round outline or a plate's rounded corner
from inside extrudes to the closed-form volume, as one touching a straight
side does, at two sizes.
Run as: sketching_e2e.py <vantorel-desktop> (under xvfb-session).
"""
import json
import math

from e2e_harness import Failure, check, scenario, settled, step, window_session

PANEL = "document.querySelector('[role=dialog][aria-label=\"Edit sketch\"]')"
STATUS = "document.querySelector('[data-testid=sketch-status]')?.textContent ?? null"
# The sketch as the overlay draws it: every solid polyline (entities, dimensions, the grid), the
# status line and the relation count; dashed previews and markers are left out.
LOOK = ("JSON.stringify((() => { const o = document.querySelector('[data-testid=sketch-overlay] svg'); if (!o) return null;"
        " const paths = [...o.querySelectorAll('path')].filter((p) => !p.getAttribute('stroke-dasharray') && p.getAttribute('fill') === 'none')"
        ".map((p) => p.getAttribute('d')).sort();"
        " const rel = [...document.querySelectorAll('[role=dialog] summary')].map((s) => s.textContent).filter((t) => t.startsWith('Relations'));"
        f" return {{ paths, status: {STATUS}, rel }}; }})())")


def part_with(control, desktop, name, features):
    made = control.call("new_part", {"name": name})["modelId"]
    ops = [{"op": "add_feature", "feature": f} for f in features]
    control.call("apply_operations", {"modelId": made, "ops": ops})
    desktop.wait_page(f"document.title.includes({json.dumps(name)})", 60, f"the page shows {name}")
    return made


def open_sketch(desktop, row):
    """Double-clicks the sketch's row in the history, as a user opens it for editing."""
    desktop.wait_page(
        "(() => { const h = document.querySelector('section[aria-label=History]'); if (!h) return false;"
        f" const e = [...h.querySelectorAll('*')].find((x) => x.childElementCount === 0 && x.textContent.trim() === {json.dumps(row)});"
        " if (!e) return false; e.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })); return true; })()",
        30, f"{row} in the history")
    desktop.wait_page(f"{PANEL} !== null && !({STATUS} ?? 'Solving').includes('Solving')", 60, "the sketch editor is open and solved")


def panel_text(desktop):
    return desktop.evaluate(f"{PANEL}?.innerText ?? ''")


def click_panel(desktop, text, where=PANEL):
    desktop.wait_page(f"(() => {{ const b = [...({where})?.querySelectorAll('button') ?? []]"
                      f".find((e) => e.textContent.trim().replace(/\\u00ad/g, '') === {json.dumps(text)} && !e.disabled);"
                      " if (!b) return false; b.click(); return true; })()", 30, f"the button {text!r}")


def sketch_to_page(desktop, labels):
    """The affine map from sketch millimetres to page pixels, fitted to dimension labels at known places."""
    centres = desktop.evaluate(
        "JSON.stringify([...document.querySelectorAll('[data-testid=sketch-overlay] button')].map((b) => {"
        " const r = b.getBoundingClientRect(); return [b.textContent.trim(), (r.left + r.right) / 2, (r.top + r.bottom) / 2]; }))")
    by_text = {t: (x, y) for t, x, y in json.loads(centres)}
    pairs = [(at, by_text.get(text)) for text, at in labels]
    check(all(p for _, p in pairs), f"the dimension labels {labels} are not all shown: {by_text}")

    def solve(rows, rhs):  # Cramer's rule on 3 × 3
        def det(m):
            return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                    + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))
        d = det(rows)
        out = []
        for k in range(3):
            m = [list(r) for r in rows]
            for i in range(3):
                m[i][k] = rhs[i]
            out.append(det(m) / d)
        return out
    rows = [[u, v, 1.0] for (u, v), _ in pairs]
    ax = solve(rows, [p[0] for _, p in pairs])
    ay = solve(rows, [p[1] for _, p in pairs])
    return lambda u, v: (ax[0] * u + ax[1] * v + ax[2], ay[0] * u + ay[1] * v + ay[2])


def look(desktop):
    return json.loads(desktop.evaluate(LOOK))


def changed_look(desktop, park, before, what, seconds=30):
    """The sketch's look once it differs from `before` and holds still, with the pointer parked."""
    park()
    def read():
        first = look(desktop)
        desktop.evaluate("new Promise((r) => setTimeout(() => r(true), 300))")
        return first if first == look(desktop) and "Solving" not in str(first["status"]) else None
    now = settled(read, lambda v: v is not None and v != before, seconds)
    check(now is not None and now != before, f"{what}: the sketch did not change from {(before or {}).get('status')}")
    return now


def native_edit_item(desktop, downs):
    """Edit > (the item `downs` below the top) in the native menu bar, by its keys."""
    desktop.keys("F10", "Right", *(["Down"] * downs), "Return")


def undo_inside_a_sketch(desktop, control):
    step("two lines drawn and one trimmed: Ctrl+Z, Edit > Undo and Ctrl+Y step through the sketch's own edits")
    model = part_with(control, desktop, "Undo sketch", [
        {"id": "s1", "type": "sketch", "plane": {"base": "XY"}, "entities": [
            {"type": "line", "id": "l1", "start": [0, 0], "end": [40, 0]},
            {"type": "line", "id": "l2", "start": [40, 0], "end": [40, 30]},
            {"type": "line", "id": "l3", "start": [0, 5], "end": [0, 25]}],
         "dimensions": [
             {"id": "d1", "type": "length", "refs": ["l1"], "value": 40, "label": [20, -8]},
             {"id": "d2", "type": "length", "refs": ["l2"], "value": 30, "label": [48, 15]},
             {"id": "d3", "type": "length", "refs": ["l3"], "value": 20, "label": [-8, 15]}]}])
    history = len(control.call("get_document", {"modelId": model})["document"]["features"])
    open_sketch(desktop, "Sketch 1")
    at = sketch_to_page(desktop, [("40", (20, -8)), ("30", (48, 15)), ("20", (-8, 15))])
    park = lambda: desktop._x("mousemove", *map(str, screen(desktop, at(30, 28))), check=True)
    looks = [changed_look(desktop, park, None, "the opened sketch")]

    def click(u, v):
        # Moved there first and pressed a moment later, as a hand does: the press lands where the pointer is.
        x, y = screen(desktop, at(u, v))
        desktop._x("mousemove", str(x), str(y), "sleep", "0.15", "click", "1", check=True)

    def edit(tool, points, what):
        # A press lost on a loaded machine leaves the tool at its start after Escape: tried again then.
        for attempt in range(3):
            click_panel(desktop, tool)
            for p in points:
                click(*p)
            desktop.keys("Escape", "Escape")
            try:
                looks.append(changed_look(desktop, park, looks[-1], what, seconds=10 * (attempt + 1)))
                return
            except Failure:
                step(f"{what}: no change seen after attempt {attempt + 1}")
        raise Failure(f"{what}: the sketch did not change after three attempts")

    edit("Line", [(20, 5), (20, 25)], "the first line")
    edit("Line", [(10, 15), (30, 15)], "the second line")
    edit("Trim", [(26, 15)], "the trim")
    check(len(set(json.dumps(x) for x in looks)) == 4, "every edit changed the sketch")

    desktop.keys("ctrl+z")
    check(changed_look(desktop, park, looks[3], "Ctrl+Z") == looks[2], "Ctrl+Z takes back the trim")
    native_edit_item(desktop, 1)
    check(changed_look(desktop, park, looks[2], "Edit > Undo") == looks[1], "Edit > Undo takes back the second line")
    desktop.keys("ctrl+y")
    check(changed_look(desktop, park, looks[1], "Ctrl+Y") == looks[2], "Ctrl+Y brings the second line back")
    native_edit_item(desktop, 2)
    check(changed_look(desktop, park, looks[2], "Edit > Redo") == looks[3], "Edit > Redo brings the trim back")
    check(len(control.call("get_document", {"modelId": model})["document"]["features"]) == history,
          "the part's history is untouched by the sketch's undo")

    step("leaving the changed sketch without saving asks first; Keep editing stays, Discard changes leaves")
    click_panel(desktop, "Exit without saving")
    question = "document.querySelector('[role=alertdialog][aria-label=\"Leave the sketch without saving?\"]')"
    desktop.wait_page(f"{question} !== null", 30, "the question about the changes")
    check(look(desktop) == looks[3], "the question keeps the sketch as it was")
    click_panel(desktop, "Keep editing", question)
    desktop.wait_page(f"{question} === null && {PANEL} !== null", 30, "the sketch stays open after Keep editing")
    click_panel(desktop, "Exit without saving")
    click_panel(desktop, "Discard changes", question)
    desktop.wait_page(f"{PANEL} === null", 30, "the sketch closes after Discard changes")
    sketch = control.call("get_document", {"modelId": model})["document"]["features"][0]
    check([e["id"] for e in sketch["entities"]] == ["l1", "l2", "l3"], f"the part keeps its sketch: {sketch}")

    step("an unchanged sketch is left at once")
    open_sketch(desktop, "Sketch 1")
    click_panel(desktop, "Exit without saving")
    desktop.wait_page(f"{PANEL} === null", 30, "the unchanged sketch closes at once")


def screen(desktop, page_point):
    left, top = desktop.page_origin()
    return left + round(page_point[0]), top + round(page_point[1])


def type_into(desktop, selector, text):
    """Focuses a field, selects its text and types `text` through the X server."""
    desktop.wait_page(f"(() => {{ const e = document.querySelector({json.dumps(selector)}); if (!e) return false;"
                      " e.focus(); e.select?.(); return document.activeElement === e; })()", 30, f"the field {selector}")
    desktop.keys("ctrl+a")
    desktop._x("type", "--delay", "60", text, check=True)


def filleted_l(r, length, distance):
    """An L of two lines whose corner is filleted r, its free ends `distance` apart horizontally."""
    return {"id": "s1", "type": "sketch", "plane": {"base": "XY"}, "entities": [
        {"type": "line", "id": "l1", "start": [0, length], "end": [0, r]},
        {"type": "arc", "id": "a1", "center": [r, r], "start": [0, r], "end": [r, 0]},
        {"type": "line", "id": "l2", "start": [r, 0], "end": [distance, 0]}],
        "constraints": [
            {"id": "k1", "type": "coincident", "refs": ["l1.end", "a1.start"]},
            {"id": "k2", "type": "coincident", "refs": ["a1.end", "l2.start"]},
            {"id": "k3", "type": "tangent", "refs": ["l1", "a1"]},
            {"id": "k4", "type": "tangent", "refs": ["a1", "l2"]},
            {"id": "k5", "type": "vertical", "refs": ["l1"]},
            {"id": "k6", "type": "horizontal", "refs": ["l2"]}],
        "dimensions": [
            {"id": "d1", "type": "radius", "refs": ["a1"], "value": r, "label": [r + 5, r + 5]},
            {"id": "d2", "type": "horizontal_distance", "refs": ["l1.start", "l2.end"], "value": distance,
             "label": [distance / 2, -8]}]}


def a_dimension_that_folds_the_outline(desktop, control):
    for r, length, distance, typed in ((2, 30, 24.11, "1"), (5, 60, 48, "3")):
        step(f"an L filleted R{r}: its free ends {typed} apart fold the leg back over the fillet, and the sketch says where")
        part_with(control, desktop, f"Folded L{r}", [filleted_l(r, length, distance)])
        open_sketch(desktop, "Sketch 1")
        check("folds back" not in panel_text(desktop), f"the L as drawn: {panel_text(desktop)}")
        picked = desktop.evaluate(
            "(() => { const rows = [...document.querySelectorAll('[role=dialog][aria-label=\"Edit sketch\"] *')]"
            ".filter((e) => e.childElementCount === 0 && e.textContent.startsWith('d2 ·'));"
            " if (!rows.length) return false; let box = rows[0]; while (box && !box.querySelector('input')) box = box.parentElement;"
            " if (!box) return false; box.querySelector('input').setAttribute('data-e2e', 'd2'); return true; })()")
        check(picked, f"the dimension row of d2: {panel_text(desktop)}")
        type_into(desktop, "input[data-e2e=d2]", typed)
        text = settled(lambda: panel_text(desktop), lambda t: "folds back" in t, 30)
        check("the profile folds back on itself at (" in text and "'l2'" in text and "'a1'" in text,
              f"R{r}, {typed}: the panel names no fold: {text}")
        check("0 regions" in text, f"R{r}: a folded outline is no region: {text}")
        click_panel(desktop, "Exit without saving")
        click_panel(desktop, "Discard changes", "document.querySelector('[role=alertdialog]')")
        desktop.wait_page(f"{PANEL} === null", 30, "the sketch closes")


def outline_with_notch(u):
    entities = [{"type": "line", "id": "o1", "start": [0, 0], "end": [60, 0]},
                {"type": "line", "id": "o2", "start": [60, 0], "end": [60, 30]},
                {"type": "line", "id": "o3", "start": [60, 30], "end": [0, 30]},
                {"type": "line", "id": "o4", "start": [0, 30], "end": [0, 0]}]
    if not u:
        entities.append({"type": "line", "id": "r1", "start": [20, 0], "end": [40, 0]})
    entities += [{"type": "line", "id": "r2", "start": [40, 0], "end": [40, 10]},
                 {"type": "line", "id": "r3", "start": [40, 10], "end": [20, 10]},
                 {"type": "line", "id": "r4", "start": [20, 10], "end": [20, 0]}]
    return {"id": "s1", "type": "sketch", "plane": {"base": "XY"}, "entities": entities}


def loops_on_the_outline(desktop, control):
    for u in (False, True):
        what = "a U" if u else "a rectangle"
        step(f"{what} drawn on the bottom edge of the outline is named as left out of the region")
        part_with(control, desktop, f"Notched {'U' if u else 'rect'}", [outline_with_notch(u)])
        open_sketch(desktop, "Sketch 1")
        text = settled(lambda: panel_text(desktop), lambda t: "Inside an outline" in t, 20)
        check("1 region" in text and "Inside an outline, not used as a region: r2, r3, r4" in text,
              f"{what}: the panel does not say what was left out: {text}")
        click_panel(desktop, "Exit without saving")
        desktop.wait_page(f"{PANEL} === null", 30, "the unchanged sketch closes")

    for k in (1.0, 2.54):
        plate = [{"type": "line", "id": "p1", "start": [0, 0], "end": [60 * k, 0]},
                 {"type": "line", "id": "p2", "start": [60 * k, 0], "end": [60 * k, 20 * k]},
                 {"type": "arc", "id": "p3", "center": [50 * k, 20 * k], "start": [60 * k, 20 * k], "end": [50 * k, 30 * k]},
                 {"type": "line", "id": "p4", "start": [50 * k, 30 * k], "end": [0, 30 * k]},
                 {"type": "line", "id": "p5", "start": [0, 30 * k], "end": [0, 0]}]
        corner = [k * (50 + 6 * math.sqrt(0.5)), k * (20 + 6 * math.sqrt(0.5))]
        cases = [
            ("r5 touching r20 from inside", [{"type": "circle", "id": "c1", "center": [0, 0], "radius": 20 * k},
                                             {"type": "circle", "id": "c2", "center": [15 * k, 0], "radius": 5 * k}],
             math.pi * (400 - 25)),
            ("r4 touching the plate's R10 corner", plate + [{"type": "circle", "id": "c1", "center": corner, "radius": 4 * k}],
             1700 + 25 * math.pi - 16 * math.pi),
            ("r10 touching the plate's straight side",
             plate + [{"type": "circle", "id": "c1", "center": [30 * k, 10 * k], "radius": 10 * k}],
             1700 + 25 * math.pi - 100 * math.pi),
        ]
        for i, (name, entities, area) in enumerate(cases):
            step(f"{name}, {k} times the size: the profile extrudes to the closed-form volume")
            sketch = {"id": "s1", "type": "sketch", "plane": {"base": "XY"}, "entities": entities}
            model = part_with(control, desktop, f"Touch {k} {i}",
                              [sketch, {"id": "e1", "type": "extrude", "sketch": "s1", "distance": 5}])
            expected = 5 * area * k ** 2
            bodies = settled(lambda: control.call("get_model", {"modelId": model})["bodies"], lambda b: len(b) == 1, 20)
            check(len(bodies) == 1, f"{name} ({k}): no body; the window says: {desktop.page_text()}")
            check(abs(bodies[0]["volume"] - expected) < 1e-3 * expected, f"{name} ({k}): {bodies[0]['volume']} for {expected}")
            check("crosses the outline" not in desktop.page_text(), f"{name} ({k}): the window says it crosses")


def main(program):
    with window_session(program) as session:
        desktop = session.start()
        control = desktop.control()
        undo_inside_a_sketch(desktop, control)
        a_dimension_that_folds_the_outline(desktop, control)
        loops_on_the_outline(desktop, control)
        control.close()
        desktop.stop()


scenario(main)
