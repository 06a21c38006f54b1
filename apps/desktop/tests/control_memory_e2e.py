#!/usr/bin/env python3
"""Hostile peers on the real program's control socket: what they cost it.

Starts vantorel-desktop (under the caller's X server) with fresh HOME and XDG
folders and sends 60 MB lines of tiny values (numbers, empty objects, short
strings) as a hello and, once admitted, as a request. Checks the answers, that
the program's peak resident memory (VmHWM of /proc) stays under 448 MiB above
its idle size (the line, and what a request's parse builds before it stops at
the 172 MiB a request may hold, about twice that while the list of a huge
array grows), that a peer that sends no hello is closed after the hello wait,
and that what the sessions held goes back once they end. Prints the figures.
Every wait is bounded.
"""
import json
import socket
import sys
import time

from control_launch import Conn, memory_kib, started, wait_for

program = sys.argv[1]
LINE_BYTES = 60_000_000
BOUND_KIB = 448 * 1024
HELLO_WAIT_S = 10


def settled_kib(pid, what):
    """The resident memory once it holds still: two readings half a second apart within 1 MiB of each other."""
    last = [memory_kib(pid, "VmRSS")]

    def still():
        time.sleep(0.5)
        now = memory_kib(pid, "VmRSS")
        steady = abs(now - last[0]) < 1024
        last[0] = now
        return steady and now
    return wait_for(still, 60, f"the memory {what} holds still")


def array_of(item, size):
    count = max(1, size // (len(item) + 1))
    return ("[" + ",".join([item] * count) + "]").encode()


failures = []
with started(program) as running:
    proc, cfg = running.proc, running.cfg
    hello = (json.dumps({"hello": {"client": "vantorel-mcp", "token": cfg["token"]}}) + "\n").encode()

    # Settled: the page has loaded and said it is ready.
    s = Conn(cfg["endpoint"])
    s.send(hello)
    s.line()
    wait_for(lambda: (s.send(b'{"id":0,"method":"status"}\n') or json.loads(s.line())["result"]["uiReady"]),
             60, "the page is ready")
    s.close()
    idle = settled_kib(proc.pid, "at idle")
    print(f"idle: {idle // 1024} MiB")

    items = [("numbers", "0"), ("empty objects", "{}"), ("short strings", '"a"')]
    for what, item in items:
        body = array_of(item, LINE_BYTES)
        # As a hello: refused after its first few KiB, nothing parsed.
        s = Conn(cfg["endpoint"])
        s.send(b'{"hello":{"token":"' + cfg["token"].encode() + b'","x":' + body + b"}}\n")
        answer = s.line()
        s.close()
        if '"unauthorized"' not in answer:
            failures.append(f"hello of {what}: {answer[:200]}")
        # As a request of an admitted client: refused while parsed.
        s = Conn(cfg["endpoint"])
        s.send(hello)
        s.line()
        s.send(b'{"id":1,"method":"status","params":{"x":' + body + b"}}\n")
        answer = s.line()
        s.close()
        if "request too large: it would hold more than 172 MiB of values once read" not in answer or '"id":1' not in answer:
            failures.append(f"request of {what}: {answer[:200]}")
        peak = memory_kib(proc.pid, "VmHWM")
        print(f"after 60 MB {what} as hello and as request: peak {peak // 1024} MiB, "
              f"{(peak - idle) // 1024} MiB above idle")
        if peak - idle >= BOUND_KIB:
            failures.append(f"{what}: peak {peak - idle} KiB above idle")

    # A peer that says nothing is closed after the hello wait.
    silent = Conn(cfg["endpoint"])
    started = time.monotonic()
    silent.s.settimeout(HELLO_WAIT_S + 20)
    try:
        closed = silent.s.recv(1) == b""
    except (ConnectionResetError, socket.timeout):
        closed = False
    waited = time.monotonic() - started
    silent.close()
    if not closed or not HELLO_WAIT_S - 1 <= waited <= HELLO_WAIT_S + 10:
        failures.append(f"a silent peer: closed {closed} after {waited:.1f} s")

    # Eight peers that sent a huge request and left: their memory goes back.
    body = array_of("0", LINE_BYTES)
    for _ in range(8):
        s = Conn(cfg["endpoint"])
        s.send(hello)
        s.line()
        s.send(b'{"id":2,"method":"status","params":' + body + b"}\n")
        s.line()
        s.close()
    after = settled_kib(proc.pid, "after the peers left")
    print(f"after eight peers left: {after // 1024} MiB resident, {(after - idle) // 1024} MiB above idle")
    if after - idle >= 64 * 1024:
        failures.append(f"after eight peers left: {after - idle} KiB above idle")

    # The program still serves.
    s = Conn(cfg["endpoint"])
    s.send(hello)
    s.line()
    s.send(b'{"id":3,"method":"status"}\n')
    if '"result"' not in s.line():
        failures.append("status after the probes")
    s.close()
    if not running.stop():
        failures.append("the program did not end on SIGTERM")
if failures:
    raise SystemExit("FAIL: " + "; ".join(failures))
print("control memory e2e: ok")
