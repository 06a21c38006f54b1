#!/usr/bin/env python3
"""The inspector's parameter rows are fields that change the part, and Enter in them runs no command.

A plate whose width and height are the parameters bx and by, beside an
angle parameter tilt. Extrude is run and cancelled once, so that Enter
would repeat it. A value double-clicked in the inspector's Parameters
block, all of it selected and a new one typed with Enter, is the
parameter's new value: 40 into bx in millimetres, 2 into by in inches
(50.8 mm), 30 into tilt; the part takes each, as the closed form of the
plate's volume gives, and no New Extrude opens. Enter with the view
focused still repeats Extrude, so the keys were live throughout.
Run as: inspector_fields_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-session).
"""
import json
import os

from e2e_harness import check, focus_view, scenario, settled, step, wait_for, window_session

FORM = "document.querySelector('[role=dialog][aria-label=\"New Extrude\"]')"
THICK = 5


def field(name):
    selector = "input[aria-label=" + json.dumps(name + " value in the inspector") + "]"
    return f"document.querySelector({json.dumps(selector)})"


def real_double_click(desktop, expression, what):
    """A real double click at the element's centre, once it is on screen and nothing lies over that point."""
    at = desktop.wait_page(
        f"(() => {{ const e = {expression}; if (!e) return false; const r = e.getBoundingClientRect();"
        " if (r.width <= 0 || r.height <= 0) return false; const x = r.left + r.width / 2, y = r.top + r.height / 2;"
        " const hit = document.elementFromPoint(x, y); return hit && (hit === e || e.contains(hit)) ? [x, y] : false; })()",
        30, f"{what} on screen and clear")
    left, top = desktop.page_origin()
    desktop._x("mousemove", str(left + round(at[0])), str(top + round(at[1])), "click", "--repeat", "2", "1", check=True)


def ribbon_extrude(desktop):
    desktop.wait_page("(() => { const t = [...document.querySelectorAll('[role=tab]')].find((e) => e.textContent.trim().startsWith('Model'));"
                      " if (!t) return false; if (t.getAttribute('aria-selected') !== 'true') t.click(); return true; })()",
                      20, "the Model tab")
    desktop.wait_page("(() => { const e = document.querySelector('[aria-label=\"Expand ribbon\"]'); if (e) e.click();"
                      " const b = [...document.querySelectorAll('[role=tabpanel] button')].find((e) => e.textContent.trim() === 'Extrude' && !e.disabled);"
                      " if (!b) return false; b.click(); return true; })()", 30, "the ribbon's Extrude")
    desktop.wait_page(f"!!{FORM}", 30, "the New Extrude form")


def cancel_form(desktop):
    desktop.wait_page(f"(() => {{ const f = {FORM}; const b = f && [...f.querySelectorAll('button')].find((e) => e.textContent.trim() === 'Cancel');"
                      " if (!b) return false; b.click(); return true; })()", 20, "the form's Cancel")
    desktop.wait_page(f"!{FORM}", 20, "the form closes")


def plate(control):
    part = control.call("new_part", {"name": "Plate"})["modelId"]
    control.call("apply_operations", {"modelId": part, "ops": [
        {"op": "set_parameter", "name": "bx", "value": 15},
        {"op": "set_parameter", "name": "by", "value": 10},
        {"op": "set_parameter", "name": "tilt", "value": 0, "unit": "deg"},
        {"op": "add_feature", "feature": {"id": "s1", "type": "sketch", "plane": {"base": "XY"},
                                          "profiles": [{"kind": "rect", "center": [0, 0], "width": "bx", "height": "by"}]}},
        {"op": "add_feature", "feature": {"id": "e1", "type": "extrude", "sketch": "s1", "distance": THICK}}]})
    return part


def main(program):
    for units, edits in [("mm", [("bx", "40", 40.0), ("by", "12.5", 12.5)]),
                         ("in", [("by", "2", 50.8), ("bx", "1.5", 38.1), ("tilt", "30", 30.0)])]:
        with window_session(program) as session:
            step(f"a user who reads lengths in {units}")
            os.makedirs(session.profile.app_folder, exist_ok=True)
            with open(os.path.join(session.profile.app_folder, "preferences.json"), "w") as f:
                json.dump({"units": units}, f)
            desktop = session.start()
            control = desktop.control()
            part = plate(control)
            values = {"bx": 15.0, "by": 10.0, "tilt": 0.0}
            desktop.wait_page("document.title.includes('Plate')", 60, "the page shows the plate")

            step("Extrude run and cancelled: Enter would repeat it")
            ribbon_extrude(desktop)
            cancel_form(desktop)

            for name, typed, expected in edits:
                step(f"{typed} typed into {name}'s row of the inspector, in {units}")
                real_double_click(desktop, field(name), f"{name}'s value in the inspector")
                desktop.wait_page(f"document.activeElement === {field(name)}", 20, f"{name}'s field has the keyboard")
                desktop.keys("ctrl+a", *[{".": "period"}.get(ch, ch) for ch in typed], "Return")
                values[name] = expected
                wait_for(lambda: (lambda d: d if all(abs(d["report"]["parameterValues"].get(k, -1) - v) < 1e-9
                                                     for k, v in values.items()) else None)(
                    control.call("get_document", {"modelId": part})), 30, f"the part takes {name} = {expected}")
                volume = control.call("get_model", {"modelId": part})["bodies"][0]["volume"]
                exact = values["bx"] * values["by"] * THICK
                check(abs(volume - exact) < 1e-6 * exact, f"after {name} = {expected} the plate is {volume} mm³, not {exact}")
                opened = settled(lambda: desktop.evaluate(f"!!{FORM}"), lambda v: v, 3)
                check(not opened, f"Enter in {name}'s field opened New Extrude")
                shown = settled(lambda: desktop.evaluate(f"{field(name)}?.value"), lambda v: v == typed, 20)
                check(shown == typed, f"{name}'s field shows {shown!r} after {typed!r} was typed")

            step("Enter with the view focused repeats Extrude")
            focus_view(desktop)
            desktop.keys("Return")
            desktop.wait_page(f"!!{FORM}", 20, "Enter on the view repeats Extrude")
            cancel_form(desktop)
            control.close()
            desktop.stop()


scenario(main)
