#!/usr/bin/env python3
"""A page whose process ends again soon after it was reloaded, with the real program.

An unsaved part is built over the control socket and the page's web process is
killed twice: the first end reloads the page, the second leaves in its place a
notice (not a blank window) that says what happened and offers to reload the
view or to quit. File > Exit then asks in a dialog of the window about the
unsaved part, as the page would; Cancel keeps the program running. The
notice's Reload link brings the page back with the part. After another end
the notice's Quit link asks again, and quitting there ends the program
cleanly with the part's unsaved work kept for recovery past the exit; the
next start offers it as kept at quit, not as left by a crash.
There the part is recovered, and an AI client closes another unsaved part
(kept for recovery). The page ends until it is given up and is reloaded by
the notice's link, so the recovered part's work was kept past the exit once
more; the user's own File > Exit then asks in the page, and Don't Save there
discards that work: the next start offers only the part the client closed,
saying an assistant's close kept it.
Run as: stopped_e2e.py <vantorel-desktop> [STEP fixture] (under xvfb-session).
"""
import json
import os
import re
import signal
import subprocess

from e2e_harness import Failure, check, recovery_record, scenario, step, wait_for, web_processes, window_session

QUESTION = "Quit with unsaved changes?"


def end_page(desktop, control):
    """Kills the page's web process and waits until the window says it is not ready."""
    pages = wait_for(lambda: web_processes(desktop.proc.pid), 30, "the page's web process")
    for pid in pages:
        os.kill(pid, signal.SIGKILL)
    wait_for(lambda: control.call("status").get("uiReady") is False, 30, "status says the window is not ready")


def notice_shown(desktop):
    return desktop.evaluate("location.href === 'webshell://localhost/view-stopped'"
                            " && document.body.innerText.includes('The view stopped again')")


def end_until_notice(desktop, control):
    """Ends the page until it is given up: an end more than a minute after the last reload is reloaded again."""
    for _ in range(3):
        end_page(desktop, control)
        desktop.reattach()
        wait_for(lambda: notice_shown(desktop) or control.call("status").get("uiReady"), 90,
                 "the notice or the reloaded page")
        if notice_shown(desktop):
            return
        desktop.wait_page("window.vantorel && window.vantorel.getStats().bodies === 1", 60, "the reloaded page")
    raise Failure("the page was reloaded after every end")


def question_windows(profile):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(QUESTION) + "$"], env=profile.env,
                           capture_output=True, text=True, timeout=30)
    return found.stdout.split()


def answer_question(profile, key):
    """Focuses the window's question once it is up and presses `key` in it."""
    windows = wait_for(lambda: question_windows(profile), 30, f"the dialog {QUESTION!r}")
    # Without a window manager nothing focuses a new window; a key lost on a loaded machine is pressed again.
    for _ in range(3):
        subprocess.run(["xdotool", "windowfocus", "--sync", windows[0]], env=profile.env, timeout=30,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["xdotool", "key", key], env=profile.env, check=True, timeout=20)
        try:
            wait_for(lambda: not question_windows(profile), 10, f"the dialog {QUESTION!r} closes", every=0.3)
            return
        except Failure:
            step(f"the dialog {QUESTION!r} is still open; pressing {key} again")
    raise Failure(f"the dialog {QUESTION!r} stayed open")


def exit_until_asked(profile, asked, where):
    """File > Exit from the native menu bar until `asked` (which raises Failure while the question is not up)
    returns; a key lost on a loaded machine is typed again."""
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Vantorel$"], env=profile.env,
                            check=True, capture_output=True, text=True, timeout=20).stdout.split()[0]
    for attempt in range(3):
        if attempt:
            step(f"no question {where} after File > Exit; typing it again")
            subprocess.run(["xdotool", "key", "Escape"], env=profile.env, check=True, timeout=20)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=profile.env, timeout=30, stdout=subprocess.DEVNULL)
        subprocess.run(["xdotool", "key", "--delay", "300", "F10", "Up", "Return"], env=profile.env, check=True, timeout=20)
        try:
            asked()
            return
        except Failure:
            pass
    raise Failure(f"File > Exit asked no question {QUESTION!r} {where}")


def menu_exit(desktop, profile):
    """File > Exit from the native menu bar, until the question it asks is up."""
    exit_until_asked(profile, lambda: wait_for(lambda: question_windows(profile), 15, f"the dialog {QUESTION!r}",
                                               every=0.3), "in its dialog")


def quit_without_saving(desktop, profile):
    """File > Exit from the native menu bar with the page up: the page asks, and Don't Save there quits."""
    asked = f"document.querySelector('[role=dialog][aria-label={json.dumps(QUESTION)}]') !== null"
    exit_until_asked(profile, lambda: desktop.wait_page(asked, 15, f"the page's question {QUESTION!r}"), "in the page")
    # Clicked after the script returned: the program ends with the page.
    desktop.wait_page(f"(() => {{ const b = [...document.querySelectorAll('[role=dialog][aria-label={json.dumps(QUESTION)}] button')]"
                      ".find((e) => e.textContent.trim() === \"Don't Save\"); if (!b) return false;"
                      " setTimeout(() => b.click(), 50); return true; })()", 30, "Don't Save in the page's question")


def main(program):
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start()
        control = desktop.control()

        step("an unsaved part")
        part = control.call("new_part", {"name": "Gamma"})["modelId"]
        control.call("apply_operations", {"modelId": part, "ops": [
            {"op": "add_feature", "feature": {"id": "base", "type": "box", "size": [30, 20, 10]}}]})
        desktop.wait_page("window.vantorel && window.vantorel.getStats().bodies === 1", 60, "the part drawn")

        step("the page ends, is reloaded, and ends again")
        end_page(desktop, control)
        wait_for(lambda: control.call("status").get("uiReady") is True, 90, "the reloaded page is ready")
        desktop.reattach()
        end_until_notice(desktop, control)
        check(desktop.proc.poll() is None, "the program ended with its page")
        log = desktop.log()
        check("refused to leave the interface" not in log, f"the notice was refused: {log[-2000:]}")
        check(control.call("status").get("uiReady") is False, "the notice counts as a ready page")
        text = desktop.evaluate("document.body.innerText")
        check("Reload the view" in text and "Quit Vantorel" in text, f"the notice offers no way on: {text}")

        step("File > Exit asks about the unsaved part; Cancel stays")
        menu_exit(desktop, profile)
        answer_question(profile, "Escape")
        check(desktop.wait_exit(2) is None, "the program ended although the question was cancelled")
        check(notice_shown(desktop), "the notice is gone after the cancelled question")

        step("the notice's Reload link brings the page back with the part")
        desktop.evaluate("(document.getElementById('reload').click(), true)")
        wait_for(lambda: control.call("status").get("uiReady") is True, 90, "the page is ready again")
        desktop.reattach()
        desktop.wait_page("window.vantorel && window.vantorel.getStats().bodies === 1", 60, "the part drawn again")
        listed = [m["modelId"] for m in control.call("list_models")]
        check(listed == [part], f"the models after the reload: {listed}")

        step("after another end the notice's Quit link asks, and quitting keeps the work for recovery")
        revision = control.call("get_model", {"modelId": part})["revision"]
        end_until_notice(desktop, control)
        desktop.evaluate("(document.getElementById('quit').click(), true)")
        answer_question(profile, "alt+q")
        check(desktop.wait_exit(60) == 0, f"quitting from the question did not end the program cleanly: {desktop.log()[-2000:]}")
        record = recovery_record(profile, part)
        check(record and record["revision"] == revision, f"the part's recovery snapshot after the exit: {record}")

        step("the next start offers the work as kept at quit, not as left by a crash")
        desktop.stop()
        desktop = session.start(name="after-quit")
        text = desktop.recovery_offer()
        check("kept your unsaved work for recovery when it quit" in text and "did not shut down cleanly" not in text,
              f"the offer calls the chosen quit a crash: {text}")

        step("the part recovered, an AI client closes another unsaved part: its work is kept")
        desktop.click_text("[role=dialog] button", "Recover part")
        control = desktop.control()
        [recovered] = wait_for(lambda: [m["modelId"] for m in control.call("list_models") if m["dirty"]], 60,
                               "the recovered part, unsaved")
        closed = control.call("new_part", {"name": "Delta"})["modelId"]
        control.call("apply_operations", {"modelId": closed, "ops": [
            {"op": "add_feature", "feature": {"id": "base", "type": "box", "size": [12, 12, 12]}}]})
        answer = control.call("close_model", {"modelId": closed})
        check("recovery snapshot" in answer.get("note", ""), f"the client's close keeps no snapshot: {answer}")
        desktop.wait_page("window.vantorel && window.vantorel.getStats().bodies === 1", 60, "the recovered part alone")

        step("the page is given up and reloaded by the notice: the recovered part's work is kept past the exit")
        end_until_notice(desktop, control)
        desktop.evaluate("(document.getElementById('reload').click(), true)")
        wait_for(lambda: control.call("status").get("uiReady") is True, 90, "the page is ready again")
        desktop.reattach()
        desktop.wait_page("window.vantorel && window.vantorel.getStats().bodies === 1", 60, "the recovered part drawn again")
        check(recovery_record(profile, recovered) is not None, "the recovered part's work was not kept at the page's end")

        step("the user's File > Exit asks in the page; Don't Save discards the work it asked about")
        quit_without_saving(desktop, profile)
        check(desktop.wait_exit(60) == 0, f"Don't Save did not end the program cleanly: {desktop.log()[-2000:]}")
        check(recovery_record(profile, recovered) is None, "the work the user chose not to save was kept for recovery")
        check(recovery_record(profile, closed) is not None, "the client-closed part's snapshot went at the user's quit")

        step("the next start offers only the part the client closed, as kept at an assistant's close")
        desktop.stop()
        desktop = session.start(name="after-dont-save")
        text = desktop.recovery_offer()
        check("when an AI assistant closed a model" in text and "did not shut down cleanly" not in text,
              f"the offer does not name the assistant's close: {text}")
        offered = desktop.evaluate("[...document.querySelectorAll('[role=dialog][aria-label=\"Recover unsaved work\"]"
                                   " input[type=checkbox]')].map((e) => e.getAttribute('aria-label'))")
        check(offered == ["Recover Delta"], f"the offer after Don't Save: {offered}")


scenario(main)
