#!/usr/bin/env python3
"""Files another program writes while the real program has them open.

A part saved to r0.vtpt and open, clean: another program puts a different part at the path, by renaming a file
over it, by writing it in place, or by deleting it and writing it again. The window's open of r0.vtpt (a drop),
the control server's open_file and the MCP server's open_step_file each read the file as it is now: one model of
the file, holding the other program's part, with a word that it was read again. Then the model is changed and the
other program writes the path once more: an open answers the changed model and says the file differs, the user's
Ctrl+S asks before writing over the file (and writes once the user says Save anyway), and a client's save_part is
refused with a sentence, the other program's file left as it is.
A STEP import of a cone whose file another program then makes a cylinder (renamed over, written in place): the
import's mass properties stay the cone's, and its conversion to a part is refused with a sentence.
Run as: disk_changes_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-session).
"""
import json
import os
import shutil
import sys

from e2e_harness import (Mcp, check, feature_ids, grow, key, models_of, renamed_over, saved_elsewhere, scenario,
                         step, wait_for, window_session, written_in_place)

FIXTURES = os.path.dirname(sys.argv[2]) if len(sys.argv) > 2 else ""
TAIL = " \u2014 Vantorel"


def block(width):
    return [
        {"op": "add_feature", "feature": {"id": "s1", "type": "sketch", "plane": {"base": "XY"},
                                          "profiles": [{"kind": "rect", "width": width, "height": 40}]}},
        {"op": "add_feature", "feature": {"id": "e1", "type": "extrude", "sketch": "s1", "distance": 12}},
    ]


def deleted_and_written(path, data):
    os.remove(path)
    with open(path, "wb") as f:
        f.write(data)


CHANGES = [("renamed over", renamed_over), ("written in place", written_in_place),
           ("deleted and written again", deleted_and_written)]


def watch_toasts(desktop, text):
    """From now on, the page records whether a toast holding `text` comes."""
    desktop.evaluate("(() => { window.__told = false; window.__watch?.disconnect();"
                     " window.__watch = new MutationObserver((changes) => { for (const c of changes) for (const n of c.addedNodes)"
                     f" if ((n.textContent || '').includes({json.dumps(text)})) window.__told = true; }});"
                     " window.__watch.observe(document.body, { childList: true, subtree: true }); return true; })()")


def drop(desktop, path):
    # The notice the window hands the page for a drop, through the window's own deliverer.
    desktop.evaluate(f"(window.__VANTOREL_HOST_EVENTS__('webshell://drag-drop', "
                     f"{json.dumps(json.dumps({'type': 'drop', 'paths': [path]}))}), true)")


def part_bytes(control, profile, name, width, extra=None):
    """The bytes of a part file another program would write: a block `width` wide, and a sketch `extra` where given."""
    return saved_elsewhere(control, profile, name, block(width) + (grow(extra) if extra else []))


def part_files(program):
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start()
        control = desktop.control()
        path = profile.path("r0.vtpt")
        made = control.call("new_part", {"name": "r0"})["modelId"]
        control.call("apply_operations", {"modelId": made, "ops": block(60)})
        control.call("save_part", {"modelId": made, "path": path})
        current = made

        def read_again(what, how):
            """An open of the changed file by `how`: one model of the file, the other program's part."""
            nonlocal current
            answer = how()
            held = wait_for(lambda: [m["modelId"] for m in models_of(control, path) if m["modelId"] != current] or None,
                            60, f"{what}: the file is read again")
            check(len(models_of(control, path)) == 1, f"{what}: the models of r0.vtpt are {models_of(control, path)}")
            current = held[0]
            return answer

        routes = [
            ("the window's open (a drop)", lambda: (watch_toasts(desktop, "was read again"), drop(desktop, path))),
            ("the control server's open_file", lambda: control.call("open_file", {"path": path})),
            ("the MCP server's open_step_file", lambda: mcp_open(program, profile, path)),
        ]
        for (change, write), (route, how), marker in zip(CHANGES, routes, ("t1", "t2", "t3")):
            what = f"{route} after the file was {change}"
            step(what)
            write(path, part_bytes(control, profile, f"other{marker}", 30, marker))
            answer = read_again(what, how)
            check(marker in feature_ids(control, current), f"{what}: the open model is not the file's part")
            if route.startswith("the window"):
                desktop.wait_page("window.__told", 30, f"{what}: the window says the file was read again")
            elif route.startswith("the control"):
                check(answer.get("modelId") == current and not answer.get("alreadyOpen") and answer.get("replacedModelId"),
                      f"{what}: the answer {answer}")
            else:
                check("read again" in answer, f"{what}: the MCP answer {answer[:400]}")

        step("the open model changed; the file written again by another program")
        control.call("apply_operations", {"modelId": current, "ops": grow("mine")})
        for change, write in CHANGES[:2]:
            theirs = part_bytes(control, profile, "theirs", 20, "t9")
            write(path, theirs)
            what = f"the changed model's file {change}"
            step(f"{what}: opened again by the window and the MCP server")
            watch_toasts(desktop, "changed on disk")
            drop(desktop, path)
            desktop.wait_page("window.__told", 30, f"{what}: the window says the file changed on disk")
            check([m["modelId"] for m in models_of(control, path)] == [current], f"{what}: the models {models_of(control, path)}")
            check("mine" in feature_ids(control, current), f"{what}: the user's change is gone")
            text = mcp_open(program, profile, path)
            check("changed on disk" in text and f"model {current}" in text, f"{what}: the MCP answer {text[:400]}")

            step(f"{what}: a client's save is refused")
            refused = control.request("save_part", {"modelId": current, "path": path})
            check("error" in refused and "changed on disk" in refused["error"].get("message", ""),
                  f"{what}: the client's save answered {refused}")
            check(open(path, "rb").read() == theirs, f"{what}: the client's save wrote over the other program's file")

            step(f"{what}: the user's Ctrl+S asks first")
            watch_toasts(desktop, "Save anyway")
            desktop.activate(control.call("get_model", {"modelId": current})["name"])
            desktop.evaluate("(document.querySelector('canvas').focus(), true)")
            key(profile, "ctrl+s")
            desktop.wait_page("window.__told", 60, f"{what}: the window asks before writing over the file")
            check(open(path, "rb").read() == theirs, f"{what}: Ctrl+S wrote over the other program's file")
        desktop.click_text("button", "Save anyway")
        wait_for(lambda: b'"mine"' in open(path, "rb").read(), 60, "Save anyway writes the model")
        # The file is in place a moment before the save's end marks the model saved.
        wait_for(lambda: control.call("get_model", {"modelId": current}).get("dirty") is False, 60,
                 "the model is saved after Save anyway")
        control.close()


def mcp_open(program, profile, path):
    mcp = Mcp(program, profile)
    try:
        return mcp.tool("open_step_file", {"path": path})
    finally:
        mcp.close()


def step_imports(program):
    cone = os.path.join(FIXTURES, "cone.step")
    cylinder = os.path.join(FIXTURES, "cylinder.step")
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start()
        control = desktop.control()
        step("the cylinder's own volume")
        probe = profile.path("probe.step")
        shutil.copyfile(cylinder, probe)
        probe_model = control.call("open_file", {"path": probe})["modelId"]
        cylinder_volume = control.call("mass_properties", {"modelId": probe_model})["volume"]
        control.call("close_model", {"modelId": probe_model})
        for change, write in CHANGES[:2]:
            what = f"a cone import whose file is {change} by a cylinder"
            step(what)
            path = profile.path(f"shape-{change.split()[0]}.step")
            shutil.copyfile(cone, path)
            model = control.call("open_file", {"path": path})["modelId"]
            cone_volume = control.call("mass_properties", {"modelId": model})["volume"]
            check(abs(cone_volume - cylinder_volume) > 0.05 * cylinder_volume, "the fixtures' volumes are alike")
            with open(cylinder, "rb") as f:
                write(path, f.read())
            now = control.call("mass_properties", {"modelId": model})["volume"]
            check(abs(now - cone_volume) < 0.02 * cone_volume,
                  f"{what}: the import measures {now} mm3, the cone {cone_volume}, the file now {cylinder_volume}")
            converted = control.request("convert_to_part", {"modelId": model})
            check("error" in converted and "changed since it was opened" in converted["error"].get("message", ""),
                  f"{what}: the conversion answered {json.dumps(converted)[:400]}")
            control.call("close_model", {"modelId": model})
        control.close()


def main(program):
    part_files(program)
    step_imports(program)


scenario(main)
