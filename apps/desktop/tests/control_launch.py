"""What the control-socket scripts share: bounded waits, and the real program
started with fresh HOME and XDG folders until its control socket is there."""
import contextlib
import json
import os
import signal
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
