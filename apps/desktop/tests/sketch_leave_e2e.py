#!/usr/bin/env python3
"""A changed sketch is unsaved work of its part: every way out of it asks, or keeps it whole.

A saved part "Leave" whose sketch "Edge" holds a line dimensioned 30; the sketch is opened from the history and
the dimension typed to 45 (not confirmed). Hiding the model browser (Ctrl+Alt+1) and showing it again, and a
double click of the sketch's own row, keep the 45. A double click of another feature or another sketch asks the
leave question (Keep editing stays with the 45). Another model shown from the model browser hides the sketch, and
showing "Leave" again brings it back with the 45. Ctrl+W and the browser's Close model ask it with Cancel (the part
stays open, its file holds 30). An assistant's close_model through the MCP server is refused with a sentence, and
its change to the part keeps the sketch's 45. The recovery snapshot holds the 45 and names the sketch; after
kill -9 the next start offers it and Recover brings the part back with the 45 and a note. There the sketch is
changed to 50 and File > Exit asks the leave question with Cancel; Confirm sketch, then Save in the quit question:
the program ends 0 and the file holds 50.
Run as: sketch_leave_e2e.py <vantorel-desktop> (under xvfb-session).
"""
import glob
import json
import os

from e2e_harness import (Mcp, check, focus_view, scenario, session_record, settled, snapshot_often, step,
                        wait_for, window_session)

PANEL = "document.querySelector('[role=dialog][aria-label=\"Edit sketch\"]')"
STATUS = "document.querySelector('[data-testid=sketch-status]')?.textContent ?? null"
QUESTION = "[role=alertdialog][aria-modal=true][aria-label=\"Leave the sketch without saving?\"]"
QUIT = "[role=dialog][aria-label=\"Quit with unsaved changes?\"]"
OFFER = "[role=dialog][aria-label=\"Recover unsaved work\"]"

EDGE = {"id": "s1", "type": "sketch", "name": "Edge", "plane": {"base": "XY"},
        "entities": [{"type": "line", "id": "l1", "start": [0, 0], "end": [30, 0]}],
        "constraints": [{"id": "k1", "type": "horizontal", "refs": ["l1"]}],
        "dimensions": [{"id": "d1", "type": "length", "refs": ["l1"], "value": 30, "label": [15, -8]}]}
BASE = {"id": "s2", "type": "sketch", "name": "Base", "plane": {"base": "XY"}, "entities": [
    {"type": "line", "id": "b1", "start": [0, 10], "end": [20, 10]},
    {"type": "line", "id": "b2", "start": [20, 10], "end": [20, 30]},
    {"type": "line", "id": "b3", "start": [20, 30], "end": [0, 30]},
    {"type": "line", "id": "b4", "start": [0, 30], "end": [0, 10]}]}
SLAB = {"id": "e1", "type": "extrude", "name": "Slab", "sketch": "s2", "distance": 5}


def dimension_of(document):
    """The value of the sketch Edge's dimension d1 in a part document."""
    edge = next(f for f in document["features"] if f["id"] == "s1")
    return next(d for d in edge["dimensions"] if d["id"] == "d1")["value"]


def file_value(path):
    with open(path, encoding="utf-8") as f:
        return dimension_of(json.load(f))


def row_action(desktop, row, action):
    """Dispatches `action` ('dblclick' or 'click') on the history row named `row`."""
    desktop.wait_page(
        "(() => { const h = document.querySelector('section[aria-label=History]'); if (!h) return false;"
        f" const e = [...h.querySelectorAll('*')].find((x) => x.childElementCount === 0 && x.textContent.trim() === {json.dumps(row)});"
        f" if (!e) return false; e.dispatchEvent(new MouseEvent({json.dumps(action)}, {{ bubbles: true }})); return true; }})()",
        30, f"{row} in the history")


def open_sketch(desktop, row):
    row_action(desktop, row, "dblclick")
    desktop.wait_page(f"{PANEL} !== null && !({STATUS} ?? 'Solving').includes('Solving')", 60, "the sketch editor is open and solved")


def shown_value(desktop):
    """The value the open sketch's dimension d1 shows in its row, or None without the panel."""
    return desktop.evaluate(
        f"(() => {{ const p = {PANEL}; if (!p) return null;"
        " const row = [...p.querySelectorAll('*')].find((e) => e.childElementCount === 0 && e.textContent.startsWith('d1 ·'));"
        " let box = row; while (box && !box.querySelector('input')) box = box.parentElement;"
        " return box ? box.querySelector('input').value : null; })()")


def type_dimension(desktop, text):
    desktop.wait_page(
        f"(() => {{ const p = {PANEL}; if (!p) return false;"
        " const row = [...p.querySelectorAll('*')].find((e) => e.childElementCount === 0 && e.textContent.startsWith('d1 ·'));"
        " let box = row; while (box && !box.querySelector('input')) box = box.parentElement; if (!box) return false;"
        " const input = box.querySelector('input'); input.scrollIntoView({ block: 'center' }); input.setAttribute('data-e2e', 'd1');"
        " return true; })()",
        30, "the field of d1")
    # A real click into the field, as a hand does: it gives the window the keyboard too.
    x, y = desktop.evaluate("(() => { const r = document.querySelector('input[data-e2e=d1]').getBoundingClientRect();"
                            " return [(r.left + r.right) / 2, (r.top + r.bottom) / 2]; })()")
    desktop.click_page(x, y)
    desktop.wait_page("document.activeElement === document.querySelector('input[data-e2e=d1]')", 30, "the field has the keyboard")
    desktop.keys("ctrl+a")
    desktop._x("type", "--delay", "80", text, check=True)
    # Taken once the line is solved at the typed length: the overlay's label says it.
    labels = lambda: desktop.evaluate("[...document.querySelectorAll('[data-testid=sketch-overlay] button')].map((b) => b.textContent.trim())")
    seen = settled(labels, lambda v: text in (v or []), 30)
    check(text in (seen or []), f"the sketch does not take {text}: its labels read {seen}, the field {shown_value(desktop)!r},"
          f" the panel {desktop.evaluate(PANEL + '?.innerText')[:600]!r}")


def expect_value(desktop, value, what):
    seen = settled(lambda: shown_value(desktop), lambda v: v == value, 30)
    check(seen == value, f"{what}: the sketch shows {seen!r}, not {value!r}; the window says {desktop.page_text()[:800]}")


def question_text(desktop, what):
    return desktop.wait_page(f"document.querySelector({json.dumps(QUESTION)})?.innerText ?? false", 30, what)


def answer(desktop, button):
    desktop.click_text(f"{QUESTION} button", button)
    desktop.wait_page(f"document.querySelector({json.dumps(QUESTION)}) === null", 30, f"the question goes after {button}")


def the_ways_out(program, session):
    profile = session.profile
    snapshot_often(profile)
    desktop = session.start()
    control = desktop.control()
    part = control.call("new_part", {"name": "Leave"})["modelId"]
    control.call("apply_operations", {"modelId": part, "ops": [{"op": "add_feature", "feature": f} for f in (EDGE, BASE, SLAB)]})
    path = profile.path("Leave.vtpt")
    control.call("save_part", {"modelId": part, "path": path})
    desktop.wait_page("document.title === 'Leave \u2014 Vantorel'", 60, "the saved part is shown")
    open_sketch(desktop, "Edge")
    type_dimension(desktop, "45")
    expect_value(desktop, "45", "typed")
    check(file_value(path) == 30, "the file holds the saved 30")

    step("hiding the model browser and showing it again keeps the sketch's change")
    for _ in range(2):
        focus_view(desktop)
        desktop.keys("ctrl+alt+1")
        desktop.wait_page(f"({PANEL} === null) === !document.querySelector('aside[aria-label=\"Model browser\"]')", 30,
                          "the panel goes and comes with the browser")
    desktop.wait_page(f"{PANEL} !== null", 30, "the browser is shown again with the sketch")
    expect_value(desktop, "45", "after the browser was hidden and shown")

    step("the sketch's own row double-clicked keeps it as it stands")
    row_action(desktop, "Edge", "dblclick")
    check(desktop.evaluate(f"document.querySelector({json.dumps(QUESTION)}) === null"), "its own row asked")
    expect_value(desktop, "45", "after its own row")

    for row in ("Slab", "Base"):
        step(f"{row} double-clicked asks the leave question; Keep editing stays")
        row_action(desktop, row, "dblclick")
        text = question_text(desktop, f"the question after {row}")
        check("Edge of Leave" in text and "Cancel" not in text, f"the question after {row}: {text}")
        answer(desktop, "Keep editing")
        expect_value(desktop, "45", f"Keep editing after {row}")

    step("another model shown hides the sketch; its part shown again brings it back")
    # Saved, so that it has nothing to recover: the next start offers Leave alone.
    other = control.call("new_part", {"name": "Other"})["modelId"]
    control.call("save_part", {"modelId": other, "path": profile.path("Other.vtpt")})
    desktop.activate("Other")
    desktop.wait_page(f"{PANEL} === null", 30, "the sketch is not shown over Other")
    desktop.activate("Leave")
    expect_value(desktop, "45", "back on Leave")

    step("Ctrl+W and Close model ask with Cancel; the part stays open and its file holds 30")
    focus_view(desktop)
    desktop.keys("ctrl+w")
    text = question_text(desktop, "the question after Ctrl+W")
    check("Cancel" in text, f"the close asks without Cancel: {text}")
    answer(desktop, "Cancel")
    desktop.wait_page(
        "(() => { const rows = [...document.querySelectorAll('aside[aria-label=\"Model browser\"] *')]"
        ".filter((e) => e.childElementCount === 0 && e.textContent.trim() === 'Leave'); if (!rows.length) return false;"
        " let row = rows[rows.length - 1]; while (row && !row.querySelector('button[aria-label=\"Close model\"]')) row = row.parentElement;"
        " if (!row) return false; row.querySelector('button[aria-label=\"Close model\"]').click(); return true; })()",
        30, "the Close model button of Leave")
    question_text(desktop, "the question after Close model")
    answer(desktop, "Keep editing")
    check(any(m["modelId"] == part for m in control.call("list_models")), "the part was closed")
    expect_value(desktop, "45", "after the closes")
    check(file_value(path) == 30, "a close wrote the file")

    step("an assistant's close_model is refused with a sentence; its change keeps the sketch")
    holds_sketch = lambda: (lambda r: r if r and r.get("openSketch") == "Edge" else None)(session_record(desktop, part))
    wait_for(holds_sketch, 60, "a snapshot that holds the open sketch")
    mcp = Mcp(program, profile)
    try:
        refused = mcp.request("tools/call", {"name": "close_model", "arguments": {"modelId": part}})
        said = json.dumps(refused)
        check("the user is editing a sketch of Leave" in said, f"the assistant's close: {said}")
        # The close kept the part's work before it asked the window: that keep held the sketch too.
        check(holds_sketch(), f"the close's keep dropped the sketch's snapshot: {session_record(desktop, part)}")
        mcp.tool("apply_operations", {"modelId": part, "ops": [{"op": "set_parameter", "name": "t", "value": 3}]})
    finally:
        mcp.close()
    check(any(m["modelId"] == part for m in control.call("list_models")), "the assistant's close closed the part")
    wait_for(lambda: any(p["name"] == "t" for p in control.call("get_document", {"modelId": part})["document"].get("parameters", [])),
             30, "the assistant's change is in the part")
    expect_value(desktop, "45", "after the assistant's change")

    step("the recovery snapshot holds the sketch's change and names it; kill -9")
    record = wait_for(holds_sketch, 60, "a snapshot that holds the open sketch")
    snapshots = glob.glob(os.path.join(profile.app_folder, "recovery", f"s*-{desktop.proc.pid}", f"{part}.vtpt"))
    check(len(snapshots) == 1 and file_value(snapshots[0]) == 45, f"the snapshot does not hold 45: {snapshots} {record}")
    control.close()
    desktop.kill()
    return path


def recovered_then_quit(session, path):
    step("the next start offers the part with its sketch; Recover brings back the 45 with a note")
    desktop = session.start()
    control = desktop.control()
    offer = desktop.recovery_offer()
    check("with Edge as it was being edited" in offer, f"the offer does not name the sketch: {offer}")
    desktop.click_text(f"{OFFER} button", "Recover part")
    desktop.wait_page(f"!document.querySelector({json.dumps(OFFER)})", 120, "the offer closes")
    part = wait_for(lambda: next((m["modelId"] for m in control.call("list_models") if m["name"] == "Leave"), None), 120,
                    "Leave is recovered")
    check(dimension_of(control.call("get_document", {"modelId": part})["document"]) == 45, "the recovered sketch")
    desktop.wait_page("document.body.innerText.includes('Edge holds the changes that were open in the sketch editor')", 30,
                      "the note about the sketch")
    check(file_value(path) == 30, "the recovery wrote the file")

    step("the sketch changed to 50; File > Exit asks the leave question with Cancel; Confirm sketch, then Save")
    desktop.activate("Leave")
    open_sketch(desktop, "Edge")
    type_dimension(desktop, "50")
    desktop.keys("F10", "Up", "Return")  # File > Exit, the menu's last item
    text = question_text(desktop, "the question at the quit")
    check("Cancel" in text, f"the quit asks without Cancel: {text}")
    check(desktop.wait_exit(1) is None, "the program ended before the answer")
    desktop.click_text(f"{QUESTION} button", "Confirm sketch")
    desktop.wait_page(f"document.querySelector({json.dumps(QUIT)})?.innerText.includes('Leave') ?? false", 60,
                      "the quit question names the part")
    desktop.click_text(f"{QUIT} button", "Save")
    check(desktop.wait_exit(60) == 0, f"the program did not end cleanly: {desktop.log()[-2000:]}")
    check(file_value(path) == 50, f"the file does not hold the confirmed 50: {file_value(path)}")


def main(program):
    with window_session(program) as session:
        path = the_ways_out(program, session)
        recovered_then_quit(session, path)


scenario(main)
