#!/usr/bin/env python3
"""An AI client drives the real program over its control socket.

Starts vantorel-desktop (under the caller's X server) with fresh HOME and XDG
folders, reads control.json, says hello with its token, creates a part and
adds a sketch and an extrusion, and checks that the document holds the block,
that the page heard of the change from that client, that a save onto the file
another open part records is refused and leaves that part saved in it, and
that a stop removes control.json and the socket. Every wait is bounded.
"""
import json
import os
import socket
import sys

from control_launch import started, wait_for

program = sys.argv[1]


def check_control_file(running):
    mode = os.stat(running.control).st_mode & 0o777
    assert mode == 0o600, oct(mode)
    assert running.cfg["pid"] == running.proc.pid, running.cfg["pid"]


with started(program, check_control_file) as running:
    cfg, control, log_path = running.cfg, running.control, running.log_path
    s = socket.socket(socket.AF_UNIX)
    s.settimeout(60)
    s.connect(cfg["endpoint"])
    f = s.makefile("rwb")

    def call(message):
        f.write((json.dumps(message) + "\n").encode())
        f.flush()
        return json.loads(f.readline())

    hello = call({"hello": {"client": "vantorel-mcp", "token": cfg["token"], "aiClient": {"name": "e2e"}}})
    assert hello["hello"]["ok"] and hello["hello"]["protocol"] == 1, hello
    # The page hears of changes once it has said it is ready.
    wait_for(lambda: call({"id": 0, "method": "status"})["result"]["uiReady"], 60, "the page is ready")
    created = call({"id": 1, "method": "new_part", "params": {"name": "Block"}})
    model = created["result"]["modelId"]
    ops = [
        {"op": "add_feature", "feature": {"id": "s1", "type": "sketch", "plane": {"base": "XY"},
                                          "profiles": [{"kind": "rect", "width": 20, "height": 10}]}},
        {"op": "add_feature", "feature": {"id": "e1", "type": "extrude", "sketch": "s1", "distance": 5}},
    ]
    applied = call({"id": 2, "method": "apply_operations", "params": {"modelId": model, "ops": ops}})
    assert applied["result"]["committed"], applied
    document = call({"id": 3, "method": "get_document", "params": {"modelId": model}})
    bodies = document["result"]["report"]["bodies"]
    assert len(bodies) == 1 and abs(bodies[0]["volume"] - 1000.0) < 1e-6, bodies
    # The page shows the part's new revision and names who changed it.
    wait_for(lambda: "Block rebuilt (revision 2 · e2e)" in open(log_path).read(), 30,
             "the page reports the AI client's change")

    # Saved to bee0.vtpt the part takes the file's name. Another part saved
    # onto that file, by its path or through a link, is refused with a
    # sentence naming "bee0", which stays saved in the file that holds it;
    # so its close loses nothing, and the file opens again as that part.
    folder = os.path.realpath(os.path.dirname(log_path))
    held = os.path.join(folder, "bee0.vtpt")
    saved = call({"id": 10, "method": "save_part", "params": {"modelId": model, "path": held}})
    assert saved.get("result", {}).get("path") == held, saved
    held_bytes = open(held, "rb").read()
    alias = os.path.join(folder, "alias.vtpt")
    os.symlink(held, alias)
    other = call({"id": 11, "method": "new_part", "params": {"name": "A"}})["result"]["modelId"]
    for path in (held, os.path.join(folder, "bee0"), alias):
        refused = call({"id": 12, "method": "save_part", "params": {"modelId": other, "path": path}})
        target = path if path.endswith(".vtpt") else path + ".vtpt"
        expected = (f"cannot save to {target}: it is the file of the open part \"bee0\" (model {model}); "
                    f"save under another name, or close \"bee0\" first")
        assert refused.get("error", {}).get("message") == expected, refused
    held_model = call({"id": 13, "method": "get_model", "params": {"modelId": model}})["result"]
    assert (held_model["name"], held_model["sourcePath"], held_model["dirty"]) == ("bee0", held, False), held_model
    mine = call({"id": 14, "method": "get_model", "params": {"modelId": other}})["result"]
    assert (mine["name"], mine["sourcePath"]) == ("A", ""), mine
    assert open(held, "rb").read() == held_bytes, "the refused save changed the held file"
    closed = call({"id": 15, "method": "close_model", "params": {"modelId": model}})
    assert "error" not in closed, closed
    reopened = call({"id": 16, "method": "open_file", "params": {"path": held}})
    again = call({"id": 17, "method": "get_document", "params": {"modelId": reopened["result"]["modelId"]}})
    bodies = again["result"]["report"]["bodies"]
    assert again["result"]["document"]["name"] == "bee0" and abs(bodies[0]["volume"] - 1000.0) < 1e-6, again

    # A part of 5,000 features (a sketch and an extrude each, no geometry
    # cache): the window takes it while the open waits for it, so the answer
    # carries no note that it did not.
    large = os.path.join(os.path.dirname(log_path), "Features 5000.vtpt")
    features = []
    for k in range(2500):
        features.append({"id": f"s{k}", "name": f"Sketch {k + 1}", "plane": {"base": "XY", "offset": 0},
                         "profiles": [{"height": 10, "kind": "rect", "width": 10}], "type": "sketch"})
        features.append({"distance": 1 + k % 3, "id": f"e{k}", "name": f"Extrude {k + 1}", "sketch": f"s{k}",
                         "type": "extrude"})
    with open(large, "w") as out:
        json.dump({"features": features, "name": "Features 5000", "parameters": [], "schema": "vantorel.part/1", "units": "mm"}, out)
    opened = call({"id": 4, "method": "open_file", "params": {"path": large}})
    assert "result" in opened, str(opened)[:600]
    assert "windowNote" not in opened["result"], opened["result"]["windowNote"]
    wait_for(lambda: "Loaded Features 5000 (1 body)" in open(log_path).read(), 60, "the page shows the large part")
    s.close()
    if not running.stop():
        raise SystemExit("FAIL: the program did not end on SIGTERM")
    assert not os.path.exists(control), "control.json stayed behind"
    assert not os.path.exists(cfg["endpoint"]), "the socket stayed behind"
print("control e2e: ok")
