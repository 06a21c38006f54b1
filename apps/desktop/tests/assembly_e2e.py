#!/usr/bin/env python3
"""Assemblies, drawings and the native file dialogs with the real program.

An AI client creates a two-component assembly (a shaft and a wheel); the page
shows it, asks for the mate options of the two cylinders (concentric first).
Faces the client selects are the page's faces of those ids, and the mate
dialog opened on the two cylinders has concentric chosen. The page saves its bill of materials through the save dialog, into which the test
types the path. A drawing of the assembly appears in the page. A STEP file
chosen in the open dialog opens and its path is remembered in
known-paths.json.
Run as: assembly_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-run).
"""
import csv
import json
import math
import os
import shutil
import sys

from e2e_harness import Desktop, Profile, check, scenario, step, wait_for


def cylinder_part(name, radius, height):
    return {"part": {"schema": "vantorel.part/1", "name": name,
                     "features": [{"id": "f1", "type": "cylinder", "radius": radius, "height": height}]}}


RIG = {"schema": "vantorel.assembly/1", "name": "Rig", "mates": [], "components": [
    {"id": "c1", "name": "Shaft", "source": cylinder_part("Shaft", 3, 30), "fixed": True},
    {"id": "c2", "name": "Wheel", "source": cylinder_part("Wheel", 10, 5), "transform": {"position": [30, 0, 0]}},
]}


def main(program):
    fixture = sys.argv[2]
    profile = Profile()
    desktop = None
    try:
        desktop = Desktop(program, profile)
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
                control.call("set_selection", {"modelId": rig, "items": [ref]})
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
    finally:
        if desktop:
            desktop.stop()
        profile.remove()


scenario(main)
