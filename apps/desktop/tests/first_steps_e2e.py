#!/usr/bin/env python3
"""What a new user meets first with parts of real materials and a first cut.

The bill of materials of an assembly of two aluminium plates and a pin
without a material weighs each part with its own material at first (the pin
with the preferred one, and says so in its row's material), as the
inspector does, its header's and rows' cells each apart from the next; choosing a material in the select weighs every row with it,
and every row names it. A new Extrude from a sketch on the block's top face,
set to Cut and Through all, starts into the body: the form's Direction is
Reverse, the feature written has it, and the block loses the hole's volume.
Turned back to Normal it cuts nothing, and the form says so as a warning
with the way out. A new assembly's Model info says it has no warnings, not
that it has no import warnings, its rows' tooltips name no internal id, and a filter typed in the model browser
does not hide a model made after it.
Run as: first_steps_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-session).
"""
import json
import math

from e2e_harness import check, scenario, settled, step, wait_for, window_session
from extrude_form import FORM, checked_radio, click_radio, form_status, open_new_extrude, tick_through_all

PLATE = {"schema": "vantorel.part/1", "name": "Plate", "material": "aluminium_6061",
         "features": [{"id": "f1", "type": "box", "size": [40, 30, 20]}]}
PIN = {"schema": "vantorel.part/1", "name": "Pin", "features": [{"id": "f1", "type": "cylinder", "radius": 3, "height": 30}]}
RIG = {"schema": "vantorel.assembly/1", "name": "Rig", "mates": [], "components": [
    {"id": "c1", "name": "Plate", "source": {"part": PLATE}, "fixed": True},
    {"id": "c2", "name": "Plate", "source": {"part": PLATE}, "transform": {"position": [60, 0, 0]}},
    {"id": "c3", "name": "Pin", "source": {"part": PIN}, "transform": {"position": [0, 60, 0]}},
]}
PLATE_GRAMS = 40 * 30 * 20 * 2.7 / 1000
PIN_VOLUME = math.pi * 3 ** 2 * 30

BOM_ROWS = ("JSON.stringify((() => { const t = document.querySelector('[data-testid=bom-table]'); if (!t) return null;"
            " const s = document.querySelector('select[aria-label=\"Material for masses\"]');"
            " return { choice: s.options[s.selectedIndex].text, rows: [...t.querySelectorAll('tbody tr')].map((r) =>"
            " [...r.children].map((c) => c.textContent.trim())), total: [...t.querySelectorAll('tfoot td')].map((c) => c.textContent.trim()) }; })())")


# The gaps between the texts of neighbouring cells of the BOM's header and of each row, in CSS pixels.
BOM_GAPS = ("JSON.stringify((() => { const t = document.querySelector('[data-testid=bom-table]'); if (!t) return null;"
            " const box = (c) => { const r = document.createRange(); r.selectNodeContents(c); return r.getBoundingClientRect(); };"
            " return [...t.querySelectorAll('tr')].map((row) => { const cells = [...row.children].filter((c) => c.textContent.trim());"
            " return cells.slice(1).map((c, i) => [cells[i].textContent.trim(), c.textContent.trim(),"
            " Math.round((box(c).left - box(cells[i]).right) * 10) / 10]); }); })())")
# Apart enough to read as two words: the width of a blank and then some.
BOM_GAP = 6


def bom_shown(desktop):
    text = desktop.evaluate(BOM_ROWS)
    return json.loads(text) if text else None


def grams(text):
    value, unit = text.split()
    return float(value) * (1000 if unit == "kg" else 1)


def the_bill_of_materials(desktop, control):
    step("the bill of materials weighs each part with its own material")
    rig = control.call("new_assembly", {"name": "Rig", "document": RIG})["modelId"]
    desktop.wait_page("document.title === 'Rig \u2014 Vantorel'", 60, "the page shows the assembly")
    # A new assembly imported nothing: its Model info has no warnings, not "no import warnings".
    # Read until it holds: the panel can still show the model that was active a moment before.
    said = settled(lambda: desktop.evaluate(
        "(() => { const p = [...document.querySelectorAll('p')].find((e) => e.textContent === 'Warnings 0');"
        " const next = p && p.nextElementSibling; return next ? next.textContent : null; })()"),
        lambda text: text == "No warnings.", 30)
    check(said == "No warnings.", f"a new assembly's Model info says {said!r}")
    # The tree's rows say how a component stands, not its internal id; read once the tree has its rows.
    titles = settled(lambda: json.loads(desktop.evaluate(
        "JSON.stringify([...document.querySelectorAll('[title]')].map((e) => e.getAttribute('title'))"
        ".filter((t) => /fixed|positioned|freedom/i.test(t)))") or "[]"),
        lambda t: len(t) >= 3 and "Fixed" in t, 30)
    check("Fixed" in titles and not any(t.startswith(("c1", "c2", "c3")) for t in titles),
          f"the components' tooltips: {titles}")
    desktop.click_text("button", "BOM")
    shown = settled(lambda: bom_shown(desktop), lambda b: b is not None and len(b["rows"]) == 2, 60)
    check(shown and len(shown["rows"]) == 2, f"the BOM panel shows {shown}")
    check(shown["choice"] == "Each part's own material", f"the material select starts at {shown['choice']!r}")
    gaps = json.loads(desktop.evaluate(BOM_GAPS))
    tight = [g for row in gaps for g in row if g[2] < BOM_GAP]
    check(len(gaps[0]) == 5 and not tight, f"the BOM's cells run together: {tight or gaps[0]}")
    plate, pin = shown["rows"]
    # Columns: #, Part, Qty, Volume, Mass, Material.
    check(plate[1].startswith("Plate") and plate[2] == "2" and abs(grams(plate[4]) - 2 * PLATE_GRAMS) < 0.01
          and plate[5] == "Aluminium 6061-T6", f"the plates' row: {plate}")
    check(pin[1].startswith("Pin") and abs(grams(pin[4]) - PIN_VOLUME * 7.85 / 1000) < 0.01
          and pin[5] == "Steel (carbon) (preferred)", f"the pin's row: {pin}")
    total = 2 * PLATE_GRAMS + PIN_VOLUME * 7.85 / 1000
    check(abs(grams(shown["total"][4]) - total) < 0.01, f"the BOM's total: {shown['total']!r}")
    answer = control.call("assembly_bom", {"modelId": rig})
    plates = next(i for i in answer["items"] if i["name"] == "Plate")
    check(abs(plates["mass"] - PLATE_GRAMS) < 1e-6, f"assembly_bom weighs a plate {plates['mass']} g")

    step("a chosen material weighs every row, and every row names it")
    desktop.evaluate("(() => { const s = document.querySelector('select[aria-label=\"Material for masses\"]');"
                     " const o = [...s.options].find((e) => e.text.startsWith('Brass'));"
                     " Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, o.value);"
                     " s.dispatchEvent(new Event('change', { bubbles: true })); return true; })()")
    brass = settled(lambda: bom_shown(desktop), lambda b: b is not None and b["choice"].startswith("Brass")
                    and abs(grams(b["rows"][0][4]) - 2 * 24000 * 8.5 / 1000) < 0.01, 30)
    check(all(r[5] == brass["choice"] for r in brass["rows"]) and abs(grams(brass["rows"][0][4]) - 408) < 0.01,
          f"weighed in brass: {brass}")
    desktop.evaluate("(document.querySelector('[role=dialog][aria-label=\"Bill of materials\"] button[aria-label=Close]').click(), true)")


def the_first_cut(desktop, control):
    step("a filter typed in the model browser does not hide a model made after it")
    desktop.wait_page("(() => { const i = document.querySelector('input[aria-label=\"Filter bodies\"]'); if (!i) return false;"
                      " Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(i, 'Rig');"
                      " i.dispatchEvent(new Event('input', { bubbles: true })); return i.value === 'Rig'; })()", 30, "the browser's filter")
    block = control.call("new_part", {"name": "Block"})["modelId"]
    listed = settled(lambda: desktop.evaluate(
        "(() => { const i = document.querySelector('input[aria-label=\"Filter bodies\"]');"
        " const names = [...document.querySelectorAll('aside[aria-label=\"Model browser\"] [role=treeitem]')].map((r) => r.textContent);"
        " return { filter: i ? i.value : null, block: names.some((t) => t.includes('Block')) }; })()"),
        lambda v: v and v["block"], 30)
    check(listed and listed["block"] and listed["filter"] == "", f"the browser after a new model: {listed}")

    step("a new through-all cut from a sketch on the top face starts into the body")
    control.call("apply_operations", {"modelId": block, "ops": [
        {"op": "add_feature", "feature": {"id": "f1", "type": "box", "size": [40, 30, 20]}},
        {"op": "add_feature", "feature": {"id": "f2", "type": "sketch", "plane": {"face": {"plane": "max_z"}},
                                          "profiles": [{"kind": "circle", "center": [20, 15], "radius": 5}]}}]})
    desktop.wait_page("document.title.includes('Block')", 60, "the page shows the block")
    before = control.call("get_model", {"modelId": block})["bodies"][0]["volume"]
    open_new_extrude(desktop)
    click_radio(desktop, "Operation", "Cut")
    tick_through_all(desktop)
    check(checked_radio(desktop, "Direction") == "Reverse", f"a cut from the top face starts {checked_radio(desktop, 'Direction')}")
    status = settled(lambda: form_status(desktop), lambda s: s is not None and s.startswith("OK"), 30)
    check(status.startswith("OK") and "does nothing" not in status, f"the cut into the body says {status!r}")

    step("turned back to Normal it cuts nothing: a warning that names Reverse")
    click_radio(desktop, "Direction", "Normal")
    status = settled(lambda: form_status(desktop), lambda s: s is not None and s.startswith("Warning"), 30)
    check(status.startswith("Warning") and "cut does nothing" in status and "Reverse" in status,
          f"the cut off the body says {status!r}")
    click_radio(desktop, "Direction", "Reverse")
    settled(lambda: form_status(desktop), lambda s: s is not None and s.startswith("OK"), 30)
    desktop.wait_page(f"(() => {{ const f = {FORM}; const b = f && [...f.querySelectorAll('button')].find((e) => e.getAttribute('aria-label') === 'OK');"
                      " if (!b || b.disabled) return false; b.click(); return true; })()", 30, "the form's OK")
    written = wait_for(lambda: next((f for f in control.call("get_document", {"modelId": block})["document"]["features"]
                                     if f.get("type") == "extrude"), None), 30, "the cut is written")
    check(written.get("direction") == "reverse" and written.get("operation") == "cut" and written.get("through") is True,
          f"the cut written: {written}")
    after = control.call("get_model", {"modelId": block})["bodies"][0]["volume"]
    check(abs(before - after - math.pi * 25 * 20) < 0.01 * math.pi * 25 * 20, f"the block went from {before} to {after} mm³")


def main(program):
    with window_session(program) as session:
        desktop = session.start()
        control = desktop.control()
        the_bill_of_materials(desktop, control)
        the_first_cut(desktop, control)
        control.close()
        desktop.stop()


scenario(main)
