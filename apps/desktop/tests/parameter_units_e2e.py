#!/usr/bin/env python3
"""One parameter reads and shows a typed length by one rule in both of its fields.

A user who reads lengths in inches; a plate bx x 10 x 5 with bx = 25.4 mm.
The inspector's bx field and the Parameters panel's bx field both show "1"
with "in" beside them. 2 typed into the panel's field makes bx 50.8 mm,
3 typed into the inspector's makes it 76.2 mm, and "20 mm" typed into the
panel's makes it 20 mm: the part takes each, as the closed form of the
plate's volume gives, and each field then shows the value in inches.
Run as: parameter_units_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-session).
"""
import json

from e2e_harness import check, scenario, settled, step, wait_for, window_session

BY, THICK = 10.0, 5.0
INSPECTOR = "input[aria-label='bx value in the inspector']"
PANEL = "input[aria-label='bx value']"


def find(selector, text=None):
    """A page expression for the first `selector` element (whose text is `text`, when given)."""
    if text is None:
        return f"document.querySelector({json.dumps(selector)})"
    return (f"[...document.querySelectorAll({json.dumps(selector)})]"
            f".find((e) => e.textContent.trim() === {json.dumps(text)})")


def real_clicks(desktop, what, selector, text=None, count=1):
    """Real clicks at the element's centre, once it is on screen and nothing lies over that point."""
    at = desktop.wait_page(
        f"(() => {{ const e = {find(selector, text)}; if (!e) return false; const r = e.getBoundingClientRect();"
        " if (r.width <= 0 || r.height <= 0) return false; const x = r.left + r.width / 2, y = r.top + r.height / 2;"
        " const hit = document.elementFromPoint(x, y); return hit && (hit === e || e.contains(hit)) ? [x, y] : false; })()",
        30, f"{what} on screen and clear")
    left, top = desktop.page_origin()
    desktop._x("mousemove", str(left + round(at[0])), str(top + round(at[1])), "click", "--repeat", str(count), "1",
               check=True)


def shown(desktop, selector):
    """The field's text and the unit written beside it."""
    return desktop.evaluate(f"(() => {{ const e = {find(selector)}; return e ? [e.value, e.nextElementSibling?.textContent ?? null] : null; }})()")


def type_into(desktop, what, selector, typed):
    real_clicks(desktop, what, selector, count=2)
    desktop.wait_page(f"document.activeElement === {find(selector)}", 20, f"{what} has the keyboard")
    keys = {".": "period", " ": "space"}
    desktop.keys("ctrl+a", *[keys.get(ch, ch) for ch in typed], "Return")


def main(program):
    with window_session(program) as session:
        step("a user who reads lengths in inches, a plate bx wide with bx = 25.4 mm")
        session.profile.write_preferences({"units": "in"})
        desktop = session.start()
        control = desktop.control()
        part = control.call("new_part", {"name": "Plate"})["modelId"]
        control.call("apply_operations", {"modelId": part, "ops": [
            {"op": "set_parameter", "name": "bx", "value": 25.4},
            {"op": "add_feature", "feature": {"id": "s1", "type": "sketch", "plane": {"base": "XY"},
                                              "profiles": [{"kind": "rect", "center": [0, 0], "width": "bx",
                                                            "height": BY}]}},
            {"op": "add_feature", "feature": {"id": "e1", "type": "extrude", "sketch": "s1", "distance": THICK}}]})
        desktop.wait_page("document.title.includes('Plate')", 60, "the page shows the plate")

        step("the Parameters panel opened from the History's bx row")
        real_clicks(desktop, "the History's bx row", "[role=treeitem] span.font-mono", "bx")
        desktop.wait_page(f"!!{find(PANEL)} && !!{find(INSPECTOR)}", 30, "both bx fields on the page")
        for what, selector in [("the inspector's", INSPECTOR), ("the panel's", PANEL)]:
            seen = settled(lambda: shown(desktop, selector), lambda v: v == ["1", "in"], 20)
            check(seen == ["1", "in"], f"{what} bx field shows {seen}, not 25.4 mm as '1' beside 'in'")

        for what, selector, typed, mm, again in [("the panel's bx field", PANEL, "2", 50.8, "2"),
                                                 ("the inspector's bx field", INSPECTOR, "3", 76.2, "3"),
                                                 ("the panel's bx field", PANEL, "20 mm", 20.0, "0.7874016")]:
            step(f"{typed!r} typed into {what}")
            type_into(desktop, what, selector, typed)
            doc = wait_for(lambda: (lambda d: d if abs(d["report"]["parameterValues"].get("bx", -1) - mm) < 1e-9
                                    else None)(control.call("get_document", {"modelId": part})), 30,
                           f"the part takes bx = {mm} mm")
            volume = control.call("get_model", {"modelId": part})["bodies"][0]["volume"]
            exact = mm * BY * THICK
            check(abs(volume - exact) < 1e-6 * exact, f"after {typed!r} the plate is {volume} mm³, not {exact}")
            check(doc["document"]["parameters"][0]["value"] == mm, f"bx is stored as {doc['document']['parameters']}")
            for other, selector2 in [("the inspector's", INSPECTOR), ("the panel's", PANEL)]:
                seen = settled(lambda: shown(desktop, selector2), lambda v: v == [again, "in"], 20)
                check(seen == [again, "in"], f"after {typed!r} {other} bx field shows {seen}, not {again!r} in")
        control.close()
        desktop.stop()


scenario(main)
