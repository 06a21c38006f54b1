#!/usr/bin/env python3
"""Peers that begin huge request lines and go silent, on the real program's
control socket.

Starts vantorel-desktop (under the caller's X server) with fresh HOME and XDG
folders and its short line wait (VANTOREL_CONTROL_SHORT_LINE_WAIT). Five
sessions send the first 63 MiB of a status line each, then 80 more the
first 1 MiB (more than the room the large ones leave: a line that finds no
room is given up and its room comes back, so the budget ends full only when
small lines follow), one after the other, then all say nothing. While they
hold what they sent:
  * a status from another session is answered, and so is a cancellation's
    operation_status;
  * a 150 KB request whose id comes last waits its turn for room and is
    answered busy under that id, and a request nested 200 deep is refused
    under its id, first or last;
then every silent session is answered "request line not finished within
15 s" and closed once the line wait has passed (not before), and the 150 KB
request is answered. Every wait is bounded.
"""
import json
import os
import sys
import time

from control_launch import Conn, started, wait_for

program = sys.argv[1]
os.environ["VANTOREL_CONTROL_SHORT_LINE_WAIT"] = "1"
LINE_WAIT_S = 15  # the program's short line wait
HUGE = 63 * 1024 * 1024
SMALL = 1024 * 1024


def partial_line(size):
    head = b'{"method":"status","params":['
    return head + b"0," * ((size - len(head)) // 2)


def answer_of(conn, line):
    conn.send(line)
    text = conn.line()
    try:
        return json.loads(text)
    except ValueError:
        return {"unreadable": text[:200]}


UNFINISHED = b'"message":"request line not finished within 15 s: '


def closed(conn, seconds):
    """Whether the server answers the unfinished line and then ends the connection within `seconds`."""
    conn.s.settimeout(seconds)
    got = b""
    try:
        while True:
            chunk = conn.s.recv(65536)
            if not chunk:
                return UNFINISHED in got
            got += chunk
    except ConnectionResetError:
        return UNFINISHED in got
    except OSError:
        return False


failures = []
with started(program) as running:
    cfg = running.cfg
    hello = (json.dumps({"hello": {"client": "vantorel-mcp", "token": cfg["token"]}}) + "\n").encode()
    endpoint = cfg["endpoint"]
    s = Conn(endpoint, hello)
    wait_for(lambda: (s.send(b'{"id":0,"method":"status"}\n') or json.loads(s.line())["result"]["uiReady"]),
             60, "the page is ready")

    huge = [Conn(endpoint, hello) for _ in range(5)]
    small = [Conn(endpoint, hello) for _ in range(80)]
    silent = huge + small
    begun = time.monotonic()
    for conns, body in ((huge, partial_line(HUGE)), (small, partial_line(SMALL))):
        for c in conns:
            c.send(body)
    sent_s = time.monotonic() - begun
    print(f"{len(silent)} partial lines sent in {sent_s:.1f} s")

    longer = b'{"method":"status","params":[' + b"0," * 75_000 + b'0],"id":"late"}\n'
    other = Conn(endpoint, hello)
    # The last bytes sent may still wait in the socket: asked again until
    # the server has read them all.
    refused = answer_of(other, longer)
    while "result" in refused and time.monotonic() - begun < LINE_WAIT_S - 2:
        refused = answer_of(other, longer)
    status = answer_of(other, b'{"id":"short","method":"status"}\n')
    cancel = answer_of(other, b'{"id":"cancel","method":"operation_status","params":'
                              b'{"operationId":"op999","cancel":true}}\n')
    deep = "[" * 200 + "0" + "]" * 200
    deep_first = answer_of(other, ('{"id":"d1","method":"status","params":' + deep + "}\n").encode())
    deep_last = answer_of(other, ('{"method":"status","params":' + deep + ',"id":"d2"}\n').encode())
    checked_s = time.monotonic() - begun
    if checked_s < LINE_WAIT_S:
        if refused.get("id") != "late" or refused.get("error", {}).get("code") != "busy":
            failures.append(f"a 150 KB request beside the silent lines: {json.dumps(refused)[:200]}")
    else:
        print(f"  (the checks took {checked_s:.1f} s, past the line wait: the busy answer is not asked for)")
    if status.get("id") != "short" or "result" not in status:
        failures.append(f"a short status beside the silent lines: {json.dumps(status)[:200]}")
    if cancel.get("id") != "cancel" or cancel.get("error", {}).get("code") == "busy":
        failures.append(f"a cancellation beside the silent lines: {json.dumps(cancel)[:200]}")
    for want, got in (("d1", deep_first), ("d2", deep_last)):
        message = got.get("error", {}).get("message", "")
        if got.get("id") != want or not message.startswith("request nested too deeply"):
            failures.append(f"a request nested 200 deep ({want}): {json.dumps(got)[:200]}")

    ended = [closed(c, LINE_WAIT_S + 60) for c in silent]
    ended_s = time.monotonic() - begun
    print(f"silent sessions answered and closed: {sum(ended)} of {len(silent)}, "
          f"the last {ended_s:.1f} s after they began")
    if not all(ended):
        failures.append(f"{len(ended) - sum(ended)} silent sessions still open or closed unanswered")
    if ended_s < LINE_WAIT_S - 0.5:
        failures.append(f"silent sessions closed after {ended_s:.1f} s, before the line wait")
    answered = answer_of(other, longer)
    if answered.get("id") != "late" or "result" not in answered:
        failures.append(f"the 150 KB request once they went: {json.dumps(answered)[:200]}")
    for c in silent + [other, s]:
        c.close()
    if not running.stop():
        failures.append("the program did not end on SIGTERM")
if failures:
    raise SystemExit("FAIL: " + "; ".join(failures))
print("control stalled e2e: ok")
