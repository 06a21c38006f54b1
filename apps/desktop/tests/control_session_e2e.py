#!/usr/bin/env python3
"""A long session of single edits on the real program's control socket.

Starts vantorel-desktop (under the caller's X server) with fresh HOME and XDG
folders, creates a part and edits it one operation a call, saving after each
edit: per box a sketch and its extrude, a change of its distance, and then a
parameter or the delete of the box before. Checks that the page comes to show
the latest revision (it skips the revisions it missed instead of replaying
each), that close_model is answered and the model is gone, and, as generous
sanity bounds, that the program's memory after the edits and after the close
stays far below what holding every revision would take (not under the
sanitizer, whose allocator keeps what is freed). Then rounds of edits of a
part with a large document, each closed: every change the page takes
carries the whole document, and a round leaves the program no larger than
the round before it. Prints the figures. Every wait is bounded.
"""
import json
import os
import re
import socket
import sys
import time

from control_launch import memory_kib, started, wait_for

program = sys.argv[1]
BOXES = 100
# Far above what the open part and the caches of its last revisions hold
# (about 100 MiB here), far below a session that keeps what every edit made.
OPEN_BOUND_KIB = 600 * 1024
CLOSED_BOUND_KIB = 200 * 1024
# A part of many sketches: each change event carries about half a megabyte
# of document and report, so an event the program kept after the page took
# it would add some 40 MiB a round; what a round may add once the first has
# warmed the allocator is well below that and well above its noise.
WIDE_SKETCHES = 1500
WIDE_EDITS = 80
WIDE_ROUNDS = 3
ROUND_GROWTH_BOUND_KIB = 16 * 1024

failures = []
with started(program) as running:
    cfg, log_path = running.cfg, running.log_path
    s = socket.socket(socket.AF_UNIX)
    s.settimeout(120)
    s.connect(cfg["endpoint"])
    f = s.makefile("rwb")
    counter = [0]

    def call(method, params=None):
        counter[0] += 1
        message = {"id": counter[0], "method": method}
        if params is not None:
            message["params"] = params
        f.write((json.dumps(message) + "\n").encode())
        f.flush()
        line = f.readline()
        if not line:
            raise SystemExit(f"FAIL: no answer to {method}")
        return json.loads(line)

    f.write((json.dumps({"hello": {"client": "vantorel-mcp", "token": cfg["token"], "aiClient": {"name": "e2e"}}})
             + "\n").encode())
    f.flush()
    f.readline()
    wait_for(lambda: call("status")["result"]["uiReady"], 60, "the page is ready")
    idle = memory_kib(running.proc.pid, "VmRSS")
    # The sanitizer's allocator keeps freed blocks in its own pools: its
    # figures are printed, not bounded.
    with open(f"/proc/{running.proc.pid}/maps") as maps:
        bounded = "libasan" not in maps.read()
    model = call("new_part", {"name": "Long"})["result"]["modelId"]
    path = os.path.join(os.path.dirname(running.control), "long.vtpt")

    def edit(op):
        answer = call("apply_operations", {"modelId": model, "ops": [op]})
        if "error" in answer or not answer["result"].get("committed"):
            failures.append(f"{op['op']}: {json.dumps(answer)[:200]}")
        saved = call("save_part", {"modelId": model, "path": path})
        if "error" in saved:
            failures.append(f"save: {json.dumps(saved)[:200]}")
        return answer.get("result", {}).get("report", {}).get("revision", 0)

    revision = 0
    for k in range(BOXES):
        edit({"op": "add_feature", "feature": {"id": f"s{k}", "type": "sketch", "plane": {"base": "XY"},
                                               "profiles": [{"kind": "rect", "width": 5, "height": 5,
                                                             "center": [10 * k, 0]}]}})
        edit({"op": "add_feature", "feature": {"id": f"e{k}", "type": "extrude", "sketch": f"s{k}", "distance": 5}})
        edit({"op": "update_feature", "id": f"e{k}", "patch": {"distance": 6}})
        if k % 2 == 0:
            revision = edit({"op": "set_parameter", "name": f"p{k}", "value": k})
        else:
            revision = edit({"op": "delete_feature", "id": f"e{k - 1}"})
    edited = memory_kib(running.proc.pid, "VmRSS")
    print(f"after {4 * BOXES} edits with saves: revision {revision}, {(edited - idle) // 1024} MiB above idle")
    if bounded and edited - idle >= OPEN_BOUND_KIB:
        failures.append(f"after the edits: {edited - idle} KiB above idle")

    # The page shows the latest revision.
    def shown():
        found = re.findall(r"rebuilt \(revision (\d+)", open(log_path).read())
        return found and int(found[-1]) >= revision
    wait_for(shown, 120, f"the page shows revision {revision}")
    log = open(log_path).read()
    shown_count = len(re.findall(r"rebuilt \(revision \d+", log))
    print(f"the page showed {shown_count} of {revision} revisions")

    closed = call("close_model", {"modelId": model})
    if "error" in closed:
        failures.append(f"close_model: {json.dumps(closed)[:200]}")
    if any(m["modelId"] == model for m in call("status")["result"]["models"]):
        failures.append("the model is still open after close_model")

    def settled():
        time.sleep(0.5)
        return memory_kib(running.proc.pid, "VmRSS")
    after = settled()
    print(f"after the close: {(after - idle) // 1024} MiB above idle")
    if bounded and after - idle >= CLOSED_BOUND_KIB:
        failures.append(f"after the close: {after - idle} KiB above idle")

    def settled_kib():
        """The resident memory once two readings half a second apart are within 1 MiB of each other."""
        last = [memory_kib(running.proc.pid, "VmRSS")]

        def still():
            time.sleep(0.5)
            now = memory_kib(running.proc.pid, "VmRSS")
            steady = abs(now - last[0]) < 1024
            last[0] = now
            return steady and now
        return wait_for(still, 60, "the memory holds still")

    def wide_round(r):
        name = f"Wide{r}"
        wide = call("new_part", {"name": name})["result"]["modelId"]
        sketches = [{"op": "add_feature", "feature": {"id": f"s{k}", "type": "sketch", "plane": {"base": "XY"},
                                                      "profiles": [{"kind": "rect", "width": 5, "height": 5,
                                                                    "center": [10 * k, 0]}]}}
                    for k in range(WIDE_SKETCHES)]
        if "error" in call("apply_operations", {"modelId": wide, "ops": sketches}):
            failures.append(f"{name}: the sketches were refused")
        # Under the sanitizer the figures are not bounded: a few edits walk the same road.
        for k in range(WIDE_EDITS if bounded else 5):
            answer = call("apply_operations", {"modelId": wide, "ops": [{"op": "set_parameter", "name": f"p{k}",
                                                                        "value": k}]})
            wanted = answer.get("result", {}).get("report", {}).get("revision", 0)

            # Each change reaches the page: every one of them is delivered.
            def taken():
                found = re.findall(name + r" rebuilt \(revision (\d+)", open(log_path).read())
                return found and int(found[-1]) >= wanted
            wait_for(taken, 60, f"the page shows revision {wanted} of {name}")
        call("close_model", {"modelId": wide})
        return settled_kib()

    rounds = [wide_round(r) for r in range(WIDE_ROUNDS)]
    print("after each round of large-document edits: " +
          ", ".join(f"{(kib - idle) // 1024} MiB" for kib in rounds) + " above idle")
    if bounded and rounds[-1] - rounds[-2] >= ROUND_GROWTH_BOUND_KIB:
        failures.append(f"the last round of large-document edits left {rounds[-1] - rounds[-2]} KiB more")
    s.close()
    if not running.stop():
        failures.append("the program did not end on SIGTERM")
if failures:
    raise SystemExit("FAIL: " + "; ".join(failures[:5]))
print("control session e2e: ok")
