#!/usr/bin/env python3
"""Recovering kept work beside open copies of its files, many entries and a drawing, with the real program.

An AI client closes unsaved work, which the program keeps for recovery: parts u1 and u2 and w, which it saved
and changed just before (the window's word of the save, still on its way, leaves the kept work alone); a drawing of the saved part Plate400, itself never saved, whose part the client closed first; and
sixteen changed parts never saved. The next start is given u1.vtpt (a double click after the crash), and a
client opens u2.vtpt and w.vtpt and changes w. The recovery offer, in a window of 1200 x 700, fits: its title,
note and buttons are in view and its list scrolls. Recover all: u1 and u2 each come back in place of the open
copy of their file (one model of the file, with the recovered change), w's snapshot is refused with a sentence
naming the open model that has changes of its own, and the drawing comes back on Plate400's file. Then another
program writes u1.vtpt (renamed over it) and u2.vtpt (in place): a client's save of the recovered model is
refused and the file is left as it is.
Run as: recovery_e2e.py <vantorel-desktop> (under xvfb-session).
"""
import json
import os

from e2e_harness import (check, feature_ids, grow, models_of, part_with_file, recovery_record,
                        scenario, step, wait_for, window_session)

OFFER = "[role=dialog][aria-label=\"Recover unsaved work\"]"
FILLERS = 16


def kept(control, profile, model):
    control.call("close_model", {"modelId": model})
    check(recovery_record(profile, model) is not None, f"the work of {model} was not kept")


def offer_fits(desktop):
    """The offer's title, note and buttons lie within the page, and its list scrolls when it is longer."""
    box = json.loads(desktop.evaluate(
        f"JSON.stringify((() => {{ const d = document.querySelector({json.dumps(OFFER)});"
        " const r = (e) => { const b = e.getBoundingClientRect(); return [b.top, b.bottom]; };"
        " const list = d.querySelector('ul');"
        " return { title: r(d.querySelector('h2')), buttons: [...d.querySelectorAll('button')]"
        ".filter((b) => ['Discard all', 'Decide later', 'Recover all'].includes(b.textContent.trim())).map(r),"
        " page: window.innerHeight, scrolls: list.scrollHeight > list.clientHeight + 1,"
        " listed: list.querySelectorAll('li').length }; })())"))
    inside = lambda span: span[0] >= 0 and span[1] <= box["page"]
    return box, inside(box["title"]) and len(box["buttons"]) == 3 and all(inside(b) for b in box["buttons"]) \
        and box["scrolls"]


def main(program):
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start(name="first")
        control = desktop.control()
        step("work kept for recovery as a client closes it")
        plate, plate_path = part_with_file(control, profile, "Plate400")
        sheet = control.call("new_drawing", {"source": plate, "name": "Plate400 drawing",
                                             "views": [{"id": "v1", "type": "standard", "orientation": "top"}]})["modelId"]
        desktop.wait_page("!!document.querySelector('[data-testid=drawing-canvas]')", 60, "the sheet is drawn")
        control.call("close_model", {"modelId": plate})
        kept(control, profile, sheet)
        files = {}
        for name in ("u1", "u2", "w"):
            model, path = part_with_file(control, profile, name)
            control.call("apply_operations", {"modelId": model, "ops": grow(f"kept_{name}")})
            kept(control, profile, model)
            files[name] = path
        for i in range(FILLERS):
            model = control.call("new_part", {"name": f"filler{i:02}"})["modelId"]
            control.call("apply_operations", {"modelId": model, "ops": grow("f1")})
            kept(control, profile, model)
        control.close()
        desktop.keys("F10", "Up", "Return")
        check(desktop.wait_exit(60) == 0, "File > Exit did not end the program")

        step("started again with u1.vtpt; a client opens u2.vtpt and w.vtpt and changes w")
        desktop = session.start(args=[files["u1"]], name="second")
        control = desktop.control()
        wait_for(lambda: models_of(control, files["u1"]), 90, "u1.vtpt opens")
        for name in ("u2", "w"):
            control.call("open_file", {"path": files[name]})
        [w] = models_of(control, files["w"])
        control.call("apply_operations", {"modelId": w["modelId"], "ops": grow("mine_w")})
        desktop.recovery_offer()
        desktop.resize(1200, 700)
        box, fits = offer_fits(desktop)
        check(box["listed"] == FILLERS + 4, f"the offer lists {box['listed']} entries")
        check(fits, f"the recovery offer does not fit the window: {box}")

        step("Recover all")
        desktop.click_text(f"{OFFER} button", "Recover all")
        # w's refused snapshot stays on offer, alone.
        desktop.wait_page(f"(() => {{ const d = document.querySelector({json.dumps(OFFER)});"
                          " return !!d && d.querySelectorAll('li').length === 1 && d.innerText.includes('w.vtpt'); })()",
                          180, "the offer keeps only w's snapshot")
        for name in ("u1", "u2"):
            held = wait_for(lambda: (lambda ms: ms if ms and ms[0].get("dirty") else None)(models_of(control, files[name])),
                            120, f"{name} is recovered")
            check(len(held) == 1, f"the models of {name}.vtpt: {held}")
            check(f"kept_{name}" in feature_ids(control, held[0]["modelId"]), f"{name}'s recovered change is missing")
        held_w = models_of(control, files["w"])
        check([m["modelId"] for m in held_w] == [w["modelId"]], f"the models of w.vtpt: {held_w}")
        check("mine_w" in feature_ids(control, w["modelId"]), "the user's change to w is gone")
        desktop.wait_page("document.body.innerText.includes('Could not recover w')"
                          " && document.body.innerText.includes('unsaved changes of its own')", 60,
                          "the refusal of w's snapshot names the open model")
        drawings = wait_for(lambda: [m for m in control.call("list_models") if m["kind"] == "drawing"] or None, 120,
                            "the drawing is recovered")
        check(drawings[0]["name"] == "Plate400 drawing", f"the drawing recovered: {drawings}")
        check(models_of(control, plate_path), "the drawing's part is not open")
        text = desktop.page_text()
        check("Could not recover Plate400" not in text, f"the drawing was refused: {text}")

        for name, change in (("u1", "renamed over"), ("u2", "written in place")):
            step(f"{name}.vtpt {change} by another program; a client's save of the recovered model")
            theirs = open(profile.path("Plate400.vtpt"), "rb").read()
            if change == "renamed over":
                with open(files[name] + ".new", "wb") as f:
                    f.write(theirs)
                os.replace(files[name] + ".new", files[name])
            else:
                with open(files[name], "r+b") as f:
                    f.write(theirs)
                    f.truncate()
            [model] = models_of(control, files[name])
            refused = control.request("save_part", {"modelId": model["modelId"], "path": files[name]})
            check("error" in refused and "changed on disk" in refused["error"].get("message", ""),
                  f"the save of the recovered {name} answered {refused}")
            check(open(files[name], "rb").read() == theirs, f"the save wrote over {name}.vtpt")
        control.close()


scenario(main)
