#!/usr/bin/env python3
"""Through all from a body's face, with Operation left at Auto, in the real window.

A block 60 x 40 x 30 carries sketches on its faces. A new Extrude of one,
with only Through all ticked, is a cut into the body: the form shows Cut and
Reverse, says OK, and the block keeps its size and loses the profile's
prism through it, on the top face with a circle and on a side face with a
rectangle, in millimetres and in inches. Join chosen by hand with Through
all is refused before OK with the way in, and the block stays as it was;
Auto chosen again after Through all picked Reverse and Cut stays a cut and
takes the square's prism, never OK with nothing done.
Run as: through_all_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-session).
"""
import json
import math

from e2e_harness import check, scenario, settled, step, wait_for, window_session
from extrude_form import (FORM, checked_radio, click_radio, click_ribbon_extrude, form_status, model_tab,
                          tick_through_all)

SIZE = [60, 40, 30]
# The +X face's sketch plane runs u along +Y and v along +Z from the foot of the origin: mid-height,
# clear of the top circle's bore (y 15..25).
SIDE_CENTER = [8, 15]


def form_button(desktop, label, what):
    """Clicks the form's button `label` (by its aria-label or its text) once it can be clicked."""
    desktop.wait_page(f"(() => {{ const f = {FORM}; const b = f && [...f.querySelectorAll('button')]"
                      f".find((e) => e.getAttribute('aria-label') === {json.dumps(label)} || e.textContent.trim() === {json.dumps(label)});"
                      " if (!b || b.disabled) return false; b.click(); return true; })()", 30, what)


def open_extrude(desktop, sketch_name):
    """The ribbon's Extrude, with the sketch `sketch_name` chosen in its form."""
    model_tab(desktop)
    # A click while the part still takes the last OK in can go unanswered: clicked again until the form is up.
    for attempt in range(3):
        click_ribbon_extrude(desktop)
        if settled(lambda: desktop.evaluate(f"!!{FORM}"), lambda up: up, 15):
            break
    desktop.wait_page(f"!!{FORM}", 30, "the New Extrude form")
    desktop.wait_page(f"(() => {{ const f = {FORM}; const s = f && f.querySelector('select');"
                      f" const o = s && [...s.options].find((e) => e.text === {json.dumps(sketch_name)}); if (!o) return false;"
                      " if (s.value !== o.value) { Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, o.value);"
                      " s.dispatchEvent(new Event('change', { bubbles: true })); } return true; })()", 30, f"{sketch_name} in the form")


def body(control, part):
    bodies = control.call("get_model", {"modelId": part})["bodies"]
    check(len(bodies) == 1, f"the part holds {len(bodies)} bodies")
    b = bodies[0]
    return b["volume"], [round(hi - lo, 6) for lo, hi in zip(b["bbox"]["min"], b["bbox"]["max"])]


def extrudes(control, part):
    return [f for f in control.call("get_document", {"modelId": part})["document"]["features"] if f.get("type") == "extrude"]


def block(control):
    part = control.call("new_part", {"name": "Block"})["modelId"]
    # Sketches on the top face (u, v along X, Y) and on the +X side face.
    control.call("apply_operations", {"modelId": part, "ops": [
        {"op": "add_feature", "feature": {"id": "f1", "type": "box", "size": SIZE}},
        {"op": "add_feature", "feature": {"id": "top", "type": "sketch", "name": "Top circle", "plane": {"face": {"plane": "max_z"}},
                                          "profiles": [{"kind": "circle", "center": [30, 20], "radius": 5}]}},
        {"op": "add_feature", "feature": {"id": "side", "type": "sketch", "name": "Side slot", "plane": {"face": {"plane": "max_x"}},
                                          "profiles": [{"kind": "rect", "center": SIDE_CENTER, "width": 8, "height": 4}]}},
        {"op": "add_feature", "feature": {"id": "boss", "type": "sketch", "name": "Top square", "plane": {"face": {"plane": "max_z"}},
                                          "profiles": [{"kind": "rect", "center": [10, 10], "width": 6, "height": 6}]}}]})
    return part


def main(program):
    # Each unit in a profile of its own whose preferences say it, as a user who chose it in Settings.
    for units, cases in [("mm", [("Top circle", math.pi * 5 ** 2 * 30), ("Side slot", 8 * 4 * 60)]),
                         ("in", [("Side slot", 8 * 4 * 60), ("Top circle", math.pi * 5 ** 2 * 30)])]:
        with window_session(program) as session:
            session.profile.write_preferences({"units": units})
            desktop = session.start()
            control = desktop.control()
            part = block(control)
            desktop.wait_page("document.title.includes('Block')", 60, "the page shows the block")
            volume, size = body(control, part)
            check(size == SIZE and abs(volume - 60 * 40 * 30) < 1e-6 * volume, f"the block is {size}, {volume} mm³")

            for sketch_name, removed in cases:
                step(f"Through all from {sketch_name} with Auto, in {units}")
                open_extrude(desktop, sketch_name)
                tick_through_all(desktop)
                operation = settled(lambda: checked_radio(desktop, "Operation"), lambda o: o == "Cut", 20)
                check(operation == "Cut" and checked_radio(desktop, "Direction") == "Reverse",
                      f"Through all from {sketch_name} with Auto stands at {operation}, {checked_radio(desktop, 'Direction')}")
                status = settled(lambda: form_status(desktop), lambda s: s is not None and s.startswith("OK"), 30)
                check(status.startswith("OK") and "nothing" not in status, f"the form says {status!r}")
                form_button(desktop, "OK", "the form's OK")
                desktop.wait_page(f"!{FORM}", 30, "the form closes")
                count = len(extrudes(control, part))
                written = wait_for(lambda: (lambda e: e[-1] if len(e) == count and e[-1].get("through") else None)(
                    extrudes(control, part)), 30, "the cut is written")
                check(written.get("operation") == "cut" and written.get("direction") == "reverse",
                      f"the feature written from {sketch_name}: {written}")
                after, size = body(control, part)
                check(size == SIZE, f"through all from {sketch_name} left the block {size}, not {SIZE}")
                check(abs(volume - after - removed) < 1e-3 * removed,
                      f"through all from {sketch_name} took {volume - after} mm³, not {removed}")
                volume = after

            step(f"Join chosen by hand with Through all is refused before OK, in {units}")
            open_extrude(desktop, "Top square")
            tick_through_all(desktop)
            click_radio(desktop, "Operation", "Join")
            status = settled(lambda: form_status(desktop), lambda s: s is not None and "no material" in s, 30)
            check("no material of the body" in status and "thin boss" in status and "cut" in status,
                  f"a through-all join from the top face says {status!r}")
            ok_enabled = desktop.evaluate(f"(() => {{ const f = {FORM}; const b = f && [...f.querySelectorAll('button')]"
                                          ".find((e) => e.getAttribute('aria-label') === 'OK'); return !!b && !b.disabled; })()")
            check(not ok_enabled, "OK can be clicked on a refused through-all join")
            form_button(desktop, "Cancel", "the form's Cancel")
            desktop.wait_page(f"!{FORM}", 20, "the form closes")
            check(body(control, part) == (volume, SIZE), f"the refused join changed the block: {body(control, part)}")

            step(f"Auto chosen again after Through all picked Reverse and Cut still cuts, in {units}")
            open_extrude(desktop, "Top square")
            tick_through_all(desktop)
            settled(lambda: checked_radio(desktop, "Operation"), lambda o: o == "Cut", 20)
            click_radio(desktop, "Operation", "Auto")
            status = settled(lambda: form_status(desktop), lambda s: s is not None and s.startswith("OK"), 30)
            operation, direction = checked_radio(desktop, "Operation"), checked_radio(desktop, "Direction")
            check(operation == "Cut" and direction == "Reverse" and status.startswith("OK"),
                  f"Through all then Auto stands at {operation}, {direction} and says {status!r}")
            count = len(extrudes(control, part))
            form_button(desktop, "OK", "the form's OK")
            desktop.wait_page(f"!{FORM}", 30, "the form closes")
            written = wait_for(lambda: (lambda e: e[-1] if len(e) == count + 1 else None)(extrudes(control, part)), 30,
                               "the cut is written")
            after, size = body(control, part)
            # The square's prism (x 7..13, y 7..13) less what the side slot (y 4..12, z 13..17) took of it.
            removed = 6 * 6 * 30 - 6 * 5 * 4
            check(written.get("operation") == "cut" and size == SIZE and abs(volume - after - removed) < 1e-3 * removed,
                  f"through all then Auto wrote {written} and took {volume - after} mm³, not {removed}")
            control.close()
            desktop.stop()


scenario(main)
