#!/usr/bin/env python3
"""Saving from the close and quit questions a model that has no file yet, with the real program.

An AI client makes a part, an assembly and a drawing and changes each, so
that none has a file. Ctrl+W asks about the model; the user answers Save:
the native save dialog asks where, the model is written there and closes.
File > Exit asks about one such model; Save asks where, writes it and the
program ends. A part whose folder went away since its last save: Ctrl+W,
Save: the window says why it could not save, and the part stays open.
Run as: first_save_e2e.py <vantorel-desktop> (under xvfb-session).
"""
import json
import os
import shutil
import subprocess

from e2e_harness import Desktop, Failure, check, scenario, step, wait_for, window_session

BOX = [{"op": "add_feature", "feature": {"id": "base", "type": "box", "size": [30, 20, 10]}}]
CLOSE = "[role=dialog][aria-label=\"Close with unsaved changes?\"]"
QUIT = "[role=dialog][aria-label=\"Quit with unsaved changes?\"]"
DIALOG = {"part": "Save part", "assembly": "Save assembly", "drawing": "Save drawing"}
EXT = {"part": "vtpt", "assembly": "vtasm", "drawing": "vtdrw"}
# The title's mark of a model with unsaved changes.
UNSAVED_MARK = "\u2022 "


def made_by_client(control, kind, name, source):
    """A model of `kind` an AI client made and changed, with no file."""
    if kind == "part":
        model = control.call("new_part", {"name": name})["modelId"]
        control.call("apply_operations", {"modelId": model, "ops": BOX})
    elif kind == "assembly":
        model = control.call("new_assembly", {"name": name})["modelId"]
        control.call("apply_assembly_operations", {"modelId": model, "ops": [
            {"op": "set_parameter", "name": "t", "value": 3}]})
    else:
        model = control.call("new_drawing", {"source": source, "name": name})["modelId"]
        control.call("apply_drawing_operations", {"modelId": model, "ops": [
            {"op": "update_title_block", "patch": {"revision": "B"}}]})
    check(control.call("get_model", {"modelId": model})["sourcePath"] == "", f"{name} has a file already")
    return model


def source_part(control, profile):
    """A saved part for the drawings to show."""
    part = control.call("new_part", {"name": "Shown"})["modelId"]
    control.call("apply_operations", {"modelId": part, "ops": BOX})
    control.call("save_part", {"modelId": part, "path": profile.path("Shown.vtpt")})
    return part


def close_key(desktop, profile):
    subprocess.run(["xdotool", "mousemove", "800", "500"], env=profile.env, check=True, timeout=20)
    desktop.evaluate("(document.querySelector('canvas')?.focus(), true)")
    subprocess.run(["xdotool", "key", "ctrl+w"], env=profile.env, check=True, timeout=20)


def answered_with_save(desktop, question, kind, path):
    """Save in the question, then the save dialog answered with `path`."""
    desktop.click_text(f"{question} button", "Save")
    search = ["xdotool", "search", "--onlyvisible", "--name", f"^{DIALOG[kind]}$"]
    try:
        wait_for(lambda: subprocess.run(search, env=desktop.profile.env, timeout=20,
                                        stdout=subprocess.DEVNULL).returncode == 0, 30, f"the {DIALOG[kind]!r} dialog")
    except Failure:
        raise Failure(f"Save in the question about a {kind} with no file opened no {DIALOG[kind]!r} dialog: "
                      f"{desktop.page_text()}") from None
    desktop.answer_dialog(DIALOG[kind], path)


def closes_after_save(desktop, control, profile, kind, source):
    name = f"New {kind}"
    step(f"{name}, made by a client with no file: Ctrl+W, Save")
    model = made_by_client(control, kind, name, source)
    desktop.activate(name)
    # Ctrl+W asks only once the page has taken the client's change in.
    desktop.wait_page(f"document.title.startsWith({json.dumps(UNSAVED_MARK + name)})", 30, f"{name} shown changed")
    close_key(desktop, profile)
    text = desktop.wait_page(f"document.querySelector({json.dumps(CLOSE)})?.innerText ?? false", 30,
                             f"the close question about {name}")
    check(name in text, f"the close question: {text}")
    path = profile.path(f"closed-{kind}.{EXT[kind]}")
    answered_with_save(desktop, CLOSE, kind, path)
    wait_for(lambda: not any(m["modelId"] == model for m in control.call("list_models")), 30, f"{name} closes")
    check(os.path.exists(path), f"{name} closed but {path} was not written")


def quits_after_save(program, profile, kind, start):
    step(f"File > Exit with a {kind} a client made and changed: Save")
    desktop = Desktop(program, profile, name=f"quit-{kind}")
    try:
        control = desktop.control()
        source = source_part(control, profile) if kind == "drawing" else None
        name = f"Quit {kind}"
        made_by_client(control, kind, name, source)
        desktop.activate(name)
        desktop.wait_page(f"document.title.startsWith({json.dumps(UNSAVED_MARK + name)})", 30, f"{name} shown changed")
        desktop.keys("F10", "Up", "Return")
        text = desktop.wait_page(f"document.querySelector({json.dumps(QUIT)})?.innerText ?? false", 30,
                                 "the quit question")
        check(name in text, f"the quit question: {text}")
        path = profile.path(f"quit-{kind}-{start}.{EXT[kind]}")
        answered_with_save(desktop, QUIT, kind, path)
        code = desktop.wait_exit(60)
        check(code == 0, f"after Save the program did not end (code {code}): {desktop.page_text()}")
        check(os.path.exists(path), f"the program ended but {path} was not written")
        control.close()
    finally:
        desktop.stop()


def save_that_fails(desktop, control, profile):
    step("a part whose folder went away: Ctrl+W, Save says why and keeps it open")
    folder = profile.path("gone")
    os.makedirs(folder)
    model = control.call("new_part", {"name": "Gone"})["modelId"]
    control.call("apply_operations", {"modelId": model, "ops": BOX})
    control.call("save_part", {"modelId": model, "path": os.path.join(folder, "Gone.vtpt")})
    control.call("apply_operations", {"modelId": model, "ops": [
        {"op": "update_feature", "id": "base", "patch": {"size": [30, 20, 11]}}]})
    shutil.rmtree(folder)
    desktop.activate("Gone")
    desktop.wait_page("document.title.startsWith('\u2022 Gone')", 30, "Gone shown changed")
    close_key(desktop, profile)
    desktop.wait_page(f"document.querySelector({json.dumps(CLOSE)})?.innerText ?? false", 30, "the close question")
    desktop.click_text(f"{CLOSE} button", "Save")
    try:
        desktop.wait_page("document.body.innerText.includes('Could not save Gone')", 30, "the failed save is told")
    except Failure:
        raise Failure(f"a save that failed in the close question said nothing: {desktop.page_text()}") from None
    check(any(m["modelId"] == model for m in control.call("list_models")), "Gone closed although it was not saved")


def main(program):
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start()
        control = desktop.control()
        source = source_part(control, profile)
        for kind in ("part", "assembly", "drawing"):
            closes_after_save(desktop, control, profile, kind, source)
        save_that_fails(desktop, control, profile)
        control.close()
        desktop.stop()
        desktop = None
        for start, kind in enumerate(("part", "assembly", "drawing")):
            quits_after_save(program, profile, kind, start)


scenario(main)
