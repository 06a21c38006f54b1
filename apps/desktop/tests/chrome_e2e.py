#!/usr/bin/env python3
"""The window's frame around the documents, with the real program.

A build whose MCP server is missing: the AI dialog says it is not ready and
how to build the server, and once the server exists "Check again" shows it
ready with the server's command. At 1280x800 and 1440x900 the Appearance
panel's close button takes a real click, the quit question stands above the
open panel and names documents of two kinds, and the confirmation corner of a
form or sketch (its own OK and Cancel) lies clear of the panel. The native
File > Export > Drawing as SVG… exports the shown drawing under the name its
save dialog proposes, the drawing's, as the PDF export does. Work kept when an
AI client closed it is offered at the next start as kept at quit, not as left
by a crash.
Run as: chrome_e2e.py <vantorel-desktop> (under xvfb-session).
"""
import glob
import json
import os
import shutil

from e2e_harness import Desktop, check, scenario, step, wait_for, window_session

SIZES = [(1280, 800), (1440, 900)]

BLOCK = [
    {"op": "add_feature", "feature": {"id": "s1", "type": "sketch", "plane": {"base": "XY"},
                                      "profiles": [{"kind": "rect", "width": 60, "height": 40}]}},
    {"op": "add_feature", "feature": {"id": "e1", "type": "extrude", "sketch": "s1", "distance": 12}},
]

AI_DIALOG = "[role=dialog][aria-label=\"AI assistants\"]"
APPEARANCE = "section[aria-label^=\"Appearance \u00b7\"]"
QUIT = "[role=dialog][aria-label=\"Quit with unsaved changes?\"]"


def menu(desktop, item):
    desktop.evaluate(f"(window.__VANTOREL_HOST_EVENTS__('vantorel://menu', JSON.stringify({{ id: {json.dumps(item)} }})), true)")


def find(selector, text=None):
    """A page expression for the first `selector` element (whose text is `text`, when given)."""
    if text is None:
        return f"document.querySelector({json.dumps(selector)})"
    return (f"[...document.querySelectorAll({json.dumps(selector)})]"
            f".find((e) => e.textContent.trim() === {json.dumps(text)})")


def centre(desktop, selector, text=None):
    """The element's centre, and whether a click there lands on it (no other element over it)."""
    return desktop.evaluate(
        f"(() => {{ const e = {find(selector, text)}; if (!e) return null;"
        " const r = e.getBoundingClientRect(); const x = r.left + r.width / 2, y = r.top + r.height / 2;"
        " const hit = document.elementFromPoint(x, y); return [x, y, !!hit && (hit === e || e.contains(hit))]; })()")


def real_click(desktop, what, selector, text=None):
    """A real click at the element's centre, once it is on screen and nothing lies over that point."""
    desktop.wait_page(f"(() => {{ const e = {find(selector, text)};"
                      " if (!e) return false; const r = e.getBoundingClientRect(); return r.width > 0 && r.height > 0; })()",
                      30, f"{what} on screen")
    at = centre(desktop, selector, text)
    check(at[2], f"a click at the centre of {what} lands on another element")
    desktop.click_page(at[0], at[1])


def build_tree_without_server(program, profile):
    """A copy of the program in a build folder of its own, whose apps/mcp is still empty."""
    tree = profile.path("build")
    folder = os.path.join(tree, "apps", "desktop")
    os.makedirs(folder)
    open(os.path.join(tree, "CMakeCache.txt"), "w").close()
    copy = os.path.join(folder, "vantorel-desktop")
    try:
        os.link(program, copy)
    except OSError:
        shutil.copy2(program, copy)
    resources = os.path.join(os.path.dirname(program), "resources")
    if os.path.isdir(resources):
        shutil.copytree(resources, os.path.join(folder, "resources"))
    return copy, os.path.join(tree, "apps", "mcp")


def ai_dialog_follows_the_server(program, profile):
    copy, mcp_folder = build_tree_without_server(program, profile)
    desktop = Desktop(copy, profile, name="no-server")
    try:
        step("a build without its MCP server: the AI dialog is not ready and says how to build it")
        menu(desktop, "connect_ai")
        text = desktop.wait_page(f"(() => {{ const d = document.querySelector({json.dumps(AI_DIALOG)});"
                                 " return d && !d.innerText.includes('Looking for AI clients') && d.innerText; })()",
                                 60, "the AI dialog with its client list")
        check("Ready." not in text and "Not ready." in text, f"the dialog calls a build without its server ready: {text[:600]}")
        check("missing from this build" in text and "--target vantorel-mcp" in text and "Reinstall" not in text,
              f"the dialog does not say how to build the server: {text[:900]}")
        other = desktop.evaluate(f"document.querySelector({json.dumps(AI_DIALOG + ' details')}).textContent")
        check("The server command is shown here" in other and "mcpServers" not in other,
              f"a server command is shown for a missing server: {other[:600]}")

        step("the server built: Check again shows it ready with its command")
        server = os.path.realpath(os.path.join(os.path.dirname(program), "..", "mcp", "vantorel-mcp"))
        check(os.path.isfile(server), f"no vantorel-mcp beside the program's build: {server}")
        os.makedirs(mcp_folder)
        os.symlink(server, os.path.join(mcp_folder, "vantorel-mcp"))
        desktop.click_text(f"{AI_DIALOG} button", "Check again")
        desktop.wait_page(f"(() => {{ const d = document.querySelector({json.dumps(AI_DIALOG)}); if (!d) return false;"
                          " const t = d.innerText; return t.includes('Ready. Start a chat') && !t.includes('missing from this build')"
                          f" && [...d.querySelectorAll('pre')].some((p) => p.textContent === {json.dumps(server)}); }})()",
                          60, "the dialog ready with the server's command")
    finally:
        desktop.stop()


def open_appearance(desktop):
    menu(desktop, "view.appearance")  # the ribbon's command, whether its group is folded or not
    desktop.wait_page(f"!!document.querySelector({json.dumps(APPEARANCE)})", 30, "the Appearance panel")


def panels_and_dialogs(desktop):
    for width, height in SIZES:
        step(f"{width}x{height}: the Appearance panel's close button takes a real click")
        desktop.resize(width, height)
        open_appearance(desktop)
        scrolls = desktop.evaluate("(() => { const c = document.querySelector('[data-scroll-beside]');"
                                   " return !!c && c.scrollHeight > c.clientHeight + 1; })()")
        step(f"the panel's column scrolls: {scrolls}")
        check(scrolls or width != SIZES[0][0], "at 1280x800 the panel no longer scrolls: the case is not met")
        real_click(desktop, "the panel's close button", f"{APPEARANCE} button[aria-label=Close]")
        desktop.wait_page(f"!document.querySelector({json.dumps(APPEARANCE)})", 20, "the panel closes on the click")

        step(f"{width}x{height}: the quit question stands above the panel and names documents")
        open_appearance(desktop)
        desktop.keys("F10", "Up", "Return")  # File > Exit, the menu's last item
        text = desktop.wait_page(f"document.querySelector({json.dumps(QUIT)})?.innerText ?? false", 30, "the quit question")
        check("These documents have unsaved changes:" in text, f"the question does not name documents: {text}")
        for label in ("Save All", "Cancel"):
            at = centre(desktop, f"{QUIT} button", label)
            check(at and at[2], f"the panel covers the question's {label}: {at}")
        real_click(desktop, "the question's Cancel", f"{QUIT} button", "Cancel")
        desktop.wait_page(f"!document.querySelector({json.dumps(QUIT)})", 20, "the question closes on Cancel")
        check(desktop.proc.poll() is None, "the program ended although the question was cancelled")

        step(f"{width}x{height}: the sketch's form's own OK and Cancel lie clear of the panel")
        desktop.wait_page("(() => { const e = [...document.querySelectorAll('[role=tree][aria-label=\"Feature history\"] [role=treeitem]')]"
                          ".filter((r) => r.textContent.includes('Sketch 1')).pop(); if (!e) return false;"
                          " e.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })); return true; })()",
                          30, "Sketch 1 in the history")
        corner = "[role=group][aria-label=\"Confirmation corner\"]"
        desktop.wait_page(f"!!document.querySelector({json.dumps(corner)})", 30, "the form's confirmation corner")
        apart = desktop.evaluate(
            f"(() => {{ const a = document.querySelector({json.dumps(corner)}).getBoundingClientRect();"
            f" const p = document.querySelector({json.dumps(APPEARANCE)})?.getBoundingClientRect(); if (!p) return 'no panel';"
            " return a.bottom <= p.top || a.top >= p.bottom || a.right <= p.left || a.left >= p.right; })()")
        check(apart is True, f"the panel covers the form's corner: {apart}")
        real_click(desktop, "the corner's Cancel", f"{corner} button:last-child")
        desktop.wait_page(f"!document.querySelector({json.dumps(corner)})", 30, "the form closes on the corner's Cancel")
        real_click(desktop, "the panel's close button", f"{APPEARANCE} button[aria-label=Close]")
        desktop.wait_page(f"!document.querySelector({json.dumps(APPEARANCE)})", 20, "the panel closes")


def exported(profile, name):
    return [p for p in glob.glob(os.path.join(profile.root, "**", name), recursive=True)]


def drawing_exports(desktop, profile):
    step("File > Export > Drawing as SVG… in the native menu exports the shown drawing")
    desktop.activate("Block sheet")
    desktop.listen("vantorel://menu", "menus")
    # File, its tenth item Export, its submenu from its last item up.
    desktop.keys("F10", *["Down"] * 10, "Right", "Up", "Return")
    desktop.wait_page("window.menus.some((m) => m && m.id === 'export_svg')", 30, "the menu's SVG item reaches the page")
    desktop.accept_dialog("Export SVG")
    wait_for(lambda: exported(profile, "Block sheet.svg"), 30, "the SVG written under the proposed name")

    step("the PDF export proposes the drawing's name too")
    menu(desktop, "export_pdf")
    desktop.accept_dialog("Export PDF")
    wait_for(lambda: exported(profile, "Block sheet.pdf"), 30, "the PDF written under the proposed name")


def main(program):
    program = os.path.abspath(program)
    with window_session(program) as session:
        profile = session.profile
        ai_dialog_follows_the_server(program, profile)

        desktop = session.start()
        control = desktop.control()
        part = control.call("new_part", {"name": "Block"})["modelId"]
        control.call("apply_operations", {"modelId": part, "ops": BLOCK})
        sheet = control.call("new_drawing", {"source": part, "name": "Block sheet",
                                             "views": [{"id": "v1", "type": "standard", "orientation": "top"}]})["modelId"]
        desktop.wait_page("!!document.querySelector('[data-testid=drawing-canvas]')", 60, "the sheet is drawn")
        desktop.activate("Block")
        desktop.wait_page(f"window.vantorel.hasBody({json.dumps(part + '/b0')})", 60, "the part drawn")
        panels_and_dialogs(desktop)
        drawing_exports(desktop, profile)

        step("an AI client closes the unsaved work; the next start offers it as kept at quit")
        control.call("apply_operations", {"modelId": part, "ops": [{"op": "set_parameter", "name": "t", "value": 3}]})
        control.call("close_model", {"modelId": sheet})
        control.call("close_model", {"modelId": part})
        control.close()
        desktop.wait_page("window.vantorel.bodyIds().length === 0", 30, "the closed part leaves the scene")
        desktop.keys("F10", "Up", "Return")
        check(desktop.wait_exit(60) == 0, f"File > Exit did not end the program cleanly: {desktop.log()[-2000:]}")
        desktop.stop()
        desktop = session.start(name="next")
        text = desktop.recovery_offer()
        check("kept your unsaved work for recovery when it quit" in text and "did not shut down cleanly" not in text,
              f"the offer calls a chosen quit a crash: {text}")


scenario(main)
