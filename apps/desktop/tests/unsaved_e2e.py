#!/usr/bin/env python3
"""Unsaved work in the window as AI clients save and change it, with the real program.

An open part that has a file (and an assembly an AI client made) gets a burst
of a client's edits, then the client's save to the model's file: the window's
title, the Model info and Ctrl+W all say it is saved, whichever of the edits'
announcements the save's own overtook. Then three saved parts, One and Two
changed, Three clean: File > Exit asks about One and Two; a client changes
Three while the question is up, and the question names Three as well; Save
All writes all three before the program ends. Started again: Five saved
then changed, File > Exit asks about it; a client changes Five once more
while the question is up, and the user answers Don't Save: that change came
after the answer, so the program keeps it for recovery as it ends, and the
next start offers it. Then a part, an assembly and a drawing, each saved then
changed: Ctrl+W asks; a client changes the model once more while the question
is up, and the user answers Don't Save: the model closes, and the change the
question never showed is kept for recovery.
Run as: unsaved_e2e.py <vantorel-desktop> (under xvfb-session).
"""
import glob
import json
import os
import subprocess

from e2e_harness import Failure, check, recovery_record, scenario, step, wait_for, window_session

BLOCK = [
    {"op": "add_feature", "feature": {"id": "s1", "type": "sketch", "plane": {"base": "XY"},
                                      "profiles": [{"kind": "rect", "width": 60, "height": 40}]}},
    {"op": "add_feature", "feature": {"id": "e1", "type": "extrude", "sketch": "s1", "distance": 12}},
]

TITLE_TAIL = " \u2014 Vantorel"
QUIT = "[role=dialog][aria-label=\"Quit with unsaved changes?\"]"
CLOSE = "[role=dialog][aria-label=\"Close with unsaved changes?\"]"

# (what, kind, edits): a part opened from its file, and an assembly a client made and saved.
SAVES_AFTER_EDITS = [
    ("ten edits of a part", "part", 10),
    ("forty edits of a part", "part", 40),
    ("three renames of an assembly", "assembly", 3),
]


def burst(control, requests):
    """Sends the requests one after another, each as soon as the one before is answered, as a busy client does."""
    for method, params in requests:
        control.call(method, params)


def shown_saved(name):
    """A page expression: the title names the model without the unsaved mark, and no Model info says otherwise."""
    return (f"document.title === {json.dumps(name + TITLE_TAIL)}"
            " && !document.body.innerText.includes('Unsaved changes')")


def open_part(desktop, control, profile, name):
    """A part with a block, saved by a client, closed and opened again from its file."""
    made = control.call("new_part", {"name": name})["modelId"]
    control.call("apply_operations", {"modelId": made, "ops": BLOCK})
    path = profile.path(f"{name}.vtpt")
    control.call("save_part", {"modelId": made, "path": path})
    control.call("close_model", {"modelId": made})
    desktop.wait_page(f"!document.title.includes({json.dumps(name)})", 30, f"{name} closes")
    opened = control.call("open_file", {"path": path})
    model = opened.get("modelId") or opened["model"]["modelId"]
    desktop.wait_page(f"window.vantorel.hasBody({json.dumps(model + '/b0')})", 60, f"{name} opened again")
    return model, path


def save_after_edits(desktop, control, profile, what, kind, edits):
    step(f"{what}, then the client's save to its file")
    name = f"{kind}{edits}"
    if kind == "part":
        model, path = open_part(desktop, control, profile, name)
        requests = [("apply_operations", {"modelId": model, "ops": [{"op": "set_parameter", "name": "t", "value": i + 1}]})
                    for i in range(edits)]
    else:
        model = control.call("new_assembly", {"name": name})["modelId"]
        path = profile.path(f"{name}.vtasm")
        control.call("save_part", {"modelId": model, "path": path})
        desktop.wait_page(f"document.title.includes({json.dumps(name)})", 30, f"{name} shown")
        # The names go back and forth, so that the file the client saves to keeps its own name.
        requests = [("apply_assembly_operations",
                     {"modelId": model, "ops": [{"op": "rename_assembly", "name": name if i % 2 else name + "x"}]})
                    for i in range(edits - 1)] + [
            ("apply_assembly_operations", {"modelId": model, "ops": [{"op": "rename_assembly", "name": name}]})]
    desktop.wait_page(shown_saved(name), 30, f"{name} is shown as saved")
    desktop.evaluate("(window.changes.length = 0, true)")
    burst(control, requests)
    control.call("save_part", {"modelId": model, "path": path})
    summary = control.call("get_model", {"modelId": model})
    check(summary["dirty"] is False, f"the client's save left {name} unsaved in the shell: {summary}")
    try:
        # Saved as shown before the burst looks the same: only once the save's own announcement is in is the
        # title the page's answer to it (else Ctrl+W could meet the burst's changes arriving late).
        desktop.wait_page(f"window.changes.some((e) => !!e.savedPath) && {shown_saved(name)}", 30,
                          f"the window shows {name} saved")
    except Failure:
        raise Failure(f"after {what} and the client's save the window still shows unsaved changes: "
                      f"{desktop.page_text()}") from None
    finally:
        # Whether the case was met: the save's announcement was the first to bring its revision to the page.
        seen = desktop.evaluate("JSON.stringify(window.changes.map((e) => [e.report && e.report.revision,"
                                " !!e.savedPath, e.summary && e.summary.dirty]))")
        step(f"announcements the page took in (revision, save, dirty): {seen}")
    # Closed at once: nothing would be lost, so nothing is asked.
    desktop.activate(name)
    subprocess.run(["xdotool", "mousemove", "800", "500"], env=profile.env, check=True, timeout=20)
    desktop.evaluate("(document.querySelector('canvas').focus(), true)")
    subprocess.run(["xdotool", "key", "ctrl+w"], env=profile.env, check=True, timeout=20)
    closed = lambda: not any(m["modelId"] == model for m in control.call("list_models"))
    try:
        wait_for(lambda: closed() or desktop.evaluate(f"!!document.querySelector({json.dumps(CLOSE)})"), 30,
                 f"Ctrl+W closes {name}")
    except Failure:
        raise Failure(f"Ctrl+W left {name} open without a question: {desktop.page_text()}") from None
    check(closed(), f"Ctrl+W asked about unsaved changes of the saved {name}: {desktop.page_text()}")


def quit_while_changed(desktop, control, profile):
    step("three saved parts, One and Two changed: File > Exit asks about them")
    parts = {}
    for name in ("One", "Two", "Three"):
        parts[name] = open_part(desktop, control, profile, name)
    for name in ("One", "Two"):
        control.call("apply_operations", {"modelId": parts[name][0], "ops": [{"op": "set_parameter", "name": "t", "value": 2}]})
    for name in ("One", "Two"):
        desktop.activate(name)
        desktop.wait_page(f"document.title.startsWith('\u2022 {name}')", 30, f"{name} shown with unsaved changes")
    desktop.keys("F10", "Up", "Return")  # File > Exit, the menu's last item
    text = desktop.wait_page(f"document.querySelector({json.dumps(QUIT)})?.innerText ?? false", 30, "the quit question")
    check("One" in text and "Two" in text and "Three" not in text, f"the first question: {text}")

    step("a client changes Three while the question is up: the question names it; Save All")
    control.call("apply_operations", {"modelId": parts["Three"][0], "ops": [{"op": "set_parameter", "name": "t", "value": 7}]})
    now = desktop.wait_page(f"(() => {{ const d = document.querySelector({json.dumps(QUIT)});"
                            " return d && d.innerText.includes('Three') ? d.innerText : false; })()", 30,
                            "the question names Three")
    check("One" in now and "Two" in now, f"the question dropped a changed part: {now}")
    desktop.click_text(f"{QUIT} button", "Save All")
    check(desktop.wait_exit(60) == 0, f"the program did not end cleanly after the saves: {desktop.log()[-2000:]}")
    for name, value in (("One", 2), ("Two", 2), ("Three", 7)):
        with open(parts[name][1], encoding="utf-8") as f:
            found = parameter(json.load(f), "t")
        check(found is not None and str(found.get("value")) in (str(value), str(float(value))),
              f"{name}'s file does not hold its last change (t = {value}): {found}")


def changed_after_not_saving(desktop, control, profile):
    step("Five saved then changed: File > Exit asks about it")
    five, _ = open_part(desktop, control, profile, "Five")
    control.call("apply_operations", {"modelId": five, "ops": [{"op": "set_parameter", "name": "t", "value": 2}]})
    desktop.activate("Five")
    desktop.wait_page("document.title.startsWith('\u2022 Five')", 30, "Five shown with unsaved changes")
    desktop.keys("F10", "Up", "Return")
    text = desktop.wait_page(f"document.querySelector({json.dumps(QUIT)})?.innerText ?? false", 30, "the quit question")
    check("Five" in text, f"the question: {text}")

    step("a client changes Five again while the question is up; Don't Save")
    control.call("apply_operations", {"modelId": five, "ops": [{"op": "set_parameter", "name": "t", "value": 9}]})
    last = control.call("get_model", {"modelId": five})["revision"]
    desktop.click_text(f"{QUIT} button", "Don't Save")
    check(desktop.wait_exit(60) == 0, f"the program did not end cleanly: {desktop.log()[-2000:]}")
    record = recovery_record(profile, five)
    check(record is not None and record.get("revision") == last,
          f"the change made after the answer was kept for recovery at revision {last}: {record}")
    snapshots = glob.glob(os.path.join(profile.app_folder, "recovery", "*", f"{five}.vtpt"))
    check(len(snapshots) == 1, f"Five's snapshot files: {snapshots}")
    with open(snapshots[0], encoding="utf-8") as f:
        found = parameter(json.load(f), "t")
    check(found is not None and str(found.get("value")) in ("9", "9.0"), f"the snapshot does not hold t = 9: {found}")


# (kind, the client's change to it at step i, as a control request). The drawing is of the part "Seven".
CLOSE_ASKED = [
    ("part", lambda model, i: ("apply_operations", {"modelId": model, "ops": [
        {"op": "set_parameter", "name": "t", "value": 20 + i}]})),
    ("assembly", lambda model, i: ("apply_assembly_operations", {"modelId": model, "ops": [
        {"op": "set_parameter", "name": "t", "value": 20 + i}]})),
    ("drawing", lambda model, i: ("apply_drawing_operations", {"modelId": model, "ops": [
        {"op": "update_title_block", "patch": {"revision": f"R{20 + i}"}}]})),
]


def changed_while_close_asked(desktop, control, profile):
    seven, _ = open_part(desktop, control, profile, "Seven")
    for kind, change in CLOSE_ASKED:
        name = f"Closing {kind}"
        step(f"{name} saved then changed: Ctrl+W asks; a client changes it again; Don't Save")
        ext = {"part": "vtpt", "assembly": "vtasm", "drawing": "vtdrw"}[kind]
        if kind == "part":
            model, _ = open_part(desktop, control, profile, name)
        else:
            made = control.call("new_assembly", {"name": name}) if kind == "assembly" else \
                control.call("new_drawing", {"source": seven, "name": name})
            model = made["modelId"]
            control.call("save_part", {"modelId": model, "path": profile.path(f"{name}.{ext}")})
        control.call(*change(model, 1))
        desktop.activate(name)
        desktop.wait_page(f"document.title.startsWith({json.dumps('• ' + name)})", 30, f"{name} shown changed")
        subprocess.run(["xdotool", "mousemove", "800", "500"], env=profile.env, check=True, timeout=20)
        desktop.evaluate("(document.querySelector('canvas')?.focus(), true)")
        subprocess.run(["xdotool", "key", "ctrl+w"], env=profile.env, check=True, timeout=20)
        text = desktop.wait_page(f"document.querySelector({json.dumps(CLOSE)})?.innerText ?? false", 30,
                                 f"the close question about {name}")
        check(name in text, f"the close question: {text}")
        control.call(*change(model, 2))
        last = control.call("get_model", {"modelId": model})["revision"]
        desktop.click_text(f"{CLOSE} button", "Don't Save")
        wait_for(lambda: not any(m["modelId"] == model for m in control.call("list_models")), 30, f"{name} closes")
        record = recovery_record(profile, model)
        check(record is not None and record.get("revision") == last,
              f"{name}'s change made while the question was up was not kept for recovery at revision {last}: {record}")
        snapshots = glob.glob(os.path.join(profile.app_folder, "recovery", "*", f"{model}.{ext}"))
        check(len(snapshots) == 1, f"{name}'s snapshot files: {snapshots}")
        with open(snapshots[0], encoding="utf-8") as f:
            held = json.load(f)
        found = json.dumps(held).count('"R22"') if kind == "drawing" else (parameter(held, "t") or {}).get("value")
        check(found in (1, 22, 22.0), f"{name}'s snapshot does not hold the change made while the question was up: {found}")


def parameter(record, name):
    """The parameter record named `name` wherever the saved document keeps its parameters."""
    if isinstance(record, dict):
        for item in record.get("parameters", []) if isinstance(record.get("parameters"), list) else []:
            if isinstance(item, dict) and item.get("name") == name:
                return item
        for value in record.values():
            found = parameter(value, name)
            if found is not None:
                return found
    return None


def main(program):
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start()
        control = desktop.control()
        desktop.listen("vantorel://model-changed", "changes")
        for what, kind, edits in SAVES_AFTER_EDITS:
            save_after_edits(desktop, control, profile, what, kind, edits)
        quit_while_changed(desktop, control, profile)
        control.close()
        desktop.stop()
        desktop = session.start(name="second")
        control = desktop.control()
        changed_after_not_saving(desktop, control, profile)
        control.close()
        desktop.stop()
        desktop = session.start(name="third")
        offer = desktop.recovery_offer()
        check("Five" in offer and "when it quit" in offer, f"the next start's offer: {offer}")
        desktop.click_text("[role=dialog][aria-label=\"Recover unsaved work\"] button", "Discard all")
        desktop.wait_page("!document.querySelector('[role=dialog][aria-label=\"Recover unsaved work\"]')", 30,
                          "the offer closes")
        control = desktop.control()
        changed_while_close_asked(desktop, control, profile)
        control.close()


scenario(main)
