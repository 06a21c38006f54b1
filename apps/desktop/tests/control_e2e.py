#!/usr/bin/env python3
"""An AI client drives the real program over its control socket.

Starts vantorel-desktop (under the caller's X server) with fresh HOME and XDG
folders, reads control.json, says hello with its token, creates a part and
adds a sketch and an extrusion, and checks that the document holds the block,
that the page heard of the change from that client, and that a stop removes
control.json and the socket. Every wait is bounded.
"""
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

program = sys.argv[1]


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    raise SystemExit(f"FAIL: {what} within {seconds} s")


with tempfile.TemporaryDirectory() as root:
    env = dict(os.environ)
    env.update(HOME=root, XDG_CONFIG_HOME=os.path.join(root, "config"), XDG_RUNTIME_DIR=os.path.join(root, "run"))
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    log_path = os.path.join(root, "program.log")
    with open(log_path, "w") as log:
        proc = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        control = os.path.join(env["XDG_CONFIG_HOME"], "com.vantorel.desktop", "control.json")
        wait_for(lambda: os.path.exists(control), 60, "control.json appears")
        with open(control) as f:
            cfg = json.load(f)
        assert os.stat(control).st_mode & 0o777 == 0o600, oct(os.stat(control).st_mode)
        assert cfg["pid"] == proc.pid, cfg["pid"]
        wait_for(lambda: os.path.exists(cfg["endpoint"]), 10, "the socket appears")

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
        s.close()
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            raise SystemExit("FAIL: the program did not end on SIGTERM")
    assert not os.path.exists(control), "control.json stayed behind"
    assert not os.path.exists(cfg["endpoint"]), "the socket stayed behind"
    print("control e2e: ok")
