#!/usr/bin/env python3
"""What a part's features tell the user in the real window.

A plate 160 wide gets a hole, a row of it and five rows of hole and row: the
row's pitch puts copies past the plate's end. The part's warnings (Model
info, the control's list) name those copies, the pattern's History row is
marked, and the hole report holds only the holes that were cut. Deleting a
sketch that an extrude uses, with "Also delete the features that use it"
unticked, deletes the sketch and leaves the extrude in error, as the dialog
said it would; no message names an internal id or a call option.
Run as: features_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-session).
"""
import json

from e2e_harness import check, scenario, settled, step, wait_for, window_session

MISSED_ROW = "2 of 4 instances cut nothing: they lie off the body"
MISSED_ROWS = "8 of 20 instances cut nothing: they lie off the body"


def delete_key_on_row(desktop, name):
    """Selects the History row of `name` and presses Delete on it, as the row's keys take it."""
    desktop.wait_page(
        "(() => { const row = [...document.querySelectorAll('[role=treeitem]')]"
        f".find((r) => r.querySelector('span.truncate')?.textContent === {json.dumps(name)});"
        " if (!row) return false; row.click(); row.focus();"
        " row.dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true })); return true; })()",
        30, f"the History row {name!r}")


def history_row(desktop, name):
    """The History row of `name`: its text and its status tag's label."""
    return desktop.wait_page(
        "(() => { const row = [...document.querySelectorAll('[role=treeitem]')]"
        f".find((r) => r.querySelector('span.truncate')?.textContent === {json.dumps(name)});"
        " if (!row) return false; const tag = row.querySelector('[aria-label]');"
        " return { text: row.innerText, label: tag ? tag.getAttribute('aria-label') : null }; })()",
        30, f"the History row {name!r}")


def model_warnings(desktop):
    """The Model info section's warnings, as shown in the properties panel."""
    return desktop.wait_page(
        "(() => { const p = [...document.querySelectorAll('p')].find((e) => /^Warnings \\d+$/.test(e.textContent));"
        " if (!p) return false; const list = p.nextElementSibling;"
        " return { heading: p.textContent, items: list && list.tagName === 'UL' ? [...list.children].map((li) => li.textContent) : [] }; })()",
        30, "the Model info warnings")


def main(program):
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start()
        control = desktop.control()

        step("copies past the plate's end are warnings of the part, and no holes")
        part = control.call("new_part", {"name": "Plate"})["modelId"]
        control.call("apply_operations", {"modelId": part, "ops": [
            {"op": "set_parameter", "name": "pitch_x", "value": 60},
            {"op": "add_feature", "feature": {"id": "base", "type": "box", "size": [160, 100, 10]}},
            {"op": "add_feature", "feature": {"id": "h1", "type": "hole", "plane": {"base": "XY", "offset": 10},
                                              "points": [[8, 10]], "diameter": 6, "through": True}},
            {"op": "add_feature", "feature": {"id": "p1", "type": "linear_pattern", "features": ["h1"],
                                              "direction": [1, 0, 0], "count": 5, "spacing": "pitch_x"}},
            {"op": "add_feature", "feature": {"id": "p2", "type": "linear_pattern", "features": ["h1", "p1"],
                                              "direction": [0, 1, 0], "count": 5, "spacing": 20}}]})
        listed = [m for m in control.call("list_models") if m["modelId"] == part][0]
        check(f"feature p1: {MISSED_ROW}" in listed.get("warnings", []) and
              f"feature p2: {MISSED_ROWS}" in listed.get("warnings", []),
              f"the control's list does not warn of the copies: {listed.get('warnings')}")
        report = control.call("get_document", {"modelId": part})["report"]
        xs = sorted(round(h["origin"][0]) for h in report.get("holes", []))
        check(len(xs) == 15 and max(xs) < 160, f"the hole report lists {len(xs)} holes at x {xs}")
        check(next(f for f in report["features"] if f["id"] == "p2")["message"].startswith("20 instances added; "),
              f"the pattern's report: {report['features']}")
        desktop.wait_page("document.title.includes('Plate')", 60, "the page shows the plate")
        # The History row waits for the patterned revision: the new part's
        # empty one, with no warnings, may still be the one shown; the row's
        # mark and Model info may come a moment after the row itself.
        row = settled(lambda: history_row(desktop, "Linear pattern 2"),
                      lambda r: r["label"] == f"Warning: {MISSED_ROWS}", 30)
        shown = settled(lambda: model_warnings(desktop), lambda w: w["heading"] == "Warnings 2", 30)
        # The window names the pattern as its history does; the control's list keeps the core's ids.
        check(shown["heading"] == "Warnings 2" and f"Linear pattern 2: {MISSED_ROWS}" in shown["items"],
              f"Model info says {shown}")
        check(row["label"] == f"Warning: {MISSED_ROWS}" and "warning" in row["text"],
              f"the pattern's History row is not marked: {row}")

        step("deleting a used sketch alone leaves its extrude in error, as the dialog says")
        sketched = control.call("new_part", {"name": "Sketched"})["modelId"]
        control.call("apply_operations", {"modelId": sketched, "ops": [
            {"op": "add_feature", "feature": {"id": "f1", "type": "sketch", "plane": {"base": "XY"},
                                              "profiles": [{"kind": "rect", "center": [0, 0], "width": 20, "height": 10}]}},
            {"op": "add_feature", "feature": {"id": "f2", "type": "extrude", "sketch": "f1", "distance": 5}}]})
        desktop.wait_page("document.title.includes('Sketched')", 60, "the page shows the sketched part")
        delete_key_on_row(desktop, "Sketch 1")
        dialog = "[role=dialog][aria-label='Delete Sketch 1?']"
        box = desktop.wait_page(
            f"(() => {{ const d = document.querySelector({json.dumps(dialog)}); const c = d && d.querySelector('input[type=checkbox]');"
            " return c ? { checked: c.checked, text: d.innerText } : false; })()", 30, "the delete dialog")
        check(box["checked"], f"'Also delete the features that use it' is not checked at first: {box}")
        check("The feature Sketch 1 will be removed. Undo (Ctrl+Z) brings it back." in box["text"],
              f"the dialog names the undo shortcut wrongly: {box['text']!r}")
        desktop.evaluate(f"(document.querySelector({json.dumps(dialog)}).querySelector('input[type=checkbox]').click(), true)")
        said = desktop.wait_page(
            f"(() => {{ const d = document.querySelector({json.dumps(dialog)}); const t = d && d.innerText;"
            " return t && t.includes('without it') ? t : false; })()", 20, "the dialog says what stays")
        check("Extrude 1 stays and fails without it" in said, f"the dialog says {said!r}")
        desktop.click_text(f"{dialog} button", "Delete")
        after = wait_for(lambda: (lambda d: d if len(d["document"]["features"]) == 1 else None)(
            control.call("get_document", {"modelId": sketched})), 30, "the sketch is deleted")
        check(after["document"]["features"][0]["id"] == "f2" and after["report"]["features"][0]["status"] == "error",
              f"the part holds {after['document']['features']}, reported {after['report']['features']}")
        # The control answer can come before the page has taken the revision in.
        row = settled(lambda: history_row(desktop, "Extrude 1"), lambda r: (r["label"] or "").startswith("Error:"), 30)
        check(row["label"] and row["label"].startswith("Error:") and "'f1'" not in row["label"],
              f"the extrude's row: {row}")
        page = desktop.page_text()
        for word in ("Change rejected", "strict", "'f1'", "'f2'"):
            check(word not in page, f"the window says {word!r}: {page}")
        desktop.stop()


scenario(main)
