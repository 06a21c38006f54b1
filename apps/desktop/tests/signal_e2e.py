#!/usr/bin/env python3
"""Unsaved work at a termination signal, with the real program.

Each row is one start: an AI client changes a model (a part saved then
changed twice, a part never saved, an assembly saved then renamed) and the
program is sent SIGTERM, SIGINT or SIGHUP moments later, long before the
page's own recovery snapshot is due. The program ends with 128 + the signal,
keeping the model's current revision as its recovery snapshot, and leaves a
saved model that is unchanged out of it; the next start offers the snapshot
at that revision.
Run as: signal_e2e.py <vantorel-desktop> (under xvfb-session).
"""
import glob
import json
import os
import signal

from e2e_harness import check, scenario, step, window_session

BLOCK = [
    {"op": "add_feature", "feature": {"id": "s1", "type": "sketch", "plane": {"base": "XY"},
                                      "profiles": [{"kind": "rect", "width": 60, "height": 40}]}},
    {"op": "add_feature", "feature": {"id": "e1", "type": "extrude", "sketch": "s1", "distance": 12}},
]


def thickness(value):
    return [{"op": "set_parameter", "name": "t", "value": value}]


def saved_part_changed_twice(control, profile, name):
    model = control.call("new_part", {"name": name})["modelId"]
    control.call("apply_operations", {"modelId": model, "ops": BLOCK})
    control.call("save_part", {"modelId": model, "path": profile.path(f"{name}.vtpt")})
    control.call("apply_operations", {"modelId": model, "ops": thickness(3)})
    control.call("apply_operations", {"modelId": model, "ops": thickness(4)})
    return model, ".vtpt"


def never_saved_part(control, profile, name):
    model = control.call("new_part", {"name": name})["modelId"]
    control.call("apply_operations", {"modelId": model, "ops": BLOCK + thickness(5)})
    return model, ".vtpt"


def saved_assembly_renamed(control, profile, name):
    model = control.call("new_assembly", {"name": name})["modelId"]
    control.call("save_part", {"modelId": model, "path": profile.path(f"{name}.vtasm")})
    control.call("apply_assembly_operations", {"modelId": model, "ops": [{"op": "rename_assembly", "name": name + " B"}]})
    return model, ".vtasm"


def kept(profile, pid, model, extension):
    """The record of this run's recovery snapshot of `model` and whether its document is there."""
    session = glob.glob(os.path.join(profile.app_folder, "recovery", f"*-{pid}"))
    if len(session) != 1:
        return None, False
    record = os.path.join(session[0], f"{model}.json")
    if not os.path.exists(record):
        return None, False
    with open(record) as f:
        return json.load(f), os.path.exists(os.path.join(session[0], model + extension))


# (signal, the model's name, how the client changes it)
ROWS = [
    (signal.SIGTERM, "Six", saved_part_changed_twice),
    (signal.SIGINT, "Seven", never_saved_part),
    (signal.SIGHUP, "Eight", saved_assembly_renamed),
]


def main(program):
    with window_session(program) as session:
        profile = session.profile
        offered = []  # (name, revision) the next start must offer
        for number, (sig, name, change) in enumerate(ROWS):
            desktop = session.start(name=f"start-{number}")
            if offered:
                offer = desktop.recovery_offer()
                for kept_name, revision in offered:
                    check(kept_name in offer and f"revision {revision}" in offer,
                          f"the offer after the signal lacks {kept_name} at revision {revision}: {offer}")
            control = desktop.control()
            step(f"a client changes {name}, then {sig.name}")
            clean = control.call("new_part", {"name": f"{name} spare"})["modelId"]
            control.call("save_part", {"modelId": clean, "path": profile.path(f"{name} spare.vtpt")})
            model, extension = change(control, profile, name)
            last = control.call("get_model", {"modelId": model})["revision"]
            control.close()
            desktop.proc.send_signal(sig)
            ended = desktop.wait_exit(60)
            check(ended == 128 + sig, f"the program ended with {ended} on {sig.name}: {desktop.log()[-2000:]}")
            record, document = kept(profile, desktop.proc.pid, model, extension)
            check(record is not None and record.get("revision") == last,
                  f"{name} was not kept for recovery at revision {last}: {record}")
            check(document, f"{name}'s snapshot has no document")
            check(kept(profile, desktop.proc.pid, clean, ".vtpt")[0] is None,
                  f"the saved, unchanged {name} spare was kept")
            desktop.stop()
            offered.append((name, last))
        desktop = session.start(name="last")
        offer = desktop.recovery_offer()
        for kept_name, revision in offered:
            check(kept_name in offer and f"revision {revision}" in offer,
                  f"the last offer lacks {kept_name} at revision {revision}: {offer}")
        check("spare" not in offer, f"the offer names a saved model: {offer}")


scenario(main)
