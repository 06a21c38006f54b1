#!/usr/bin/env python3
"""Switching between documents in the real window.

With a STEP sphere's body selected and its Mass properties card open,
opening a STEP cylinder, Ctrl+Tab and Ctrl+Shift+Tab each show the active document's own figures: no
selection of the document left, the card's caption and volume of the active
one, the status line's triangles of the active one alone. A selected body's
Geometry row gives the core's surface area, the one the card shows. An
Extrude form edited and left uncommitted is there again, with its value,
after Ctrl+Tab away and back and after Ctrl+O opens another file; OK then
applies it. With a part's body selected and its form edited, Window > Next
Model in the native menu and a pick in the model browser leave nothing of it
under the inspector and the card. An assistant's save of the part under
another file is announced with that file, the part takes its name in the
title and the browser, and the user's Save then writes there.
Run as: switching_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-run);
the sphere lies beside the fixture.
"""
import json
import os
import shutil
import subprocess
import sys

from e2e_harness import Failure, check, scenario, settled, step, wait_for, window_session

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


def selected_figures(desktop, control, model, name, label=None):
    """Selects the model's body: the inspector names it (`label`, else the model's name), its Geometry area
    is the core's and the card's."""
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
    named = settled(lambda: selection_section(desktop), lambda t: (label or name) in t, 20)
    check((label or name) in named, f"{name}: the inspector's Selection does not name it: {named!r}")
    return rows


def own_figures(desktop, control, model, name, left):
    """After a switch to `model`: nothing selected, the card weighs it alone, the status line counts its triangles."""
    core = control.call("mass_properties", {"modelId": model})
    rows = card(desktop, f"All bodies \u00b7 {name}")
    check(abs(number(rows["Volume"]) - core["volume"]) < 0.01, f"{name}: the card shows {rows}, the core {core}")
    text = desktop.evaluate(f"{CARD}.innerText + ' | ' + document.querySelector('aside[aria-label=\"Inspector\"]').innerText")
    check(left["Volume"] not in text, f"{name}: the document left's volume {left['Volume']} is still shown: {text}")
    left_selection = settled(lambda: (desktop.evaluate("window.vantorel.getSelection().length"),
                                      selection_section(desktop)),
                             lambda seen: seen[0] == 0 and "Click a face" in seen[1], 20)
    check(left_selection[0] == 0 and "Click a face" in left_selection[1],
          f"{name}: the document left's selection is still shown: {left_selection!r}")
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


def open_card(desktop):
    """Opens the Mass properties card from the ribbon's Inspect tab (a click on the shown tab would fold it)."""
    desktop.wait_page("(() => { const t = [...document.querySelectorAll('[role=tab]')].find((e) => e.textContent.trim().startsWith('Inspect'));"
                      " if (!t) return false; if (t.getAttribute('aria-selected') !== 'true') t.click(); return true; })()",
                      20, "the Inspect tab")
    desktop.wait_page("(() => { const e = document.querySelector('[aria-label=\"Expand ribbon\"]'); if (e) e.click();"
                      " return !!document.querySelector('[role=tabpanel]'); })()", 20, "the ribbon's panel")
    desktop.click_text("[role=tabpanel] button", "Mass Properties")


def native_next_model(desktop):
    """Window > Next Model through the native menu bar (File, Edit, View, AI, Window), its first item."""
    desktop.evaluate("(window.menus = [], true)")
    desktop.keys("F10", "Right", "Right", "Right", "Right", "Down", "Return")
    desktop.wait_page("window.menus.some((m) => m && (m.id === 'next_model' || m.id === 'previous_model'))", 30,
                      "the menu's Next Model reaches the page")


def pick_model_row(desktop, name):
    """Clicks the model's own row in the model browser (its first row of that name: a STEP body is named
    as its model), not a body of it."""
    desktop.wait_page(f"(() => {{ const rows = [...document.querySelectorAll('aside[aria-label=\"Model browser\"] *')]"
                      f".filter((e) => e.childElementCount === 0 && e.textContent.trim() === {json.dumps(name)});"
                      " if (!rows.length) return false; rows[0].click(); return true; })()", 30, f"{name} in the browser")
    desktop.wait_page(f"document.title.includes({json.dumps(name)})", 30, f"{name} is active")


def stays_unselected(desktop, name):
    """A preview of the document left ends after the switch: its selection must not come back (5 s to show)."""
    try:
        wait_for(lambda: desktop.evaluate("window.vantorel.getSelection().length") > 0, 5, "a late selection")
    except Failure:
        return
    raise Failure(f"{name}: the document left's selection came back: {selection_section(desktop)!r}")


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
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start()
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

        names = {m["name"]: m["modelId"] for m in control.call("list_models")}
        desktop.listen("vantorel://menu", "menus")
        routes = [("Window > Next Model", lambda: native_next_model(desktop)),
                  ("a pick in the model browser", lambda: pick_model_row(desktop, "sphere"))]
        for route, switch_away in routes:
            step(f"{route} from an edited form with the body selected: nothing of the part under the inspector")
            desktop.activate("block")
            open_card(desktop)
            block_rows = selected_figures(desktop, control, block, "block", "Body 1")
            open_form(desktop)
            # The preview sets the selection aside and gives it back when it ends, which the switch makes it do.
            type_distance(desktop, profile, "15")
            switch_away()
            desktop.wait_page("!document.title.includes('block')", 30, f"{route} leaves the block")
            shown = desktop.evaluate("document.title").replace("\u2022 ", "").split(" \u2014 ")[0]
            check(shown in names, f"{route} shows {shown!r}, not an open document {sorted(names)}")
            own_figures(desktop, control, names[shown], shown, block_rows)
            stays_unselected(desktop, shown)
            desktop.click_text("main [role=region][aria-label=\"Mass properties\"] button", "Close")
            desktop.activate("block")
            desktop.click_text("[role=dialog][aria-label=\"Edit Extrude\"] header button", "Cancel")
            desktop.wait_page(f"!{form_expression()}", 30, "the form closes")

        step("an assistant saves the part under another file: the window names it, Save writes there")
        for target, before in (("assistant copy", "block"), ("second", "assistant copy")):
            path = profile.path(target + ".vtpt")
            control.call("save_part", {"modelId": block, "path": path})
            notice = f"e2e saved {before} as {target}.vtpt"
            desktop.wait_page(f"document.body.innerText.includes({json.dumps(notice)})"
                              f" && document.body.innerText.includes({json.dumps('Save now writes to ' + path)})",
                              30, f"the notice {notice!r} with the file")
            title = json.dumps(target + " \u2014 Vantorel")
            desktop.wait_page(f"document.title === {title}", 60, f"the title names {target}")
            desktop.wait_page(f"[...document.querySelectorAll('aside[aria-label=\"Model browser\"] *')]"
                              f".some((e) => e.childElementCount === 0 && e.textContent.trim() === {json.dumps(target)})",
                              30, f"the browser names {target}")
            # The window writes the renamed part to the assistant's file again, as after its own Save As.
            def taken():
                model = control.call("get_model", {"modelId": block})
                return model["sourcePath"] == path and model["name"] == target and model.get("dirty") is False
            wait_for(taken, 60, f"the part named {target}, clean, in {path}")
        open_form(desktop)
        type_distance(desktop, profile, "16")
        desktop.click_text("[role=dialog][aria-label=\"Edit Extrude\"] header button", "OK")
        wait_for(lambda: control.call("get_model", {"modelId": block}).get("dirty") is True, 60, "the user's edit")
        written = os.stat(path).st_mtime_ns
        focus_view(desktop, profile)
        key(profile, "ctrl+s")
        wait_for(lambda: control.call("get_model", {"modelId": block}).get("dirty") is False, 60, "Ctrl+S saves the edit")
        model = control.call("get_model", {"modelId": block})
        check(model["sourcePath"] == path and os.stat(path).st_mtime_ns != written,
              f"Ctrl+S did not write the edit into {path}: {model}")
        desktop.wait_page("document.title === 'second \u2014 Vantorel'", 30, "the title after the user's save")
        control.close()


scenario(main)
