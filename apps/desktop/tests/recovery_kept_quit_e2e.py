#!/usr/bin/env python3
"""The recovery offer tells a clean quit from a crash, with the real program.

First run: a part Loose, never saved, kept as a snapshot; kill -9. Second run: the offer tells of the crash;
Decide later. Then a drawing of a new unsaved part Gear, which a client closes (its work kept for recovery), and
File > Exit, Don't Save for Gear: the program ends with 0. Third run: the offer (Loose, left for later, and the
closed drawing) says the work was kept, not that the program did not shut down cleanly; Decide later; kill -9.
Fourth run: the offer tells of that crash again; Recover all brings Loose back, and the drawing, whose part was
neither saved nor kept, says why on its line, is left unchecked, and goes with its Discard.
Run as: recovery_kept_quit_e2e.py <vantorel-desktop> (under xvfb-session).
"""
import json
import os
import subprocess

from e2e_harness import BLOCK, check, scenario, snapshot_taken, step, wait_for, window_session

OFFER = "[role=dialog][aria-label=\"Recover unsaved work\"]"
QUESTION = "Quit with unsaved changes?"
CRASH = "did not shut down cleanly"
KEPT = "kept your unsaved work for recovery when it quit"
AUTOSAVE_SECONDS = 2


def offered(desktop):
    """The offer's text and the names it lists."""
    text = desktop.recovery_offer()
    names = desktop.evaluate(f"[...document.querySelectorAll({json.dumps(OFFER + ' input[type=checkbox]')})]"
                             ".map((e) => e.getAttribute('aria-label'))")
    return text, sorted(names)


def decide_later(desktop):
    desktop.click_text(f"{OFFER} button", "Decide later")
    desktop.wait_page(f"!document.querySelector({json.dumps(OFFER)})", 20, "the offer closes")


def quit_without_saving(desktop, profile):
    """File > Exit from the native menu bar until the page asks, then Don't Save there."""
    asked = f"document.querySelector('[role=dialog][aria-label={json.dumps(QUESTION)}]') !== null"
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Vantorel$"], env=profile.env,
                            check=True, capture_output=True, text=True, timeout=20).stdout.split()[0]
    for attempt in range(3):
        if attempt:
            step("no question after File > Exit; typing it again")
            subprocess.run(["xdotool", "key", "Escape"], env=profile.env, check=True, timeout=20)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=profile.env, timeout=30,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["xdotool", "key", "--delay", "300", "F10", "Up", "Return"], env=profile.env, check=True,
                       timeout=20)
        try:
            desktop.wait_page(asked, 15, f"the page's question {QUESTION!r}")
            break
        except Exception:
            if attempt == 2:
                raise
    # Clicked after the script returned: the program ends with the page.
    desktop.wait_page(f"(() => {{ const b = [...document.querySelectorAll('[role=dialog][aria-label={json.dumps(QUESTION)}] button')]"
                      ".find((e) => e.textContent.trim() === \"Don't Save\"); if (!b) return false;"
                      " setTimeout(() => b.click(), 50); return true; })()", 30, "Don't Save in the page's question")


def main(program):
    with window_session(program) as session:
        profile = session.profile
        os.makedirs(profile.app_folder, exist_ok=True)
        with open(os.path.join(profile.app_folder, "preferences.json"), "w") as f:
            json.dump({"autosaveSeconds": AUTOSAVE_SECONDS}, f)

        step("first run: Loose, never saved, kept; kill -9")
        desktop = session.start(name="first")
        control = desktop.control()
        loose = control.call("new_part", {"name": "Loose"})["modelId"]
        control.call("apply_operations", {"modelId": loose, "ops": BLOCK})
        snapshot_taken(desktop, control, loose)
        control.close()
        desktop.kill()

        step("second run: the offer tells of the crash; Decide later; a client closes a drawing; Exit, Don't Save")
        desktop = session.start(name="second")
        text, names = offered(desktop)
        check(CRASH in text, f"the offer after a crash: {text}")
        decide_later(desktop)
        control = desktop.control()
        gear = control.call("new_part", {"name": "Gear"})["modelId"]
        control.call("apply_operations", {"modelId": gear, "ops": BLOCK})
        sheet = control.call("new_drawing", {"source": gear, "name": "Gear drawing",
                                             "views": [{"id": "v1", "type": "standard", "orientation": "top"}]})["modelId"]
        desktop.wait_page("!!document.querySelector('[data-testid=drawing-canvas]')", 60, "the sheet is drawn")
        answer = control.call("close_model", {"modelId": sheet})
        check("recovery snapshot" in answer.get("note", ""), f"the client's close kept no snapshot: {answer}")
        control.close()
        quit_without_saving(desktop, profile)
        check(desktop.wait_exit(60) == 0, f"Don't Save did not end the program cleanly: {desktop.log()[-2000:]}")

        step("third run: the offer says the work was kept at the quit; Decide later; kill -9")
        desktop.stop()
        desktop = session.start(name="third")
        text, names = offered(desktop)
        check(names == ["Recover Gear drawing", "Recover Loose"], f"the offer after the quit lists {names}")
        check(KEPT in text and CRASH not in text, f"the offer calls the clean quit a crash: {text}")
        decide_later(desktop)
        wait_for(lambda: desktop.invoke("backend_info").get("ok"), 20, "the program answers")
        desktop.kill()

        step("fourth run: the offer tells of that crash")
        desktop = session.start(name="fourth")
        text, names = offered(desktop)
        check(names == ["Recover Gear drawing", "Recover Loose"], f"the offer after the crash lists {names}")
        check(CRASH in text, f"the offer after a crash does not tell of it: {text}")

        step("Recover all: Gear drawing, whose part was neither saved nor kept, says why and is discarded")
        desktop.click_text(f"{OFFER} button", "Recover all")
        line = desktop.wait_page(f"(() => {{ const d = document.querySelector({json.dumps(OFFER)});"
                                 " const li = d && [...d.querySelectorAll('li')].find((e) => e.innerText.includes('Gear drawing'));"
                                 " return !!li && d.querySelectorAll('li').length === 1 && li.innerText.includes('Not recovered')"
                                 " && li.innerText; })()", 120, "the offer keeps Gear drawing with its reason")
        check("not kept for recovery" in line, f"the refused drawing's line: {line}")
        state = desktop.evaluate(f"(() => {{ const d = document.querySelector({json.dumps(OFFER)});"
                                 " return [d.querySelector('input[type=checkbox]').checked,"
                                 " [...d.querySelectorAll('button')].map((b) => b.textContent.trim())]; })()")
        check(state[0] is False and "Recover 0 selected" in state[1], f"the refused entry is offered again: {state}")
        desktop.click_text(f"{OFFER} li button", "Discard")
        desktop.wait_page(f"!document.querySelector({json.dumps(OFFER)})", 30, "the offer closes once it is discarded")
        control = desktop.control()
        check([m["name"] for m in control.call("list_models")] == ["Loose"], "Loose is not recovered alone")
        control.close()


scenario(main)
