#!/usr/bin/env python3
"""Assemblies, drawings and the native file dialogs with the real program.

An AI client creates a two-component assembly (a shaft and a wheel); the page
shows it, asks for the mate options of the two cylinders (concentric first).
Faces the client selects are the page's faces of those ids, and the mate
dialog opened on the two cylinders has concentric chosen. The page saves its bill of materials through the save dialog, into which the test
types the path. A drawing of the assembly appears in the page. The client
saves the assembly and then the drawing under other files: each save is
announced with its file, the model takes the file's name in the title and
the browser (a file named as it in another case leaves the name), and the
user's Ctrl+S then writes into the client's file. A STEP file
chosen in the open dialog opens and its path is remembered in
known-paths.json.
Run as: assembly_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-run).
"""
import csv
import json
import math
import os
import shutil
import subprocess
import sys

from e2e_harness import Failure, check, scenario, step, wait_for, window_session


def cylinder_part(name, radius, height):
    return {"part": {"schema": "vantorel.part/1", "name": name,
                     "features": [{"id": "f1", "type": "cylinder", "radius": radius, "height": height}]}}


RIG = {"schema": "vantorel.assembly/1", "name": "Rig", "mates": [], "components": [
    {"id": "c1", "name": "Shaft", "source": cylinder_part("Shaft", 3, 30), "fixed": True},
    {"id": "c2", "name": "Wheel", "source": cylinder_part("Wheel", 10, 5), "transform": {"position": [30, 0, 0]}},
]}


def browser_names(desktop, name):
    return desktop.evaluate(f"[...document.querySelectorAll('aside[aria-label=\"Model browser\"] *')]"
                            f".some((e) => e.childElementCount === 0 && e.textContent.trim() === {json.dumps(name)})")


def saved_by_client(desktop, control, model, file, shown, name):
    """The client saves `model` as `file`: the window says so with the file Save now writes to, the title
    and the browser name it `name`, and the model is clean in that file. Answers the recorded path."""
    control.call("save_part", {"modelId": model, "path": file})
    path = os.path.realpath(file)
    notice = f"e2e saved {shown} as {os.path.basename(file)}"
    desktop.wait_page(f"document.body.innerText.includes({json.dumps(notice)})"
                      f" && document.body.innerText.includes({json.dumps('Save now writes to ' + path)})",
                      30, f"the notice {notice!r} with the file")
    title = json.dumps(name + " \u2014 Vantorel")
    desktop.wait_page(f"document.title === {title}", 60, f"the title names {name}")
    wait_for(lambda: browser_names(desktop, name), 30, f"the browser names {name}")
    def taken():
        now = control.call("get_model", {"modelId": model})
        return now["sourcePath"] == path and now["name"] == name and now.get("dirty") is False
    wait_for(taken, 60, f"{name}, clean, in {path}")
    return path


def user_saves_into(desktop, profile, path):
    """Ctrl+S in the window writes the active model into `path` (a key lost on a loaded machine is typed
    again)."""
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


def main(program):
    fixture = sys.argv[2]
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start()
        control = desktop.control()
        rig = control.call("new_assembly", {"name": "Rig", "document": RIG})["modelId"]
        desktop.wait_page("document.title === 'Rig \u2014 Vantorel'", 60, "the page shows the assembly")

        options = desktop.invoke("mate_options", {"modelId": rig, "a": {"component": "c1", "face": {"surface": "cylinder"}},
                                                  "b": {"component": "c2", "face": {"surface": "cylinder"}}})
        check("ok" in options, f"mate_options: {options}")
        found = options["ok"]
        check(found["types"][0] == "concentric" and abs(found["a"]["radius"] - 3) < 1e-9
              and abs(found["b"]["radius"] - 10) < 1e-9 and abs(found["b"]["origin"][0] - 30) < 1e-9,
              f"mate_options: {found}")

        # Faces the client selects are the page's faces of the same ids: their
        # display areas are the kernel's, and the mate dialog opened on the two
        # cylinders offers concentric first, already chosen.
        step("the selected cylinders in the mate dialog")
        cylinders = {}
        for component in ("c1", "c2"):
            body = f"{component}/b0"
            for face in range(6):
                ref = {"kind": "face", "modelId": rig, "bodyId": body, "id": face}
                measured = control.call("measure", {"modelId": rig, "a": ref})["a"]
                # The page selects only what it holds: the components' meshes can come after the title.
                wait_for(lambda: control.call("set_selection", {"modelId": rig, "items": [ref]}).get("selected") == 1,
                         30, f"face {face} of {body} selected in the page")
                [shown] = control.call("get_selection", {"modelId": rig})["items"]
                check(abs(shown["area"] - measured["area"]) < 0.02 * measured["area"],
                      f"face {face} of {body}: the page's area {shown['area']}, the kernel's {measured['area']}")
                if measured["geometry"] == "cylinder":
                    cylinders.setdefault(component, ref)
        control.call("set_selection", {"modelId": rig, "items": [cylinders["c1"], cylinders["c2"]]})
        desktop.click_text("button", "Mate")
        chosen = desktop.wait_page(
            "(() => { const types = [...document.querySelectorAll('input[name=mate-type]')];"
            " return types.some((i) => i.checked) && types.map((i) => [i.parentElement.textContent.trim(), i.checked]); })()",
            30, "the mate dialog's chosen type")
        check(chosen[0] == ["Concentric", True] and not any(on for _, on in chosen[1:]),
              f"the mate dialog's choice: {chosen}")
        desktop.click_text("button", "Cancel")

        # The bill of materials, saved through the native save dialog.
        step('The bill of materials, saved through the native save dialog')
        desktop.click_text("button", "BOM")
        desktop.wait_page("document.querySelector('[data-testid=bom-table]')?.innerText.includes('Wheel') ?? false",
                          60, "the page lists the bill of materials")
        desktop.click_text("button", "Save CSV\u2026")
        saved = profile.path("rig-bom.csv")
        desktop.answer_dialog("Save", saved)
        wait_for(lambda: os.path.exists(saved), 30, "the bill of materials is written")
        desktop.wait_page("document.body.innerText.includes('BOM saved')", 30, "the page reports the saved file")
        with open(saved, newline="") as f:
            rows = {row["Name"]: row for row in csv.DictReader(f)}
        check(set(rows) == {"Shaft", "Wheel"}, f"the BOM's rows: {rows}")
        for name, radius, height in (("Shaft", 3, 30), ("Wheel", 10, 5)):
            row = rows[name]
            check(row["Quantity"] == "1" and abs(float(row["Volume (mm³)"]) - math.pi * radius ** 2 * height) < 0.01,
                  f"the BOM's row of {name}: {row}")

        # A drawing of the assembly, made by the client, shown by the page.
        step('A drawing of the assembly, made by the client, shown by the page')
        drawing = control.call("new_drawing", {"source": rig, "name": "Rig plan"})
        check(isinstance(drawing.get("modelId"), str), f"new_drawing: {str(drawing)[:300]}")
        desktop.wait_page("document.title.includes('Rig plan')", 60, "the page shows the drawing")
        plan = drawing["modelId"]

        step("the client saves the assembly under other files: the window names them, Ctrl+S writes there")
        desktop.activate("Rig")
        first = saved_by_client(desktop, control, rig, profile.path("rig copy.vtasm"), "Rig", "rig copy")
        second = saved_by_client(desktop, control, rig, profile.path("bench rig.vtasm"), "rig copy", "bench rig")
        user_saves_into(desktop, profile, second)
        check(control.call("get_model", {"modelId": rig})["sourcePath"] == second and os.path.exists(first),
              "the user's save of the assembly left the client's file")

        step("the client saves the drawing under other files: the window names them, Ctrl+S writes there")
        desktop.activate("Rig plan")
        saved_by_client(desktop, control, plan, profile.path("rig sheet.vtdrw"), "Rig plan", "rig sheet")
        # A file named as the drawing in another case: announced, the name stays.
        sheet = saved_by_client(desktop, control, plan, profile.path("RIG SHEET.vtdrw"), "rig sheet", "rig sheet")
        user_saves_into(desktop, profile, sheet)
        check(control.call("get_model", {"modelId": plan})["sourcePath"] == sheet, "the user's save of the drawing moved")
        control.close()

        # A file chosen in the open dialog opens and is remembered.
        step('A file chosen in the open dialog opens and is remembered')
        chosen = profile.path("chosen.step")
        shutil.copyfile(fixture, chosen)
        desktop.click_text("button", "Home")
        desktop.click_text("button", "Open")
        desktop.answer_dialog("Open", chosen, location_bar=True)
        # Reading and meshing the file under the sanitizers on a loaded
        # machine has taken more than a minute.
        desktop.wait_page("document.title === 'chosen \u2014 Vantorel'", 150, "the chosen file opens")
        with open(os.path.join(profile.app_folder, "known-paths.json")) as f:
            check(chosen in json.load(f), "the chosen file is not in known-paths.json")
        desktop.stop()


scenario(main)
