#!/usr/bin/env python3
"""Home > Recent offers what it can open, and says beside the rest why not, with the real program.

A user who has used the program before (a remembered path, so no start seeds grants from the recent list).
A client saves a part as bracket.vtpt (granted for that run alone) and the user saves it again with Ctrl+S in
the window; the client also saves an assembly as rig.vtasm, closes it and opens it again, which lists it under
Recent. Both models closed, the program started anew: Home > Recent offers bracket.vtpt, and choosing it opens
it; rig.vtasm, which only the client opened, is offered disabled with the reason beside it, and nothing of it is
refused behind the user's back.
Run as: recent_opens_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-session).
"""
import json
import os
import subprocess

from e2e_harness import Failure, block_part, check, settled, scenario, step, wait_for, window_session

REASON = "Opened by an assistant in an earlier session: choose it with Open… to open it here"
RECENT = "JSON.parse(localStorage.getItem('vantorel.recent') || '[]')"
# The entries of the ribbon's Recent menu once it is open: [label, detail, disabled].
MENU = ("JSON.stringify([...document.querySelectorAll('[role=menuitem]')].filter((b) => b.textContent.startsWith('Open recent: '))"
        ".map((b) => [b.firstChild.firstChild.textContent, b.querySelector('span span')?.textContent ?? null, b.disabled]))")


def ctrl_s(desktop, profile, path):
    """Ctrl+S in the window writes the active model into `path` (a key lost on a loaded machine is typed again)."""
    written = os.stat(path).st_mtime_ns
    for _ in range(3):
        subprocess.run(["xdotool", "mousemove", "800", "500"], env=profile.env, check=True, timeout=20)
        desktop.evaluate("(document.querySelector('canvas')?.focus(), true)")
        subprocess.run(["xdotool", "key", "--delay", "100", "ctrl+s"], env=profile.env, check=True, timeout=20)
        try:
            wait_for(lambda: os.stat(path).st_mtime_ns != written, 20, f"Ctrl+S writes {path}")
            return
        except Failure:
            step("Ctrl+S wrote nothing yet; pressing it again")
    raise Failure(f"Ctrl+S did not write {path}")


def recent_menu(desktop):
    """Opens Home > Recent and answers its entries."""
    desktop.click_text("button", "Recent")
    entries = settled(lambda: json.loads(desktop.evaluate(MENU) or "[]"), lambda e: len(e) >= 2, 30)
    check(entries is not None, "Home > Recent shows no entries")
    return entries


def main(program):
    with window_session(program) as session:
        profile = session.profile
        os.makedirs(profile.app_folder, exist_ok=True)
        with open(os.path.join(profile.app_folder, "known-paths.json"), "w") as f:
            json.dump([profile.path("earlier.vtpt")], f)
        bracket = os.path.realpath(profile.path("bracket.vtpt"))
        rig_file = os.path.realpath(profile.path("rig.vtasm"))

        step("a client's part saved again by the user's Ctrl+S, and a client's assembly opened by it")
        desktop = session.start()
        control = desktop.control()
        part = block_part(control, "Bracket")
        control.call("save_part", {"modelId": part, "path": bracket})
        desktop.wait_page(f"document.body.innerText.includes({json.dumps('Save now writes to ' + bracket)})", 60,
                          "the window says where Save now writes")
        ctrl_s(desktop, profile, bracket)
        rig = control.call("new_assembly", {"name": "Rig"})["modelId"]
        control.call("save_part", {"modelId": rig, "path": rig_file})
        control.call("close_model", {"modelId": rig})
        control.call("open_file", {"path": rig_file})
        listed = settled(lambda: desktop.evaluate(RECENT), lambda r: {e["path"] for e in r} >= {bracket, rig_file}, 60)
        check({e["path"] for e in listed} >= {bracket, rig_file}, f"the recent files are {listed}")
        for m in control.call("list_models"):
            control.call("close_model", {"modelId": m["modelId"]})
        control.close()
        desktop.stop()

        step("started anew, Home > Recent")
        desktop = session.start()
        control = desktop.control()
        desktop.wait_page("!!document.querySelector('canvas')", 60, "the window is up")
        # An entry is named as its model was: the assembly Rig, the part by its file's name.
        entries = {label.lower(): (detail, disabled) for label, detail, disabled in recent_menu(desktop)}
        part_entry = entries.get("open recent: bracket")
        check(part_entry is not None and part_entry[1] is False, f"the user's part is offered as {part_entry}")
        desktop.wait_page("(() => { const b = [...document.querySelectorAll('[role=menuitem]')]"
                          ".find((e) => e.textContent.toLowerCase().startsWith('open recent: bracket') && !e.disabled);"
                          " if (!b) return false; b.click(); return true; })()", 30, "the part's entry to click")
        opened = settled(lambda: [m for m in control.call("list_models") if m.get("sourcePath") == bracket],
                         lambda found: len(found) == 1, 60)
        refused = desktop.evaluate("document.body.innerText.includes('Could not open')")
        check(len(opened) == 1 and not refused,
              f"bracket.vtpt from Recent: the open models are {control.call('list_models')}, refused: {refused}")

        rig_entry = entries.get("open recent: rig")
        check(rig_entry is not None and rig_entry[1] is True and REASON in (rig_entry[0] or ""),
              f"the assistant's assembly is offered as {rig_entry}, not disabled with why: {entries}")
        control.close()
        desktop.stop()


scenario(main)
