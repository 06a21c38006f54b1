#!/usr/bin/env python3
"""The real program's files under hostile or broken conditions, over its control socket.

Starts vantorel-desktop (under the caller's X server) with fresh HOME and XDG
folders and checks:
  - documents of tiny values (a part file, a DXF polyline) are refused with a
    sentence naming what is over, and what they cost is printed and bounded
    (peak resident memory above idle, VmHWM of /proc reset before each probe);
  - a save or export through a link writes only a regular file of the format
    written: a link to a text file, a FIFO or nothing is refused and what it
    names is left as it was, and a FIFO named like a part is never replaced;
  - a save removes the temporary files beside the document that a killed
    save left, and keeps one whose writer still runs;
  - after the program is killed with unsaved work, the next start's status
    counts the killed run's snapshot, and the temporary files killed writes
    left in the program's folders are gone.
Every wait is bounded; the program answers after every probe.
"""
import json
import os
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

from control_launch import memory_kib, wait_for

program = sys.argv[1]
# Peak resident memory above idle a refused read may cost: the part file's
# own bytes, and for the DXF also its pairs and the polyline's vertices.
# Before the reads were bounded: +1,234 MiB and +918 MiB.
PART_BOUND_KIB = 128 * 1024
DXF_BOUND_KIB = 400 * 1024
BLOCK = [
    {"op": "add_feature", "feature": {"id": "s1", "type": "sketch", "plane": {"base": "XY"},
                                      "profiles": [{"kind": "rect", "width": 20, "height": 10}]}},
    {"op": "add_feature", "feature": {"id": "e1", "type": "extrude", "sketch": "s1", "distance": 5}},
]
failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAIL: {what}", flush=True)


def dead_pid():
    """A process id that is not alive: one of a child that has ended."""
    child = subprocess.Popen(["/bin/true"])
    child.wait()
    return child.pid


class Client:
    def __init__(self, cfg):
        self.s = socket.socket(socket.AF_UNIX)
        self.s.settimeout(180)
        self.s.connect(cfg["endpoint"])
        self.f = self.s.makefile("rwb")
        self.next_id = 0
        hello = self.raw({"hello": {"client": "vantorel-mcp", "token": cfg["token"], "aiClient": {"name": "e2e"}}})
        assert hello["hello"]["ok"], hello

    def raw(self, message):
        self.f.write((json.dumps(message) + "\n").encode())
        self.f.flush()
        return json.loads(self.f.readline())

    def call(self, method, params=None):
        self.next_id += 1
        return self.raw({"id": self.next_id, "method": method, "params": params or {}})

    def close(self):
        self.s.close()


class Run:
    """One start of the program in the profile at `root`."""

    def __init__(self, root):
        self.env = dict(os.environ)
        self.env.update(HOME=root, XDG_CONFIG_HOME=os.path.join(root, "config"),
                        XDG_RUNTIME_DIR=os.path.join(root, "run"))
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.app = os.path.join(self.env["XDG_CONFIG_HOME"], "com.vantorel.desktop")
        control = os.path.join(self.app, "control.json")
        if os.path.exists(control):
            os.unlink(control)  # a killed run's
        self.log = open(os.path.join(root, "program.log"), "a")
        self.proc = subprocess.Popen([program], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        wait_for(lambda: os.path.exists(control) and json.load(open(control)).get("pid") == self.proc.pid, 60,
                 "control.json of this run appears")
        self.cfg = json.load(open(control))
        wait_for(lambda: os.path.exists(self.cfg["endpoint"]), 10, "the socket appears")
        self.client = Client(self.cfg)
        wait_for(lambda: self.client.call("status")["result"]["uiReady"], 60, "the page is ready")

    def serves(self):
        return "result" in self.client.call("status")

    def stop(self, kill=False):
        self.client.close()
        self.proc.send_signal(signal.SIGKILL if kill else signal.SIGTERM)
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.log.close()


def probe_memory(run, what, method, params, sentence, bound_kib):
    """Runs one refused read; answers the peak above idle in KiB."""
    pid = run.proc.pid
    time.sleep(1)
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")  # the peak starts again from what is resident now
    idle = memory_kib(pid, "VmRSS")
    answer = run.client.call(method, params)
    peak = memory_kib(pid, "VmHWM")
    message = answer.get("error", {}).get("message", "")
    print(f"{what}: {(peak - idle) // 1024} MiB above idle; {message[:160]!r}", flush=True)
    expect(sentence in message, f"{what}: the refusal names what is over: {answer!r:.300}")
    expect(peak - idle < bound_kib, f"{what}: peak {(peak - idle) // 1024} MiB above idle")
    expect(run.serves(), f"{what}: the program answers afterwards")


def memory_probes(run, root):
    part = os.path.join(root, "tiny.vtpt")
    with open(part, "w") as f:
        f.write('{"schema":"vantorel.part/1","name":"P","features":[')
        f.write(",".join(["0"] * (15 * 1024 * 1024)))
        f.write("]}\n")
    probe_memory(run, f"a {os.path.getsize(part) >> 20} MiB part file of tiny values", "open_file", {"path": part},
                 "the part holds more than 4194304 values", PART_BOUND_KIB)
    dxf = os.path.join(root, "polyline.dxf")
    with open(dxf, "w") as f:
        f.write("0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\n0\n")
        f.write("".join(f"10\n{i % 97}\n20\n{i % 89}\n" for i in range(3_000_000)))
        f.write("0\nENDSEC\n0\nEOF\n")
    probe_memory(run, f"a {os.path.getsize(dxf) >> 20} MiB DXF polyline", "import_dxf", {"path": dxf},
                 "one polyline of 3000000 vertices", DXF_BOUND_KIB)


def link_probes(run, root):
    c = run.client
    model = c.call("new_part", {"name": "Plate"})["result"]["modelId"]
    c.call("apply_operations", {"modelId": model, "ops": BLOCK})
    notes = os.path.join(root, "notes.txt")
    with open(notes, "w") as f:
        f.write("mine\n")
    fifo = os.path.join(root, "pipe")
    os.mkfifo(fifo)
    fifo_part = os.path.join(root, "pipe.vtpt")
    os.mkfifo(fifo_part)
    kept = os.path.join(root, "kept.vtpt")
    with open(kept, "w") as f:
        f.write("{}\n")
    links = {"to-notes.vtpt": notes, "to-notes.step": notes, "to-pipe.vtpt": fifo,
             "to-nothing.vtpt": os.path.join(root, "nothing.vtpt"), "to-kept.vtpt": kept}
    for name, end in links.items():
        os.symlink(end, os.path.join(root, name))

    def save(path, export=False):
        if export:
            return c.call("export_model", {"modelId": model, "path": path, "format": "step"})
        return c.call("save_part", {"modelId": model, "path": path})

    for name, export in (("to-notes.vtpt", False), ("to-notes.step", True), ("to-pipe.vtpt", False),
                         ("to-nothing.vtpt", False), ("pipe.vtpt", False)):
        answer = save(os.path.join(root, name), export)
        print(f"{'export' if export else 'save'} to {name}: {answer.get('error', {}).get('message')!r}", flush=True)
        expect("error" in answer, f"a save to {name} is refused: {answer!r:.300}")
    expect(open(notes).read() == "mine\n", "notes.txt is as it was")
    expect(stat.S_ISFIFO(os.stat(fifo).st_mode) and stat.S_ISFIFO(os.stat(fifo_part).st_mode), "the FIFOs stay FIFOs")
    expect(not os.path.lexists(os.path.join(root, "nothing.vtpt")), "a link to nothing makes no file")
    answer = save(os.path.join(root, "to-kept.vtpt"))
    expect("result" in answer and os.path.islink(os.path.join(root, "to-kept.vtpt")) and
           '"schema"' in open(kept).read(), f"a link to a part file is saved through: {answer!r:.300}")
    leftovers = [n for n in os.listdir(root) if n.endswith(".tmp")]
    expect(not leftovers, f"no temporary file stays: {leftovers}")
    return model


def leftover_probe(run, root, model):
    plate = os.path.join(root, "plate.vtpt")
    gone = os.path.join(root, f"plate.vtpt.{dead_pid()}.d9ee9d4d.tmp")
    live = os.path.join(root, f"plate.vtpt.{os.getpid()}.0badcafe.tmp")
    for path in (gone, live):
        with open(path, "w") as f:
            f.write("partial")
    answer = run.client.call("save_part", {"modelId": model, "path": plate})
    expect("result" in answer, f"the save beside leftovers: {answer!r:.300}")
    expect(not os.path.exists(gone), "the killed save's temporary file is removed at the next save")
    expect(os.path.exists(live), "a temporary file whose writer runs is kept")
    os.unlink(live)


def crash_probe(root):
    run = Run(root)
    c = run.client
    model = c.call("new_part", {"name": "Unsaved"})["result"]["modelId"]
    c.call("apply_operations", {"modelId": model, "ops": BLOCK})

    def protected():
        entry = next(m for m in c.call("status")["result"]["models"] if m["modelId"] == model)
        return entry.get("autosave", {}).get("upToDate")

    wait_for(protected, 90, "a recovery snapshot of the unsaved part")
    before = c.call("status")["result"]["recovery"]["snapshots"]
    session = next(d for d in os.listdir(os.path.join(run.app, "recovery")) if d.endswith(f"-{run.proc.pid}"))
    run.stop(kill=True)
    dead = dead_pid()
    planted = [os.path.join(run.app, f"preferences.json.{dead}-00112233445566ff.tmp"),
               os.path.join(run.app, "recovery", session, f"{model}.vtpt.{dead}-8899aabbccddeeff.tmp")]
    for path in planted:
        with open(path, "w") as f:
            f.write("partial")
    run = Run(root)
    after = run.client.call("status")["result"]["recovery"]
    print(f"snapshots before the kill {before}, after the restart {after['snapshots']}", flush=True)
    expect(after["snapshots"] >= 1, f"status counts the killed run's snapshot: {after}")
    for path in planted:
        expect(not os.path.exists(path), f"a killed write's temporary file is removed at start: {path}")
    expect(run.serves(), "the restarted program answers")
    run.stop()


with tempfile.TemporaryDirectory() as root:
    os.makedirs(os.path.join(root, "config", "com.vantorel.desktop"))
    with open(os.path.join(root, "config", "com.vantorel.desktop", "preferences.json"), "w") as f:
        json.dump({"autosaveSeconds": 15}, f)
    run = Run(root)
    try:
        memory_probes(run, root)
        model = link_probes(run, root)
        leftover_probe(run, root, model)
        expect(run.serves(), "the program answers after the probes")
    finally:
        run.stop()
    crash_probe(root)
if failures:
    raise SystemExit("FAIL:\n" + "\n".join(failures))
print("files e2e: ok")
