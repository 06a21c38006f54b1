#!/usr/bin/env python3
"""Switching between documents in the real window.

With a STEP sphere's body selected and its Mass properties card open,
opening a STEP cylinder, Ctrl+Tab and Ctrl+Shift+Tab each show the active document's own figures: no
selection of the document left, the card's caption and volume of the active
one, the status line's triangles of the active one alone. A selected body's
Geometry row gives the core's surface area, the one the card shows. An
Extrude form edited and left uncommitted is there again, with its value,
after Ctrl+Tab away and back and after Ctrl+O opens another file; OK then
applies it.
Run as: switching_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-run);
the sphere lies beside the fixture.
"""
import json
import os
import shutil
import subprocess
import sys

from e2e_harness import Desktop, Failure, Profile, check, scenario, step, wait_for

STEP_FIXTURE = sys.argv[2] if len(sys.argv) > 2 else ""
SPHERE = os.path.join(os.path.dirname(STEP_FIXTURE), "sphere.step")

BLOCK = [
    {"op": "add_feature", "feature": {"id": "s1", "type": "sketch", "plane": {"base": "XY"},
                                      "profiles": [{"kind": "rect", "width": 40, "height": 25}]}},
    {"op": "add_feature", "feature": {"id": "e1", "type": "extrude", "sketch": "s1", "distance": 10}},
]
CARD = "document.querySelector('main [role=region][aria-label=\"Mass properties\"]')"


def number(text):
    """The figure at the start of a shown value such as "31,415.86 mm²"."""
    return float(text.split(" ")[0].replace(",", ""))


def geometry_value(desktop, label):
    return desktop.wait_page(
        "(() => { const s = [...document.querySelectorAll('aside[aria-label=\"Inspector\"] section')]"
        ".find((e) => e.querySelector('button')?.firstChild?.textContent?.trim() === 'Geometry');"
        f" const row = s && [...s.querySelectorAll('tr')].find((tr) => tr.cells[0]?.textContent === {json.dumps(label)});"
        " return row ? row.cells[1].firstChild.textContent : false; })()",
        30, f"the inspector's Geometry {label}")


def selection_section(desktop):
    return desktop.evaluate(
        "(() => { const s = [...document.querySelectorAll('aside[aria-label=\"Inspector\"] section')]"
        ".find((e) => e.querySelector('button')?.firstChild?.textContent?.trim() === 'Selection');"
        " return s ? s.innerText : ''; })()")


def card(desktop, caption):
    """The Mass properties card's rows once it reads `caption` and the core's rows have arrived."""
    return desktop.wait_page(
        f"(() => {{ const c = {CARD}; if (!c || !c.innerText.includes('Center of mass')) return false;"
        f" if (c.querySelector('p')?.textContent !== {json.dumps(caption)}) return false;"
        " return Object.fromEntries([...c.querySelectorAll('div.flex.justify-between')]"
        ".map((d) => [d.firstChild?.textContent, d.lastChild?.textContent])); })()",
        60, f"the mass card reading {caption!r}")


def tris(desktop):
    return desktop.evaluate("(() => { const s = [...document.querySelectorAll('footer span')]"
                            ".find((e) => / tris$/.test(e.textContent)); return s ? Number(s.textContent.split(' ')[0]) : -1; })()")


def key(profile, chord):
    subprocess.run(["xdotool", "key", "--delay", "100", chord], env=profile.env, check=True, timeout=20)


def switch(desktop, profile, chord, name):
    """Presses `chord` until `name` is active: on a loaded machine a key can be lost, never taken twice."""
    shown = json.dumps(name + " \u2014 Vantorel")
    title = f"document.title.replace(/^\u2022 /, '') === {shown}"
    for _ in range(3):
        key(profile, chord)
        try:
            return desktop.wait_page(title, 15, f"{chord} makes {name} active")
        except Failure:
            if desktop.evaluate(f"document.title.includes({json.dumps(name)})"):
                return True
    raise Failure(f"{chord} did not make {name} active: {desktop.page_text()}")


def focus_view(desktop, profile):
    subprocess.run(["xdotool", "mousemove", "800", "500"], env=profile.env, check=True, timeout=20)
    desktop.evaluate("(document.querySelector('canvas').focus(), true)")


def selected_figures(desktop, control, model, name):
    """Selects the model's body: the inspector names it, its Geometry area is the core's and the card's."""
    # The view keeps only bodies it has meshes of: select until the body is kept.
    desktop.wait_page(f"window.vantorel.setSelection([{{ bodyId: {json.dumps(model + '/b0')}, kind: 'body' }}]) === 1",
                      60, f"{name}: the view holding its body to select")
    core = control.call("mass_properties", {"modelId": model})
    rows = card(desktop, "1 selected body")
    check(abs(number(rows["Volume"]) - core["volume"]) < 0.01, f"{name}: the card's volume {rows} against the core's {core}")
    # The Geometry row shows the display mesh's sum until the measurement arrives, then the core's.
    try:
        wait_for(lambda: geometry_value(desktop, "Surface area") == rows["Surface area"], 30, "the Geometry area")
    except Failure:
        pass
    area = geometry_value(desktop, "Surface area")
    check(area == rows["Surface area"] and abs(number(area) - core["area"]) < 0.01,
          f"{name}: Geometry's area {area!r}, the card's {rows['Surface area']!r}, the core's {core['area']}")
    check(name in selection_section(desktop), f"{name}: the inspector's Selection does not name it: {selection_section(desktop)!r}")
    return rows


def own_figures(desktop, control, model, name, left):
    """After a switch to `model`: nothing selected, the card weighs it alone, the status line counts its triangles."""
    core = control.call("mass_properties", {"modelId": model})
    rows = card(desktop, f"All bodies \u00b7 {name}")
    check(abs(number(rows["Volume"]) - core["volume"]) < 0.01, f"{name}: the card shows {rows}, the core {core}")
    text = desktop.evaluate(f"{CARD}.innerText + ' | ' + document.querySelector('aside[aria-label=\"Inspector\"]').innerText")
    check(left["Volume"] not in text, f"{name}: the document left's volume {left['Volume']} is still shown: {text}")
    check(desktop.evaluate("window.vantorel.getSelection().length") == 0 and "Click a face" in selection_section(desktop),
          f"{name}: the document left's selection is still shown: {selection_section(desktop)!r}")
    own = sum(b["triangleCount"] for b in control.call("get_model", {"modelId": model})["bodies"])
    wait_for(lambda: tris(desktop) == own, 20, f"{name}: the status line counts {own} triangles, not {tris(desktop)}")


def open_form(desktop):
    desktop.wait_page("(() => { const row = [...document.querySelectorAll('[role=treeitem]')].find((e) => e.textContent.trim() === 'Extrude 1');"
                      " if (!row) return false; row.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })); return true; })()",
                      30, "Extrude 1 in the history")


def form_expression():
    """The open Extrude form's distance and status line, or false."""
    return ("(() => { const f = document.querySelector('[role=dialog][aria-label=\"Edit Extrude\"]');"
            " const d = f && f.querySelector('input[aria-label=\"Distance\"]');"
            " return d ? [d.value, f.querySelector('footer').innerText.split('\\n')[0]] : false; })()")


def type_distance(desktop, profile, text):
    desktop.wait_page("(() => { const d = document.querySelector('input[aria-label=\"Distance\"]');"
                      " if (!d) return false; d.focus(); d.select(); return document.activeElement === d; })()", 20, "the Distance field")
    subprocess.run(["xdotool", "type", "--delay", "60", text], env=profile.env, check=True, timeout=20)
    desktop.wait_page(f"(() => {{ const s = {form_expression()}; return s && s[0] === {json.dumps(text)} && s[1].startsWith('OK'); }})()",
                      60, f"the form previews {text}")


def kept_form(desktop, text, what):
    state = desktop.wait_page(f"(() => {{ const s = {form_expression()}; return s && s[1] !== 'Previewing\u2026' ? s : false; }})()",
                              30, f"the Extrude form back {what}")
    check(state[0] == text and state[1].startswith("OK"), f"{what} the form reads {state}, not {text} with its preview")


def main(program):
    profile = Profile()
    desktop = None
    try:
        desktop = Desktop(program, profile)
        control = desktop.control()

        step("a selected sphere: its figures, the core's area in Geometry and on the card")
        opened = control.call("open_file", {"path": SPHERE})
        sphere = opened.get("modelId") or opened["model"]["modelId"]
        desktop.wait_page("document.title.includes('sphere')", 60, "the page shows the sphere")
        desktop.wait_page("(() => { const t = [...document.querySelectorAll('[role=tab]')].find((e) => e.textContent.trim().startsWith('Inspect'));"
                          " if (!t) return false; t.click(); return true; })()", 20, "the Inspect tab")
        desktop.click_text("[role=tabpanel] button", "Mass Properties")
        sphere_rows = selected_figures(desktop, control, sphere, "sphere")

        step("a cylinder opened: its own figures, nothing of the sphere")
        opened = control.call("open_file", {"path": STEP_FIXTURE})
        cylinder = opened.get("modelId") or opened["model"]["modelId"]
        desktop.wait_page("document.title.includes('cylinder')", 60, "the page shows the cylinder")
        own_figures(desktop, control, cylinder, "cylinder", sphere_rows)
        cylinder_rows = selected_figures(desktop, control, cylinder, "cylinder")

        step("Ctrl+Shift+Tab and Ctrl+Tab from the 3-D view: each document's own figures")
        focus_view(desktop, profile)
        switch(desktop, profile, "ctrl+shift+Tab", "sphere")
        own_figures(desktop, control, sphere, "sphere", cylinder_rows)
        switch(desktop, profile, "ctrl+Tab", "cylinder")
        own_figures(desktop, control, cylinder, "cylinder", sphere_rows)

        step("an edited Extrude form stays with its part across Ctrl+Tab and Ctrl+Shift+Tab")
        desktop.click_text("main [role=region][aria-label=\"Mass properties\"] button", "Close")
        block = control.call("new_part", {"name": "block"})["modelId"]
        control.call("apply_operations", {"modelId": block, "ops": BLOCK})
        desktop.wait_page("document.title.includes('block')", 60, "the block is active")
        open_form(desktop)
        kept_form_start = desktop.wait_page(form_expression(), 30, "the Extrude form opens")
        check(kept_form_start[0] == "10", f"the form starts at {kept_form_start}")
        type_distance(desktop, profile, "17.5")
        focus_view(desktop, profile)
        switch(desktop, profile, "ctrl+Tab", "sphere")
        check(not desktop.evaluate(form_expression()), "the block's form is shown over the sphere")
        switch(desktop, profile, "ctrl+shift+Tab", "block")
        kept_form(desktop, "17.5", "after Ctrl+Tab and back")
        focus_view(desktop, profile)
        switch(desktop, profile, "ctrl+shift+Tab", "cylinder")
        switch(desktop, profile, "ctrl+Tab", "block")
        kept_form(desktop, "17.5", "after Ctrl+Shift+Tab and back")

        step("Ctrl+O with the form open: the form is there again once the part is")
        chosen = profile.path("another.step")
        shutil.copyfile(STEP_FIXTURE, chosen)
        focus_view(desktop, profile)
        key(profile, "ctrl+o")
        desktop.answer_dialog("Open", chosen, location_bar=True)
        desktop.wait_page("document.title === 'another \u2014 Vantorel'", 150, "the chosen file opens")
        focus_view(desktop, profile)
        switch(desktop, profile, "ctrl+shift+Tab", "block")
        kept_form(desktop, "17.5", "after Ctrl+O")
        desktop.click_text("[role=dialog][aria-label=\"Edit Extrude\"] header button", "OK")

        def applied():
            features = control.call("get_document", {"modelId": block})["document"]["features"]
            return next(f for f in features if f["id"] == "e1").get("distance") == 17.5
        wait_for(applied, 60, "OK applies the kept edit")
        control.close()
    except Failure:
        if desktop:
            print(desktop.log()[-4000:])
        raise
    finally:
        if desktop:
            desktop.stop()
        profile.remove()


scenario(main)
