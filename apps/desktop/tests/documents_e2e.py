#!/usr/bin/env python3
"""Several documents in the window, with the real program.

A part saved to a file is opened again and a client's first change to it is
announced as that one change. With two parts open the view draws the active
one alone, and a part activated again is drawn with its own view. A STEP
file opened through the file dialog leaves Open, New Part and Edit as Part
offered as soon as it is shown. Behind the "Close with unsaved changes?"
question Ctrl+N makes no part. Export > Drawing as PDF with no drawing open
says why it cannot run. A drawing's hole callout keeps the blank between the
diameter and THRU.
Run as: documents_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-session).
"""
import json
import shutil
import subprocess
import sys

from e2e_harness import check, scenario, settled, step, wait_for, window_session

STEP_FIXTURE = sys.argv[2] if len(sys.argv) > 2 else ""

BLOCK = [
    {"op": "add_feature", "feature": {"id": "s1", "type": "sketch", "plane": {"base": "XY"},
                                      "profiles": [{"kind": "rect", "width": 60, "height": 40}]}},
    {"op": "add_feature", "feature": {"id": "e1", "type": "extrude", "sketch": "s1", "distance": 12}},
    {"op": "add_feature", "feature": {"id": "h1", "type": "hole", "plane": {"base": "XY", "offset": 12},
                                      "points": [[0, 0]], "diameter": 10, "through": True}},
]


def body_of(model):
    return f"{model}/b0"


def shown(desktop, model):
    return desktop.evaluate(f"window.vantorel.hasBody({json.dumps(body_of(model))})"
                            f" && window.vantorel.isBodyVisible({json.dumps(body_of(model))})")


def main(program):
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start()
        control = desktop.control()

        step("a saved part opened again; a client's first change is announced as one")
        made = control.call("new_part", {"name": "block"})["modelId"]
        control.call("apply_operations", {"modelId": made, "ops": BLOCK})
        saved = profile.path("block.vtpt")
        control.call("save_part", {"modelId": made, "path": saved})
        # The first request the page answers may come while it still settles.
        control.call_when_ready("close_model", {"modelId": made})
        desktop.wait_page("window.vantorel.bodyIds().length === 0", 30, "the closed part leaves the scene")
        opened = control.call("open_file", {"path": saved})
        block = opened.get("modelId") or opened["model"]["modelId"]
        desktop.wait_page(f"window.vantorel.hasBody({json.dumps(body_of(block))})", 60, "the opened part drawn")
        control.call("apply_operations", {"modelId": block, "ops": [{"op": "set_parameter", "name": "t", "value": 3}]})
        # Wait for this change's own words: the toast of the first part's
        # edits, under the same title, may still be up.
        desktop.wait_page("document.body.innerText.includes('new parameter t = 3')", 30, "the client's change is announced")
        text = desktop.evaluate("document.body.innerText")
        check("e2e updated block (1 change)" in text and "new parameter t = 3" in text,
              f"the change is not announced as one: {text[:1200]}")
        check("edited Sketch 1" not in text and "edited Extrude 1" not in text, f"unchanged features announced: {text[:1200]}")

        step("a part made from a drawing opened again: the page holds its whole document")
        # Its document is megabytes long, which the page is handed by another
        # way than a small answer.
        drawing = profile.path("rings.dxf")
        with open(drawing, "w", encoding="ascii") as f:
            f.write("0\nSECTION\n2\nENTITIES\n")
            for i in range(40000):
                f.write(f"0\nCIRCLE\n8\n0\n10\n{10 * (i % 200)}.5\n20\n{10 * (i // 200)}.25\n40\n3\n")
            f.write("0\nENDSEC\n0\nEOF\n")
        imported = control.call("import_dxf", {"path": drawing})
        rings = imported.get("modelId") or imported["model"]["modelId"]
        rings_file = profile.path("rings.vtpt")
        control.call("save_part", {"modelId": rings, "path": rings_file})
        control.call("close_model", {"modelId": rings})
        # The import's own "Loaded rings" may still be up: the reopened part
        # is known by the page once the closed one has left its title.
        desktop.wait_page("!document.title.includes('rings')", 30, "the imported part closes")
        opened = control.call("open_file", {"path": rings_file})
        rings = opened.get("modelId") or opened["model"]["modelId"]
        desktop.wait_page("document.title.includes('rings') && document.body.innerText.includes('Loaded rings')", 60,
                          "the reopened part shown")
        # Its document is read once it is shown: its history, or the page's word that it could not.
        desktop.wait_page("document.querySelectorAll('[role=tree][aria-label=\"Feature history\"] [role=treeitem]')"
                          ".length > 0 || document.body.innerText.includes('Could not read rings')", 60,
                          "the reopened part's document read")
        page_state = desktop.run_async(
            f"window.__VANTOREL_HOST__.invoke('get_document', {{ modelId: {json.dumps(rings)} }})"
            ".then((v) => done(JSON.stringify(v)), (e) => done('refused: ' + JSON.stringify(e)));", timeout=120)
        check(len(page_state) > (1 << 20), f"the document is too small to take the other way: {page_state[:300]}")
        check(json.loads(page_state) == control.call("get_document", {"modelId": rings}),
              "the page's document of the reopened part differs from the program's")
        check("Could not read rings" not in desktop.evaluate("document.body.innerText"), "the page could not read the part")
        control.call("close_model", {"modelId": rings})

        step("two parts: the view draws the active one alone")
        # The view is block's once the page has closed the reopened part.
        desktop.wait_page("document.title.includes('block')", 30, "block is active again")
        block_view = desktop.evaluate("JSON.stringify(window.vantorel.saveView())")
        other = control.call("new_part", {"name": "other"})["modelId"]
        control.call("apply_operations", {"modelId": other, "ops": [
            {"op": "add_feature", "feature": {"id": "base", "type": "box", "size": [200, 10, 10]}}]})
        desktop.wait_page(f"window.vantorel.hasBody({json.dumps(body_of(other))})", 60, "the second part drawn")
        desktop.wait_page("document.title.includes('other')", 30, "the second part is active")
        check(settled(lambda: shown(desktop, other) and not shown(desktop, block), bool, 20),
              "both parts are drawn in one scene")
        desktop.activate("block")
        wait_for(lambda: shown(desktop, block) and not shown(desktop, other), 20, "only block is drawn once it is active")
        view = settled(lambda: desktop.evaluate("JSON.stringify(window.vantorel.saveView())"),
                       lambda v: v == block_view, 20)
        check(view == block_view, f"block does not come back with its own view: {view} against {block_view}")
        box = settled(lambda: desktop.evaluate("window.vantorel.getSceneBox()"),
                      lambda b: bool(b) and b["max"][0] - b["min"][0] < 100, 20)
        check(box and box["max"][0] - box["min"][0] < 100, f"the scene's box holds the other part: {box}")

        step("a STEP file opened through the file dialog leaves the file commands offered")
        chosen = profile.path("chosen.step")
        shutil.copyfile(STEP_FIXTURE, chosen)
        desktop.click_text("[role=tab]", "Home")
        desktop.click_text("button", "Open")
        desktop.answer_dialog("Open", chosen, location_bar=True)
        desktop.wait_page("document.title === 'chosen \u2014 Vantorel'", 150, "the chosen file opens")
        offered = ("(() => { const named = (t) => [...document.querySelectorAll('[role=tabpanel] button')]"
                   ".filter((b) => b.textContent.trim() === t);"
                   " const found = ['Open', 'New Part', 'Edit as Part'].flatMap(named);"
                   " return found.length >= 2 && found.every((b) => !b.disabled); })()")
        desktop.wait_page(offered, 20, "Open, New Part and Edit as Part offered once the file is shown")

        step("behind the question about unsaved changes Ctrl+N makes no part")
        desktop.activate("other")
        models = len(control.call("list_models"))
        desktop.evaluate("(window.__keys = [], window.addEventListener('keydown', (e) => window.__keys.push(e.key), true), true)")
        desktop.listen("vantorel://menu", "menus")
        subprocess.run(["xdotool", "mousemove", "800", "500"], env=profile.env, check=True, timeout=20)
        desktop.evaluate("(document.querySelector('canvas').focus(), true)")
        subprocess.run(["xdotool", "key", "ctrl+w"], env=profile.env, check=True, timeout=20)
        desktop.wait_page("!!document.querySelector('[role=dialog][aria-modal=true][aria-label=\"Close with unsaved changes?\"]')",
                          30, "the question about unsaved changes")
        subprocess.run(["xdotool", "key", "ctrl+n"], env=profile.env, check=True, timeout=20)
        # The key reaches the page as a key press or, through the menu's accelerator, as a menu item.
        desktop.wait_page("window.__keys.includes('n') || window.menus.some((m) => m && (m.id === 'new_part'))", 20,
                          "Ctrl+N reaches the page")
        check(len(control.call("list_models")) == models, "Ctrl+N behind the question made a part")
        desktop.click_text("[role=dialog] button", "Cancel")
        desktop.wait_page("!document.querySelector('[role=dialog][aria-modal=true]')", 20, "the question closes")
        check(len(control.call("list_models")) == models, "Ctrl+N behind the question made a part once it closed")

        step("Export > Drawing as PDF with no drawing open says why")
        desktop.evaluate("(window.__VANTOREL_HOST_EVENTS__('vantorel://menu', JSON.stringify({ id: 'export_pdf' })), true)")
        desktop.wait_page("document.body.innerText.includes('Export PDF is not available')"
                          " && document.body.innerText.includes('Open or create a drawing first')", 20, "the reason is shown")

        step("a hole callout keeps its blank before THRU")
        sheet = control.call("new_drawing", {"source": block, "name": "Block sheet", "autoDimension": True,
                                             "views": [{"id": "v1", "type": "standard", "orientation": "top"}]})
        desktop.wait_page("!!document.querySelector('[data-testid=drawing-canvas]')", 60, "the sheet is drawn")
        trail = desktop.wait_page(
            "(() => { const t = [...document.querySelectorAll('[data-testid=drawing-canvas] text')]"
            ".find((e) => e.textContent === ' THRU'); return t ? [t.getNumberOfChars(), t.getComputedTextLength()] : false; })()",
            30, "the callout's THRU")
        bare = desktop.evaluate(
            "(() => { const t = [...document.querySelectorAll('[data-testid=drawing-canvas] text')].find((e) => e.textContent === ' THRU');"
            " const c = t.cloneNode(true); c.textContent = 'THRU'; t.parentNode.appendChild(c);"
            " const n = c.getComputedTextLength(); c.remove(); return n; })()")
        check(trail[0] == 5 and trail[1] > bare, f"the blank before THRU is dropped: {trail} against {bare} without it")
        exported = profile.path("sheet.svg")
        control.call("export_drawing", {"modelId": sheet["modelId"], "path": exported, "format": "svg"})
        with open(exported, encoding="utf-8") as f:
            svg = f.read()
        check('xml:space="preserve"> THRU</text>' in svg, "the exported SVG drops the blank before THRU")
        control.close()


scenario(main)
