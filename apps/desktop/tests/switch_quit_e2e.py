#!/usr/bin/env python3
"""Switches the user did not make, and a model that joins the quit question, with the real program.

The user works on Lid; a client makes a part Helper and adds a box to it: the window shows Helper with the way back,
and the user's Ctrl+Z does nothing to it, pressed once, again after the client's next change, or twice 150 ms
apart; the same for a client's new drawing. The user chooses Helper, and the client closes it: the window says which
model it shows now, and the user's Ctrl+Z waits until the user acts in the window. A client makes a scratch part
and closes it: the window is back on the user's model. Then, started anew: One and Two changed, File > Exit names
them; a client changes Three, clean until then, so the question names it too; the user clicks Don't Save 0.8 s
later: the program ends, and Three's change is kept for recovery.
Run as: switch_quit_e2e.py <vantorel-desktop> (under xvfb-session).
"""
import json
import subprocess
import time

from e2e_harness import (BLOCK, TITLE_TAIL as TAIL, check, focus_view, grow, look_at_window, recovery_record, scenario,
                         step, title_is, window_session)

QUIT = "[role=dialog][aria-label=\"Quit with unsaved changes?\"]"


def key(profile, *chords, delay=300):
    subprocess.run(["xdotool", "key", "--delay", str(delay), *chords], env=profile.env, check=True, timeout=30)


def toasts_told(desktop, text):
    """From now on the page records how many toasts holding `text` came."""
    desktop.evaluate("(() => { window.__told = 0; window.__watch?.disconnect();"
                     " window.__watch = new MutationObserver((changes) => { for (const c of changes) for (const n of c.addedNodes)"
                     f" if ((n.textContent || '').includes({json.dumps(text)})) window.__told += 1; }});"
                     " window.__watch.observe(document.body, { childList: true, subtree: true }); return true; })()")


def switches(desktop, profile, control):
    lid = control.call("new_part", {"name": "Lid"})["modelId"]
    control.call("apply_operations", {"modelId": lid, "ops": BLOCK})
    title_is(desktop, "Lid", "Lid is shown")
    revisions = lambda: {m["modelId"]: m.get("revision") for m in control.call("list_models")}

    def held_back(model, what, presses):
        """The user's Ctrl+Z presses refused, each said so; nothing undone anywhere."""
        before = revisions()
        toasts_told(desktop, "Undo not done")
        focus_view(desktop)
        for chords, delay in presses:
            key(profile, *chords, delay=delay)
        desktop.wait_page(f"window.__told >= {len(presses)}", 30, f"{what}: each undo is held back")
        time.sleep(0.5)  # an undo that went through after all is answered by now
        check(revisions() == before, f"{what}: the undo acted: {before} then {revisions()}")

    step("the user works on Lid; a client makes Helper and adds a box")
    desktop.activate("Lid")
    look_at_window(profile)
    helper = control.call("new_part", {"name": "Helper"})["modelId"]
    control.call("apply_operations", {"modelId": helper, "ops": BLOCK})
    title_is(desktop, "Helper", "the client's part is shown")
    desktop.wait_page("[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Back to Lid')",
                      30, "the toast offers the way back")
    held_back(helper, "the first press", [(["ctrl+z"], 300)])
    control.call("apply_operations", {"modelId": helper, "ops": grow("s7")})
    held_back(helper, "a press after the client's next change", [(["ctrl+z"], 300)])
    held_back(helper, "two presses 150 ms apart", [(["ctrl+z", "ctrl+z"], 150)])

    step("a client makes a drawing of Lid while the user works on Lid")
    desktop.activate("Lid")
    look_at_window(profile)
    control.call("new_drawing", {"source": lid, "name": "Lid sheet",
                                 "views": [{"id": "v1", "type": "standard", "orientation": "top"}]})
    desktop.wait_page("!!document.querySelector('[data-testid=drawing-canvas]')", 60, "the sheet is shown")
    held_back(lid, "the first press on the client's drawing", [(["ctrl+z", "ctrl+z"], 150)])

    step("the user chooses Helper; a client closes it")
    desktop.activate("Helper")
    look_at_window(profile)
    toasts_told(desktop, "closed Helper")
    control.call("close_model", {"modelId": helper})
    desktop.wait_page("window.__told >= 1", 30, "the window says the client closed Helper")
    held_back(None, "the model shown after the close", [(["ctrl+z"], 300)])

    step("a client makes a scratch part and closes it while the user works on Lid")
    desktop.activate("Lid")
    look_at_window(profile)
    scratch = control.call("new_part", {"name": "Scratch"})["modelId"]
    title_is(desktop, "Scratch", "the scratch part is shown")
    control.call("close_model", {"modelId": scratch})
    title_is(desktop, "Lid", "the window is back on Lid")


def saved_changed(control, profile, name, change=None):
    made = control.call("new_part", {"name": name})["modelId"]
    control.call("apply_operations", {"modelId": made, "ops": BLOCK})
    control.call("save_part", {"modelId": made, "path": profile.path(f"{name}.vtpt")})
    if change:
        control.call("apply_operations", {"modelId": made, "ops": grow(change)})
    return made


def joins_before_dont_save(program):
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start(name="quit")
        control = desktop.control()
        saved_changed(control, profile, "One", "s5")
        saved_changed(control, profile, "Two", "s6")
        three = saved_changed(control, profile, "Three")
        title_is(desktop, "Three", "Three is shown saved")
        desktop.wait_page("document.title === " + json.dumps("Three" + TAIL), 30, "Three is clean")
        step("File > Exit names One and Two; a client changes Three")
        key(profile, "F10", "Up", "Return")
        desktop.wait_page(f"(document.querySelector({json.dumps(QUIT)})?.innerText ?? '').includes('Two')", 30,
                          "the question names One and Two")
        control.call("apply_operations", {"modelId": three, "ops": grow("s8")})
        desktop.wait_page(f"(document.querySelector({json.dumps(QUIT)})?.innerText ?? '').includes('Three')", 30,
                          "the question names Three too")
        time.sleep(0.8)  # the user's click, a moment after Three joined
        desktop.click_text(f"{QUIT} button", "Don't Save")
        check(desktop.wait_exit(60) == 0, "the program did not end after Don't Save")
        record = recovery_record(profile, three)
        check(record is not None, "Three's change is in neither its file nor a recovery snapshot")
        check('"s8"' not in open(profile.path("Three.vtpt")).read(), "Three was saved though the user said Don't Save")


def main(program):
    with window_session(program) as session:
        desktop = session.start()
        control = desktop.control()
        switches(desktop, session.profile, control)
        control.close()
    joins_before_dont_save(program)


scenario(main)
