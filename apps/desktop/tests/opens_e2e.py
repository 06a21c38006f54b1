#!/usr/bin/env python3
"""One file is one model, the quit question follows an assistant, and an assistant's model does not take the
user's undo, with the real program.

A part saved to mine.vtpt, another part Block active: opening mine.vtpt again by every route (Ctrl+O through
a link, File > Open Recent, a second start of the program with a relative path, a drop, the control server's
open_file through a link and "..", the MCP server's open_step_file) brings the open model forward or
answers it, and leaves one model of the file; the user's Ctrl+S and a client's save_part then both write it.
The user works on Block; a client's new part and a client's open of a STEP file become active with a toast
naming them and the way back, and the user's next Ctrl+Z and Delete are not done on them (also where a client's
view request shows another model). Then, started anew:
One and Two changed, File > Exit; a client closes One (its changes kept for recovery): the question names Two
alone and says where One's changes are, and Save writes Two and ends the program. Started anew: Five saved,
Six changed, File > Exit names Six; a client changes Five: the question names both, and Save All writes both.
Run as: opens_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-session).
"""
import json
import os
import shutil
import subprocess
import sys

from e2e_harness import (BLOCK, TITLE_TAIL as TAIL, Mcp, check, focus_view, grow, look_at_window, models_of,
                        part_with_file, recovery_record, scenario, step, title_is, wait_for, window_session)

STEP_FIXTURE = sys.argv[2] if len(sys.argv) > 2 else ""

QUIT = "[role=dialog][aria-label=\"Quit with unsaved changes?\"]"


def key(profile, *chords):
    subprocess.run(["xdotool", "key", "--delay", "300", *chords], env=profile.env, check=True, timeout=30)


def shows_text(desktop, text, what, seconds=30):
    desktop.wait_page(f"document.body.innerText.includes({json.dumps(text)})", seconds, what)


def one_file_one_model(program, desktop, profile, control):
    step("mine.vtpt saved, Block beside it")
    mine, path = part_with_file(control, profile, "mine")
    block = control.call("new_part", {"name": "Block"})["modelId"]
    control.call("apply_operations", {"modelId": block, "ops": BLOCK})
    os.makedirs(profile.path("sub"), exist_ok=True)
    os.makedirs(profile.path("links"), exist_ok=True)
    linked = profile.path("links", "mine.vtpt")
    os.symlink(path, linked)
    desktop.wait_page(f"window.vantorel.hasBody({json.dumps(mine + '/b0')})", 60, "mine is shown")
    title_is(desktop, "Block", "Block is active")

    def drop(p):
        # The notice the window hands the page for a drop, through the window's own deliverer.
        desktop.evaluate(f"(window.__VANTOREL_HOST_EVENTS__('webshell://drag-drop', "
                         f"{json.dumps(json.dumps({'type': 'drop', 'paths': [p]}))}), true)")

    def open_recent():
        # The user's opens put mine.vtpt first on the recent list; File > Open Recent > its first entry.
        key(profile, "F10", "Down", "Down", "Down", "Down", "Down", "Right", "Return")

    def second_start(p):
        second = subprocess.run([program, p], env=profile.env, cwd=profile.root, timeout=60,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        check(second.returncode == 0, f"the second start ended with {second.returncode}: {second.stdout!r}")

    def ctrl_o(p):
        focus_view(desktop)
        key(profile, "ctrl+o")
        desktop.answer_dialog("Open", p, location_bar=True)

    # (route, how, the window brings mine forward)
    routes = [
        ("Ctrl+O through a link", lambda: ctrl_o(linked), True),
        ("File > Open Recent", open_recent, True),
        ("a second start with a relative path", lambda: second_start("mine.vtpt"), True),
        # The window grants a dropped path as it hands the drop to the page; the page's notice alone grants
        # nothing, so the drop names the file as the open model records it.
        ("a drop", lambda: drop(path), True),
    ]
    for what, how, forward in routes:
        step(f"opened again: {what}")
        desktop.activate("Block")
        # A toast that comes now, not one still up from the route before.
        desktop.evaluate("(() => { window.__told = false; window.__watch?.disconnect();"
                         " window.__watch = new MutationObserver((changes) => { for (const c of changes) for (const n of c.addedNodes)"
                         " if ((n.textContent || '').includes('mine is already open')) window.__told = true; });"
                         " window.__watch.observe(document.body, { childList: true, subtree: true }); return true; })()")
        how()
        title_is(desktop, "mine", f"{what}: mine comes forward")
        desktop.wait_page("window.__told", 30, f"{what}: the window says so")
        held = models_of(control, path)
        check([m["modelId"] for m in held] == [mine], f"{what}: the models of mine.vtpt are {held}")

    step("opened again by the control server through a link and '..'")
    desktop.activate("Block")
    opened = control.call("open_file", {"path": os.path.join(profile.path("links"), "..", "links", "mine.vtpt")})
    check(opened.get("modelId") == mine and opened.get("alreadyOpen") is True, f"the control open answered {opened}")
    check([m["modelId"] for m in models_of(control, path)] == [mine], "the control open made a second model")
    title_is(desktop, "Block", "the user's model stays active for the client's open of an open file")

    step("opened again by the MCP server's open_step_file")
    mcp = Mcp(program, profile)
    try:
        text = mcp.tool("open_step_file", {"path": path})
    finally:
        mcp.close()
    check(f"\"mine\" is already open as model {mine}" in text, f"the MCP answer: {text[:400]}")
    check([m["modelId"] for m in models_of(control, path)] == [mine], "the MCP open made a second model")

    step("mine changed, then saved by the user's Ctrl+S and by a client")
    control.call("apply_operations", {"modelId": mine, "ops": grow("s9")})
    desktop.activate("mine")
    desktop.wait_page(f"document.title === {json.dumps(chr(0x2022) + ' mine' + TAIL)}", 30, "mine shows unsaved changes")
    focus_view(desktop)
    key(profile, "ctrl+s")
    desktop.wait_page(f"document.title === {json.dumps('mine' + TAIL)}", 60, "the user's save of mine goes through")
    check('"s9"' in open(path).read(), "the file does not hold the user's save")
    check("Could not save" not in desktop.page_text(), f"a save was refused: {desktop.page_text()}")
    control.call("apply_operations", {"modelId": mine, "ops": grow("s10")})
    control.call("save_part", {"modelId": mine, "path": path})
    check('"s10"' in open(path).read(), "the file does not hold the client's save")
    return block


def assistant_switches(desktop, profile, control, block):
    step("the user works on Block; a client makes a new part")
    desktop.activate("Block")
    look_at_window(profile)
    revisions = lambda: {m["modelId"]: m.get("revision") for m in control.call("list_models")}
    helper = control.call("new_part", {"name": "Helper"})["modelId"]
    title_is(desktop, "Helper", "the client's part is shown")
    shows_text(desktop, "e2e created Helper", "the switch is told")
    desktop.wait_page("[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Back to Block')",
                      30, "the toast offers the way back")
    before = revisions()
    focus_view(desktop)
    key(profile, "ctrl+z")
    shows_text(desktop, "Undo not done: e2e just made Helper active", "the user's undo is held back")
    check(revisions() == before, f"the undo acted: {before} then {revisions()}")
    desktop.click_text("button", "Back to Block")
    title_is(desktop, "Block", "the way back")
    focus_view(desktop)
    key(profile, "ctrl+z")
    wait_for(lambda: revisions()[block] > before[block], 30, "the user's undo acts on Block once it is back")
    check(revisions()[helper] == before[helper], "the undo acted on Helper")

    step("a client's view of Helper while the user works on Block")
    look_at_window(profile)
    before = revisions()
    control.call("set_view", {"modelId": helper, "view": "top"})
    title_is(desktop, "Helper", "the client's view shows Helper")
    shows_text(desktop, "The assistant showed Helper", "the switch is told")
    focus_view(desktop)
    key(profile, "ctrl+z")
    shows_text(desktop, "Undo not done: The assistant just made Helper active", "the user's undo is held back")
    check(revisions() == before, f"the undo acted: {before} then {revisions()}")

    step("a client opens a STEP file while the user works on Block")
    look_at_window(profile)
    chosen = profile.path("cylinder2.step")
    shutil.copyfile(STEP_FIXTURE, chosen)
    control.call("open_file", {"path": chosen})
    title_is(desktop, "cylinder2", "the client's file is shown")
    shows_text(desktop, "AI assistant opened cylinder2", "the switch is told")

    step("a client opens a part file while the user works on Block")
    other, other_path = part_with_file(control, profile, "Other")
    control.call("close_model", {"modelId": other})
    desktop.activate("Block")
    look_at_window(profile)
    before = revisions()
    opened = control.call("open_file", {"path": other_path})["modelId"]
    opened_revision = control.call("get_model", {"modelId": opened})["revision"]
    title_is(desktop, "Other", "the client's part is shown")
    shows_text(desktop, "AI assistant opened Other", "the switch is told")
    # The switch leaves nothing selected; the keyboard alone selects the part's bodies, and Delete follows.
    focus_view(desktop)
    key(profile, "ctrl+a")
    desktop.wait_page(f"window.vantorel.getSelection().some((e) => e.bodyId.startsWith({json.dumps(opened + '/')}))", 30,
                      "Ctrl+A selects Other's body")
    key(profile, "Delete")
    shows_text(desktop, "Delete not done: AI assistant just made Other active", "the user's Delete is held back")
    check(control.call("get_model", {"modelId": opened})["revision"] == opened_revision, "the Delete acted on Other")
    check(revisions()[block] == before[block], "the Delete acted on Block")


def question_names(desktop, texts, what):
    """Waits until the quit question's text holds every one of `texts`."""
    desktop.wait_page(f"(() => {{ const t = document.querySelector({json.dumps(QUIT)})?.innerText ?? '';"
                      f" return {json.dumps(texts)}.every((s) => t.includes(s)); }})()", 30, what)


def exit_with_changes(desktop, control, profile, changed, name, what):
    """Applies a change to each (model, feature) of `changed`, waits until the window tells of the change to
    `name`, then asks File > Exit."""
    for model, feature in changed:
        control.call("apply_operations", {"modelId": model, "ops": grow(feature)})
    desktop.wait_page(f"document.body.innerText.includes({json.dumps('e2e updated ' + name)})", 30,
                      f"{name}'s change is shown")
    step(what)
    key(profile, "F10", "Up", "Return")


def quit_after_a_close(program):
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start(name="close")
        control = desktop.control()
        one, _ = part_with_file(control, profile, "One")
        two, two_path = part_with_file(control, profile, "Two")
        exit_with_changes(desktop, control, profile, [(one, "s5"), (two, "s6")], "One",
                          "File > Exit with One and Two changed; a client closes One")
        question_names(desktop, ["One"], "the question names One and Two")
        control.call("close_model", {"modelId": one})
        question_names(desktop, ["save the changes to Two?", "its changes are kept as a recovery snapshot"],
                       "the question names Two alone and says where One's changes are")
        desktop.click_text(f"{QUIT} button", "Save")
        check(desktop.wait_exit(60) == 0, "the program did not end after Save")
        check('"s6"' in open(two_path).read(), "Two was not saved")
        check(recovery_record(profile, one) is not None, "One's changes were not kept")


def quit_after_a_change(program):
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start(name="change")
        control = desktop.control()
        five, five_path = part_with_file(control, profile, "Five")
        six, six_path = part_with_file(control, profile, "Six")
        exit_with_changes(desktop, control, profile, [(six, "s7")], "Six",
                          "File > Exit with Six changed; a client changes Five")
        question_names(desktop, ["save the changes to Six?"], "the question names Six")
        control.call("apply_operations", {"modelId": five, "ops": grow("s8")})
        question_names(desktop, ["Five", "Six", "Save All"], "the question names Five and Six")
        desktop.click_text(f"{QUIT} button", "Save All")
        check(desktop.wait_exit(60) == 0, "the program did not end after Save All")
        check('"s8"' in open(five_path).read() and '"s7"' in open(six_path).read(), "Save All did not write both")


def main(program):
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start()
        control = desktop.control()
        block = one_file_one_model(program, desktop, profile, control)
        assistant_switches(desktop, profile, control, block)
        control.close()
    quit_after_a_close(program)
    quit_after_a_change(program)


scenario(main)
