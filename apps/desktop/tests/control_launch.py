"""What the control-socket scripts share: bounded waits, the real program
started with fresh HOME and XDG folders until its control socket is there,
its memory figures, and a line-reading client connection."""
import contextlib
import json
import os
import signal
import socket
import subprocess
import tempfile
import time


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    raise SystemExit(f"FAIL: {what} within {seconds} s")


class Program:
    """The running program: `proc`, `control` (the path of control.json),
    `cfg` (what it holds) and `log_path` (its output)."""

    def __init__(self, proc, control, log_path):
        self.proc = proc
        self.control = control
        self.log_path = log_path
        self.cfg = None
        self.ended = None

    def stop(self):
        """Ends the program with SIGTERM (killed after 30 s); whether it ended on the signal."""
        if self.ended is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=30)
                self.ended = True
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.ended = False
        return self.ended


@contextlib.contextmanager
def started(program, check_control_file=None):
    """Starts `program` and waits for control.json and its socket; stops the
    program on the way out. `check_control_file(program)` runs once
    control.json is read, before the socket is waited for."""
    with tempfile.TemporaryDirectory() as root:
        env = dict(os.environ)
        env.update(HOME=root, XDG_CONFIG_HOME=os.path.join(root, "config"), XDG_RUNTIME_DIR=os.path.join(root, "run"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        log_path = os.path.join(root, "program.log")
        with open(log_path, "w") as log:
            proc = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT)
        running = Program(proc, os.path.join(env["XDG_CONFIG_HOME"], "com.vantorel.desktop", "control.json"), log_path)
        try:
            wait_for(lambda: os.path.exists(running.control), 120, "control.json appears")
            with open(running.control) as f:
                running.cfg = json.load(f)
            if check_control_file:
                check_control_file(running)
            wait_for(lambda: os.path.exists(running.cfg["endpoint"]), 10, "the socket appears")
            yield running
        finally:
            running.stop()


def memory_kib(pid, field):
    """A figure of /proc/<pid>/status in KiB (VmRSS, VmHWM)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise SystemExit(f"FAIL: no {field} for {pid}")


class Conn:
    """One client connection to the control socket, read line by line; with
    `hello`, admitted first (the hello's answer is read and dropped)."""

    def __init__(self, endpoint, hello=None):
        self.s = socket.socket(socket.AF_UNIX)
        self.s.settimeout(120)
        self.s.connect(endpoint)
        self.buffer = b""
        if hello is not None:
            self.send(hello)
            self.line()

    def send(self, data):
        """Sends what the server reads; a server that stops reading and closes ends the send."""
        try:
            self.s.sendall(data)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def line(self):
        """The next line without its newline; what is left when the server closes or goes silent."""
        while b"\n" not in self.buffer:
            try:
                chunk = self.s.recv(65536)
            except (ConnectionResetError, socket.timeout):
                chunk = b""
            if not chunk:
                out, self.buffer = self.buffer, b""
                return out.decode()
            self.buffer += chunk
        out, _, self.buffer = self.buffer.partition(b"\n")
        return out.decode()

    def close(self):
        self.s.close()
