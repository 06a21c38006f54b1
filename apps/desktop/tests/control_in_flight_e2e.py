#!/usr/bin/env python3
"""Many large requests at once on the real program's control socket: what
they cost it, and that each is answered under its own id.

Starts vantorel-desktop (under the caller's X server) with fresh HOME and XDG
folders, then, each probe measured from its own peak (VmHWM of /proc, reset
through clear_refs before it):
  * many clients send a page request (fit) of 900,000 numbers each at once:
    every one is answered with its id (by the page, or "busy" when its turn
    for room does not come in time), and the peak stays bounded by the
    budget of requests in flight;
  * a request of 1,400,000 keys of 40 characters is refused as too large,
    with its id, at a bounded peak (keys and strings count);
  * a request over the budget carries its id in the refusal;
  * twelve clients send a 60 MB line of numbers each at once: each is
    answered with its id, at a bounded peak.
Then the program gives the memory back and still serves. Prints the figures.
Every wait is bounded.
"""
import json
import os
import sys
import threading
import time

from control_launch import Conn, memory_kib, started, wait_for

program = sys.argv[1]
CLIENTS = int(os.environ.get("VANTOREL_IN_FLIGHT_CLIENTS", "12"))
FIT_VALUES = 900_000
PAGE_BOUND_KIB = 640 * 1024
# The 62 MB line and what its parse builds before it stops at the 172 MiB a
# request may hold, about twice that while the list of members grows.
KEYS_BOUND_KIB = 448 * 1024
# Twelve lines of 60 MB take ordinary room as they are collected, up to the
# 384 MiB the requests in flight may hold, plus the read buffers and the
# allocator's slack: 128 MiB more than while that budget was 256 MiB.
LINES_BOUND_KIB = 768 * 1024
# What the program may keep once every probe is answered: what the allocator
# holds on to after the most requests run at once (the twelve page requests
# now all wait their turn and run, seven at a time in the 384 MiB budget,
# where 96 MiB were enough while eight of them were refused busy).
AFTER_BOUND_KIB = 128 * 1024


def reset_peak(pid):
    """Makes VmHWM start again from the resident size now (Linux clear_refs 5)."""
    try:
        with open(f"/proc/{pid}/clear_refs", "w") as f:
            f.write("5")
    except OSError:
        pass


def all_at_once(endpoint, hello, lines):
    """Sends each line (a list of parts) on a connection of its own at the same moment; the answers in order."""
    conns = [Conn(endpoint, hello) for _ in lines]
    answers = [None] * len(lines)
    go = threading.Barrier(len(lines))

    def client(i):
        go.wait()
        for part in lines[i]:
            conns[i].send(part)
        answers[i] = conns[i].line()

    threads = [threading.Thread(target=client, args=(i,)) for i in range(len(lines))]
    for t in threads:
        t.start()
    for t in threads:
        t.join(300)
    for c in conns:
        c.close()
    return answers


def id_of(answer):
    try:
        return json.loads(answer).get("id")
    except ValueError:
        return "unreadable"


failures = []
with started(program) as running:
    proc, cfg = running.proc, running.cfg
    hello = (json.dumps({"hello": {"client": "vantorel-mcp", "token": cfg["token"]}}) + "\n").encode()
    endpoint = cfg["endpoint"]

    s = Conn(endpoint, hello)
    wait_for(lambda: (s.send(b'{"id":0,"method":"status"}\n') or json.loads(s.line())["result"]["uiReady"]),
             60, "the page is ready")
    s.close()
    time.sleep(2)
    idle = memory_kib(proc.pid, "VmRSS")
    print(f"idle: {idle // 1024} MiB")

    def probe(what, bound_kib, run):
        reset_peak(proc.pid)
        base = memory_kib(proc.pid, "VmRSS")
        run()
        peak = memory_kib(proc.pid, "VmHWM")
        above = max(0, peak - min(base, idle))
        print(f"{what}: peak {peak // 1024} MiB, {above // 1024} MiB above idle")
        if above >= bound_kib:
            failures.append(f"{what}: peak {above} KiB above idle")

    # Page requests of 900,000 numbers (about 35 MiB parsed each) all at once.
    numbers = ",".join(["0"] * FIT_VALUES)

    def fits():
        lines = [[(f'{{"id":{100 + i},"method":"fit","params":{{"x":[{numbers}]}}}}\n').encode()]
                 for i in range(CLIENTS)]
        answers = all_at_once(endpoint, hello, lines)
        busy = sum('"code":"busy"' in (a or "") for a in answers)
        print(f"  {CLIENTS} fit requests: {busy} answered busy")
        for i, a in enumerate(answers):
            if id_of(a or "") != 100 + i:
                failures.append(f"fit {i}: {(a or '')[:200]}")
    probe(f"{CLIENTS} page requests of {FIT_VALUES} numbers at once", PAGE_BOUND_KIB, fits)

    # 1.4 million members whose keys are 40 characters long (136 bytes each
    # once read: more than a request may hold).
    def keys():
        members = ",".join(f'"{i:040d}":0' for i in range(1_400_000))
        c = Conn(endpoint, hello)
        c.send(('{"id":9,"method":"status","params":{' + members + "}}\n").encode())
        answer = c.line()
        c.close()
        if '"request too large' not in answer or id_of(answer) != 9:
            failures.append(f"a million long keys: {answer[:200]}")
    probe("a request of 1,400,000 keys of 40 characters", KEYS_BOUND_KIB, keys)

    # Over the budget: the refusal names the request it answers.
    c = Conn(endpoint, hello)
    c.send(('{"id":"over","method":"status","params":[' + ",".join(["0"] * (5 << 20)) + "]}\n").encode())
    answer = c.line()
    c.close()
    if id_of(answer) != "over" or '"bad_request"' not in answer:
        failures.append(f"a request over the budget: {answer[:200]}")

    # Twelve clients with a 60 MB line each at once.
    def lines():
        body = ",".join(["0"] * 30_000_000).encode()
        sent = [[f'{{"id":{200 + i},"method":"status","params":['.encode(), body, b"]}\n"] for i in range(12)]
        answers = all_at_once(endpoint, hello, sent)
        for i, a in enumerate(answers):
            if id_of(a or "") != 200 + i:
                failures.append(f"60 MB line {i}: {(a or '')[:200]}")
    probe("twelve 60 MB lines at once", LINES_BOUND_KIB, lines)

    time.sleep(3)
    after = memory_kib(proc.pid, "VmRSS")
    print(f"after the probes: {after // 1024} MiB resident, {(after - idle) // 1024} MiB above idle")
    # What is kept after the requests end is the allocator's: the sanitizer's
    # keeps freed blocks in pools of its own, so under it the figure is
    # printed, not bounded.
    with open(f"/proc/{proc.pid}/maps") as maps:
        own_allocator = "libasan" not in maps.read()
    if own_allocator and after - idle >= AFTER_BOUND_KIB:
        failures.append(f"after the probes: {after - idle} KiB above idle")

    s = Conn(endpoint, hello)
    s.send(b'{"id":3,"method":"status"}\n')
    if '"result"' not in s.line():
        failures.append("status after the probes")
    s.close()
    if not running.stop():
        failures.append("the program did not end on SIGTERM")
if failures:
    raise SystemExit("FAIL: " + "; ".join(failures))
print("control in-flight e2e: ok")
