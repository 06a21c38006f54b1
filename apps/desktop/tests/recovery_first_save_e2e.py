#!/usr/bin/env python3
"""Drawings made before their part's first save come back on the part's file, with the real program.

A part Plate gets a drawing before its first save, and Plate2 one that a client closes (kept for recovery); once
the drawings' snapshots are taken both parts are saved and the drawings left unchanged; kill -9. The next start's
Recover all brings both drawings back, each on its part's file (opened from it, unchanged), and refuses none.
Run as: recovery_first_save_e2e.py <vantorel-desktop> (under xvfb-session).
"""
import json
import os

from e2e_harness import (BLOCK, check, recover_all, scenario, session_record, settled, snapshot_taken, step,
                         wait_for, window_session)

# Snapshots every 2 s, so that the drawings are kept soon after they are made.
AUTOSAVE_SECONDS = 2


def main(program):
    with window_session(program) as session:
        profile = session.profile
        os.makedirs(profile.app_folder, exist_ok=True)
        with open(os.path.join(profile.app_folder, "preferences.json"), "w") as f:
            json.dump({"autosaveSeconds": AUTOSAVE_SECONDS}, f)
        desktop = session.start(name="first")
        control = desktop.control()
        paths = {}
        for name in ("Plate", "Plate2"):
            step(f"{name} and its drawing, kept before {name}'s first save; then {name} saved")
            part = control.call("new_part", {"name": name})["modelId"]
            control.call("apply_operations", {"modelId": part, "ops": BLOCK})
            drawing = control.call("new_drawing", {"source": part, "name": f"{name} drawing",
                                                   "views": [{"id": "v1", "type": "standard", "orientation": "top"}]})["modelId"]
            snapshot_taken(desktop, control, drawing)
            if name == "Plate2":
                control.call("close_model", {"modelId": drawing})
            paths[name] = profile.path(f"{name}.vtpt")
            control.call("save_part", {"modelId": part, "path": paths[name]})
            # The window takes the save and lets the part's snapshot go; the drawing did not change, so the window
            # takes no new snapshot of it.
            wait_for(lambda: session_record(desktop, part) is None, 60, f"{name}'s snapshot goes with its save")
            settled(lambda: session_record(desktop, drawing), lambda r: r is not None and "sourceModelId" not in r, 10)
        control.close()
        desktop.kill()

        step("next start: Recover all brings both drawings back on their parts' files")
        desktop = session.start(name="second")
        control = desktop.control()
        by_name = recover_all(desktop, control, ["Plate drawing", "Plate2 drawing"])
        for name in ("Plate", "Plate2"):
            source = by_name[f"{name} drawing"].get("sourceModelId")
            check(name in by_name and by_name[name]["modelId"] == source, f"{name} drawing is not on {name}: {by_name}")
            check(os.path.realpath(by_name[name].get("sourcePath") or "") == os.path.realpath(paths[name]),
                  f"{name} is not its file: {by_name[name]}")
            check(by_name[name].get("dirty") is False, f"{name} came back changed: {by_name[name]}")
        control.close()


scenario(main)
