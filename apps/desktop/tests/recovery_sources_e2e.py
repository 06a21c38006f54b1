#!/usr/bin/env python3
"""A drawing recovered after crash upon crash, on the part it was made from, with the real program.

First run: parts Box and Shaft and a drawing of Shaft, none saved, each kept as a snapshot (Shaft's last); kill
-9. Second run: Recover all brings the drawing back on the recovered Shaft, which now holds the id Box had; the
work is kept again (Shaft's last); kill -9 before anything is saved. Third run: Recover all again: the drawing is
drawn from Shaft, not from Box, which holds the id Shaft had in the first run.
Run as: recovery_sources_e2e.py <vantorel-desktop> (under xvfb-session).
"""
import json
import os

from e2e_harness import BLOCK, check, grow, recover_all, scenario, snapshot_taken, step, window_session

# Snapshots every 2 s, so that each run's work is kept soon after it is made.
AUTOSAVE_SECONDS = 2


def shaft_last(desktop, control, box, shaft, run):
    """Box's snapshot, then a change of Shaft and its snapshot: Shaft's is the newer, so the next run recovers
    Shaft before Box, and the two swap the ids they had."""
    snapshot_taken(desktop, control, box)
    control.call("apply_operations", {"modelId": shaft, "ops": grow(f"later_{run}")})
    snapshot_taken(desktop, control, shaft)


def drawn_from(by_name, drawing):
    """The name of the open model the drawing is drawn from."""
    source = by_name[drawing].get("sourceModelId")
    return next((m["name"] for m in by_name.values() if m["modelId"] == source), None)


def main(program):
    with window_session(program) as session:
        profile = session.profile
        os.makedirs(profile.app_folder, exist_ok=True)
        with open(os.path.join(profile.app_folder, "preferences.json"), "w") as f:
            json.dump({"autosaveSeconds": AUTOSAVE_SECONDS}, f)

        step("first run: Box, Shaft and a drawing of Shaft, none saved, kept as snapshots; kill -9")
        desktop = session.start(name="first")
        control = desktop.control()
        box = control.call("new_part", {"name": "Box"})["modelId"]
        control.call("apply_operations", {"modelId": box, "ops": BLOCK})
        shaft = control.call("new_part", {"name": "Shaft"})["modelId"]
        control.call("apply_operations", {"modelId": shaft, "ops": [
            {"op": "add_feature", "feature": {"id": "body", "type": "box", "size": [10, 10, 80]}}]})
        sheet = control.call("new_drawing", {"source": shaft, "name": "Shaft drawing",
                                             "views": [{"id": "v1", "type": "standard", "orientation": "front"}]})["modelId"]
        snapshot_taken(desktop, control, sheet)
        shaft_last(desktop, control, box, shaft, "first")
        control.close()
        desktop.kill()

        for run in ("second", "third"):
            step(f"{run} run: Recover all; the drawing is on Shaft; the work kept again; kill -9")
            desktop = session.start(name=run)
            control = desktop.control()
            by_name = recover_all(desktop, control, ["Box", "Shaft", "Shaft drawing"])
            check(drawn_from(by_name, "Shaft drawing") == "Shaft",
                  f"the {run} run's drawing is drawn from {drawn_from(by_name, 'Shaft drawing')}: {by_name}")
            desktop.wait_page("document.body.innerText.includes('Shaft drawing')", 30, "the drawing is shown")
            check("no projected edge" not in desktop.evaluate("document.body.innerText"), "the recovered drawing shows no edge of its part")
            snapshot_taken(desktop, control, by_name["Shaft drawing"]["modelId"])
            shaft_last(desktop, control, by_name["Box"]["modelId"], by_name["Shaft"]["modelId"], run)
            control.close()
            desktop.kill()

        step("fourth run: the drawing comes back on Shaft once more")
        desktop = session.start(name="fourth")
        control = desktop.control()
        by_name = recover_all(desktop, control, ["Box", "Shaft", "Shaft drawing"])
        check(drawn_from(by_name, "Shaft drawing") == "Shaft", f"the fourth run's drawing: {by_name}")
        control.close()


scenario(main)
