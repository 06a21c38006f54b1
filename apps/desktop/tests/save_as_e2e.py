#!/usr/bin/env python3
"""The user's File > Save As keeps what the user could redo, with the real program.

A part, an assembly and a drawing, each saved under its own name, get three
changes, then the window's undo takes back one or all of them; Save As
(Ctrl+Shift+S, the native save dialog) to a file of another name gives the
model that name, clean in that file, and every undone change can be redone
in the window, one more redo finding nothing. An assistant's save under another name sent with the window's save
of the model's own file leaves, every round, the model named after the file it records, clean in it.
Run as: save_as_e2e.py <vantorel-desktop> (under xvfb-session).
"""
import json
import os
import subprocess

from e2e_harness import Failure, check, scenario, step, wait_for, window_session

BOX = [{"op": "add_feature", "feature": {"id": "base", "type": "box", "size": [60, 40, 12]}}]

TITLE_TAIL = " \u2014 Vantorel"


def changes(kind, model):
    """The three changes of a model of `kind`, as control requests."""
    if kind == "part":
        return [("apply_operations", {"modelId": model, "ops": [
            {"op": "update_feature", "id": "base", "patch": {"size": [60, 40, 12 + i]}}]}) for i in (1, 2, 3)]
    if kind == "assembly":
        return [("apply_assembly_operations", {"modelId": model, "ops": [
            {"op": "rename_assembly", "name": f"Rig {i}"}]}) for i in (1, 2, 3)]
    return [("apply_drawing_operations", {"modelId": model, "ops": [
        {"op": "update_title_block", "patch": {"revision": letter}}]}) for letter in "BCD"]


def history(kind):
    """The page's own undo and redo commands of a model of `kind`."""
    return ("drawing_undo", "drawing_redo") if kind == "drawing" else ("undo", "redo")


def save_as(desktop, profile, kind, path):
    """Ctrl+Shift+S in the window, the save dialog answered with `path` (a key lost on a loaded machine is
    typed again)."""
    title = {"part": "Save part", "assembly": "Save assembly", "drawing": "Save drawing"}[kind]
    for attempt in range(3):
        subprocess.run(["xdotool", "mousemove", "800", "500"], env=profile.env, check=True, timeout=20)
        desktop.evaluate("(document.querySelector('canvas')?.focus(), true)")
        subprocess.run(["xdotool", "key", "--delay", "100", "ctrl+shift+s"], env=profile.env, check=True, timeout=20)
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{title}$"],
                               env=profile.env, timeout=20, stdout=subprocess.DEVNULL)
        if found.returncode == 0:
            desktop.answer_dialog(title, path)
            return
        step(f"no {title!r} dialog after Ctrl+Shift+S (attempt {attempt + 1})")
    raise Failure(f"Ctrl+Shift+S opened no {title!r} dialog")


def redo_survives(desktop, control, profile, kind, model, name, undone):
    step(f"{kind} {name}: three changes, {undone} undone, Save As another name, {undone} redone")
    for method, params in changes(kind, model):
        control.call(method, params)
    undo, redo = history(kind)
    for i in range(undone):
        answer = desktop.invoke(undo, {"modelId": model})
        check("ok" in answer, f"undo {i + 1} of {name}: {answer}")
    copy = f"{name} copy"
    ext = {"part": ".vtpt", "assembly": ".vtasm", "drawing": ".vtdrw"}[kind]
    path = profile.path(copy + ext)
    save_as(desktop, profile, kind, path)
    wait_for(lambda: os.path.exists(path), 30, f"Save As writes {path}")

    def taken():
        now = control.call("get_model", {"modelId": model})
        return now["sourcePath"] == os.path.realpath(path) and now["name"] == copy and now.get("dirty") is False
    wait_for(taken, 60, f"{copy}, clean, in {path}")
    desktop.wait_page(f"document.title === {json.dumps(copy + TITLE_TAIL)}", 30, f"the title names {copy}, saved")
    with open(path, encoding="utf-8") as f:
        check(json.dumps(copy) in f.read(), f"{path} does not hold the name {copy}")
    for i in range(undone):
        answer = desktop.invoke(redo, {"modelId": model})
        check("ok" in answer, f"redo {i + 1} of {undone} after Save As of {name}: {answer}")
    answer = desktop.invoke(redo, {"modelId": model})
    check("err" in answer and "nothing to redo" in json.dumps(answer).lower(),
          f"a redo past the {undone} undone changes of {name}: {answer}")
    if kind == "part":
        features = control.call("get_document", {"modelId": model})["document"]["features"]
        size = next(f for f in features if f["id"] == "base")["size"]
        check(size == [60, 40, 15], f"after the redos {name}'s box is {size}, not the last change's 60 x 40 x 15")
    changed = json.dumps("\u2022 " + copy + TITLE_TAIL)
    desktop.wait_page(f"document.title === {changed}", 30, f"the redone {copy} is marked changed")


def saves_at_once(desktop, control, profile):
    """An assistant's save under another name sent with the window's save of the model's own file, round after
    round: the model always ends named after the file it records, clean, and that file holds its name."""
    model = control.call("new_part", {"name": "a0"})["modelId"]
    control.call("apply_operations", {"modelId": model, "ops": BOX})
    for round in range(25):
        own = profile.path(f"a{round}.vtpt")
        control.call("save_part", {"modelId": model, "path": own})
        # The window's save starts and is not waited for; the assistant's follows at once.
        desktop.evaluate(f"(window.__saved = undefined, window.__VANTOREL_HOST__.invoke('save_part', "
                         f"{json.dumps({'modelId': model, 'path': own})}).then((v) => window.__saved = v, "
                         "(e) => window.__saved = e), true)")
        control.call("save_part", {"modelId": model, "path": profile.path(f"x{round}.vtpt")})
        desktop.wait_page("window.__saved !== undefined", 60, f"round {round}: the window's save ends")
        now = control.call("get_model", {"modelId": model})
        recorded = os.path.basename(now.get("sourcePath", ""))
        check(recorded == now["name"] + ".vtpt" and now.get("dirty") is False,
              f"round {round}: the model is {now['name']!r}, records {recorded!r}, dirty {now.get('dirty')}")
        with open(now["sourcePath"]) as f:
            check(f'"name": "{now["name"]}"' in f.read(), f"round {round}: {recorded} holds another name")
    control.call("close_model", {"modelId": model})


def main(program):
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start()
        control = desktop.control()
        for undone in (3, 1):
            name = f"Stepper{undone}"
            part = control.call("new_part", {"name": name})["modelId"]
            control.call("apply_operations", {"modelId": part, "ops": BOX})
            control.call("save_part", {"modelId": part, "path": profile.path(f"{name}.vtpt")})
            desktop.wait_page(f"document.title === {json.dumps(name + TITLE_TAIL)}", 60, f"{name} shown, saved")
            redo_survives(desktop, control, profile, "part", part, name, undone)

        rig = control.call("new_assembly", {"name": "Rig"})["modelId"]
        control.call("save_part", {"modelId": rig, "path": profile.path("Rig.vtasm")})
        desktop.activate("Rig")
        desktop.wait_page(f"document.title === {json.dumps('Rig' + TITLE_TAIL)}", 60, "Rig shown, saved")
        redo_survives(desktop, control, profile, "assembly", rig, "Rig", 3)

        sheet = control.call("new_drawing", {"source": part, "name": "Sheet"})["modelId"]
        control.call("save_part", {"modelId": sheet, "path": profile.path("Sheet.vtdrw")})
        desktop.activate("Sheet")
        desktop.wait_page(f"document.title === {json.dumps('Sheet' + TITLE_TAIL)}", 60, "Sheet shown, saved")
        redo_survives(desktop, control, profile, "drawing", sheet, "Sheet", 3)

        step("an assistant's save under another name at the moment of the window's save")
        saves_at_once(desktop, control, profile)
        control.close()


scenario(main)
