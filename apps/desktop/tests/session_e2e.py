#!/usr/bin/env python3
"""A user's sessions with the real program, across restarts of one profile.

First start: an AI client saves three parts; the user picks the dark theme and
15-second recovery snapshots in Settings, and reports a bug, whose mail link
reaches the (recording) mail handler. Second start, with two of the parts
on the command line: both open, the theme is back, a second launch with the
third part hands it to this window, which comes forward, and ends; an edit
leaves a part unsaved, File > Exit asks the page (Cancel keeps the program); then the program is
killed. Third start: the page offers the unsaved part and reopens it dirty,
and File > Open Recent sends the page a recent path, which it opens.
Run as: session_e2e.py <vantorel-desktop> (under xvfb-run).
"""
import json
import os
import subprocess
import time

from e2e_harness import Failure, check, install_recorder, scenario, settled, step, wait_for, window_session

BLOCK = [
    {"op": "add_feature", "feature": {"id": "s1", "type": "sketch", "plane": {"base": "XY"},
                                      "profiles": [{"kind": "rect", "width": 20, "height": 10}]}},
    {"op": "add_feature", "feature": {"id": "e1", "type": "extrude", "sketch": "s1", "distance": 5}},
]


def page_shows(desktop, name):
    desktop.wait_page(f"document.body.innerText.includes({name!r})", 60, f"the page shows {name}")


def choose(desktop, label, value):
    """Sets a labelled <select> of the page as a user's choice would."""
    desktop.wait_page(
        f"(() => {{ const s = document.querySelector({json.dumps(f'select[aria-label={json.dumps(label)}]')});"
        " if (!s) return false;"
        " Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, "
        f"{value!r}); s.dispatchEvent(new Event('change', {{ bubbles: true }})); return true; }})()",
        30, f"the {label} choice")


def xdotool(profile, *args):
    return subprocess.run(["xdotool", *args], env=profile.env, check=True, timeout=30,
                          stdout=subprocess.PIPE, text=True).stdout


def keys(profile, *sequence):
    """Types into the window through the X server (the native menu is no page element)."""
    env = dict(profile.env)
    subprocess.run(["xdotool", "mousemove", "600", "400"], env=env, check=True, timeout=20)
    # Paced as a user types: the menu opens between the keys.
    subprocess.run(["xdotool", "key", "--delay", "400", *sequence], env=env, check=True, timeout=60)


def report_bug(desktop, profile, record):
    """A bug report lands under the profile's folder and its mail link reaches the mail handler."""
    answer = desktop.invoke("report_bug")
    check("ok" in answer, f"report_bug: {answer}")
    report = answer["ok"]
    check(report["mailAppOpened"] and report["mailError"] is None, f"report_bug: {report}")
    check(report["reportPath"].startswith(profile.app_folder + os.sep) and os.path.isfile(report["reportPath"]),
          f"the report is not under the profile: {report}")
    # The folder is shown through the same recorder, so wait for the mail
    # link itself, whichever of the two arrives first.
    def mail_link():
        handled = open(record).read() if os.path.exists(record) else ""
        return next((line for line in handled.splitlines() if line.startswith("mailto:")), None)

    mail = wait_for(mail_link, 20, "the mail link reaches the mail handler")
    check("?subject=" in mail and "&body=" in mail, f"the mail link: {mail!r}")


def main(program):
    with window_session(program) as session:
        profile = session.profile
        paths = {name: profile.path(f"{name.lower()}.vtpt") for name in ("Alpha", "Beta", "Gamma")}
        # Mail links and shown folders go to one recording handler.
        record = install_recorder(profile, "recorder", ["x-scheme-handler/mailto", "inode/directory"])
        # --- first start -------------------------------------------------
        step('first start')
        desktop = session.start(name="first")
        control = desktop.control()
        for name, path in paths.items():
            model = control.call("new_part", {"name": name})["modelId"]
            control.call("apply_operations", {"modelId": model, "ops": BLOCK})
            control.call("save_part", {"modelId": model, "path": path})
            control.call_when_ready("close_model", {"modelId": model})
        control.close()
        desktop.click_text("button", "Home")
        desktop.click_text("button", "Settings")
        choose(desktop, "Theme", "dark")
        choose(desktop, "Recovery snapshots", "15")
        preferences = os.path.join(profile.app_folder, "preferences.json")
        wait_for(lambda: os.path.exists(preferences) and '"dark"' in open(preferences).read(), 20,
                 "the theme reaches preferences.json")
        report_bug(desktop, profile, record)
        desktop.stop()

        # --- second start: two documents, a second launch, an unsaved edit --
        step('second start')
        desktop = session.start(args=[paths["Alpha"], "beta.vtpt"], name="second")
        page_shows(desktop, "Alpha")
        page_shows(desktop, "Beta")
        theme = settled(lambda: desktop.evaluate("document.documentElement.getAttribute('data-theme')"),
                        lambda t: t == "dark", 20)
        check(theme == "dark", f"the dark theme did not survive the restart: {theme!r}")
        step('second launch')
        # The window comes forward for the second launch: focus is moved away
        # first (without a window manager the window takes it back itself).
        window = xdotool(profile, "search", "--onlyvisible", "--name", "Vantorel$").split()[0]
        elsewhere = next(w for w in xdotool(profile, "search", "--onlyvisible", "--name", ".*").split() if w != window)
        xdotool(profile, "windowfocus", "--sync", elsewhere)
        check(xdotool(profile, "getwindowfocus").strip() == elsewhere, "the focus did not move away")
        second = subprocess.run([program, paths["Gamma"]], env=profile.env, cwd="/", timeout=60,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        check(second.returncode == 0, f"the second launch ended with {second.returncode}: {second.stdout!r}")
        page_shows(desktop, "Gamma")
        wait_for(lambda: xdotool(profile, "getwindowfocus").strip() == window, 10, "the window comes forward")
        check(desktop.proc.poll() is None, "the first program ended with the second launch")

        control = desktop.control()
        alpha = next(m["modelId"] for m in control.call("list_models") if m["name"] == "Alpha")
        grown = [{"op": "add_feature", "feature": {"id": "s2", "type": "sketch", "plane": {"base": "XY"},
                                              "profiles": [{"kind": "rect", "width": 4, "height": 4}]}}]
        control.call("apply_operations", {"modelId": alpha, "ops": grown})
        control.close()
        desktop.wait_page("document.body.innerText.includes('Sketch 2')", 30, "the page shows the edit")
        # A recovery snapshot of the unsaved part, within the chosen 15 s.
        recovery = os.path.join(profile.app_folder, "recovery")
        try:
            wait_for(lambda: any(files for _, _, files in os.walk(recovery)), 90, "a recovery snapshot is written")
        except Failure:
            print(desktop.log()[-4000:])
            raise

        step('File > Exit with unsaved work')
        keys(profile, "F10", "Up", "Return")  # File > Exit, the menu's last item
        desktop.wait_page("document.querySelector('[role=dialog][aria-label=\"Quit with unsaved changes?\"]')"
                          " ?.innerText.includes('Alpha') ?? false", 30, "the page asks about the unsaved part")
        desktop.click_text("[role=dialog] button", "Cancel")
        desktop.wait_page("!document.querySelector('[role=dialog][aria-label=\"Quit with unsaved changes?\"]')", 20,
                          "the question closes")
        # A command answered after the cancel went through the shell behind it: the program would have ended by then.
        check(desktop.invoke("backend_info").get("ok"), "the program does not answer after the cancelled quit")
        check(desktop.proc.poll() is None, "the program ended although the page cancelled")
        desktop.kill()

        # --- third start: recovery, then Open Recent -----------------------
        step('third start')
        desktop = session.start(name="third")
        offer = wait_for(lambda: (lambda text: text if "alpha.vtpt" in text else None)(desktop.recovery_offer()),
                         60, "the page offers the unsaved part")
        check("did not shut down cleanly" in offer, "the offer after a crash does not say the program ended uncleanly")
        desktop.click_text("[role=dialog] button", "Recover part")
        desktop.wait_page("document.title === '\u2022 Alpha \u2014 Vantorel'", 60,
                          "the recovered part opens with unsaved changes")
        # The title comes with the part's summary; its history once its document is read.
        text = settled(lambda: desktop.evaluate("document.body.innerText"), lambda t: "Sketch 2" in t, 30)
        check("Sketch 2" in text, f"the recovered part lost the edit: {text[:800]}")
        control = desktop.control()
        [recovered] = control.call("list_models")
        check(recovered["dirty"] and recovered["sourcePath"] == paths["Alpha"], f"recovered: {recovered}")
        control.close()

        desktop.listen("vantorel://menu", "menuEvents")
        step('File > Open Recent')
        keys(profile, "F10", "Down", "Down", "Down", "Down", "Down", "Right", "Return")
        event = desktop.wait_page("window.menuEvents.length > 0 && window.menuEvents[0]", 20,
                                  "Open Recent reaches the page")
        check(event["id"] == "open_recent:0" and event["path"] in paths.values(), f"the menu event: {event}")
        name = next(n for n, p in paths.items() if p == event["path"])
        if name != "Alpha":
            page_shows(desktop, name)
        desktop.stop()


scenario(main)
