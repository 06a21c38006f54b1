"""Shared pieces of the end-to-end runs of the real desktop program.

`Profile` is one user: a temporary HOME with its XDG folders, kept across
restarts of the program within one scenario. `Desktop` is one start of
vantorel-desktop in that profile, driven through WebKitWebDriver (the page)
and, on demand, through its control socket (`Control`). Every wait is
bounded; `Desktop.stop` leaves no process behind. A scenario runs inside
`window_session`, which owns the profile and every start made in it.
"""
import base64
import contextlib
import glob
import json
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import urllib.error
import urllib.request
import zlib

DRIVER = "/usr/bin/WebKitWebDriver"


class Failure(Exception):
    pass


_started = time.monotonic()


def step(what):
    """A progress line, so that a run that ends by its time limit shows where it stood."""
    print(f"[{time.monotonic() - _started:6.1f} s] {what}", flush=True)


def web_processes(program_pid):
    """The page's web processes among the program's children."""
    found = []
    for status in glob.glob("/proc/[0-9]*/status"):
        try:
            with open(status) as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            pid = int(status.split("/")[2])
            if int(fields["PPid"].strip()) != program_pid:
                continue
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if b"WebKitWebProcess" in f.read():
                    found.append(pid)
        except (OSError, ValueError, KeyError):
            continue
    return found


def recovery_record(profile, model_id):
    paths = glob.glob(os.path.join(profile.app_folder, "recovery", "*", f"{model_id}.json"))
    if not paths:
        return None
    with open(paths[0]) as f:
        return json.load(f)


def session_record(desktop, model_id):
    """The record of a model's snapshot in the running program's own session folder, or None."""
    pattern = os.path.join(desktop.profile.app_folder, "recovery", f"s*-{desktop.proc.pid}", f"{model_id}.json")
    for path in glob.glob(pattern):
        try:
            with open(path) as f:
                return json.load(f)
        except (OSError, ValueError):
            return None
    return None


def snapshot_taken(desktop, control, model_id, seconds=60):
    """Waits until the running program holds a snapshot of the model's current revision: its record."""
    revision = control.call("get_model", {"modelId": model_id})["revision"]
    return wait_for(lambda: (lambda r: r if r and r["revision"] == revision else None)(session_record(desktop, model_id)),
                    seconds, f"a snapshot of {model_id} at revision {revision}")


def recover_all(desktop, control, names):
    """Recover all in the recovery offer, until it closes with nothing left and the named models are open; the
    open models by name. A refused snapshot (its toast) fails."""
    desktop.recovery_offer()
    desktop.click_text("[role=dialog][aria-label=\"Recover unsaved work\"] button", "Recover all")
    desktop.wait_page("!document.querySelector('[role=dialog][aria-label=\"Recover unsaved work\"]')"
                      " || document.body.innerText.includes('Could not recover')", 180,
                      "the offer closes with nothing left, or a snapshot is refused")
    text = desktop.evaluate("document.body.innerText")
    check("Could not recover" not in text, "a snapshot was refused: " + text[text.find("Could not recover"):][:600])
    by_name = wait_for(lambda: (lambda ms: ms if all(n in ms for n in names) else None)(
        {m["name"]: m for m in control.call("list_models")}), 120, f"{names} are recovered")
    return by_name


def check(condition, what):
    if not condition:
        raise Failure(what)


# A loaded machine stretches every wait: a deadline that holds on an idle one
# grows with the load per core (capped, so that a real fault still ends the run
# within the test's own time limit).
MAX_DEADLINE_STRETCH = 4.0


def deadline_stretch():
    try:
        per_core = os.getloadavg()[0] / (os.cpu_count() or 1)
    except OSError:
        return 1.0
    return min(MAX_DEADLINE_STRETCH, max(1.0, per_core))


def wait_for(predicate, seconds, what, every=0.1):
    deadline = time.monotonic() + seconds * deadline_stretch()
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure(f"{what} within {seconds} s")
        time.sleep(every)


def settled(read, good, seconds, every=0.2):
    """What `read()` gives once `good` holds for it, or what it gave last when the deadline passes.

    The window takes a change in a moment after the answer that made it, so a
    state read at once can still be the old one: the caller reads it through
    this and then checks it as before, failing with what was last seen.
    """
    deadline = time.monotonic() + seconds * deadline_stretch()
    while True:
        value = read()
        if good(value) or time.monotonic() >= deadline:
            return value
        time.sleep(every)


# Pixels left free around a fitted drawing sheet, both sides together.
SHEET_FIT_MARGIN = 56
# The screen rectangles of the drawing canvas, its paper, the sheet tabs and the title block's texts.
SHEET_RECTS = ("JSON.stringify((() => { const c = document.querySelector('[data-testid=drawing-canvas]');"
               " const paper = c && c.querySelector('svg > g > rect'); const tabs = document.querySelector('[data-testid=sheet-tabs]');"
               " if (!paper || !tabs) return null;"
               " const r = (e) => { const b = e.getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom]; };"
               " const words = ['COMPANY', 'TITLE', 'DRAWN', 'PART NO.', 'SCALE', 'SHEET', 'FIRST ANGLE'];"
               " const title = [...c.querySelectorAll('text')].filter((t) => words.includes(t.textContent)).map(r);"
               " return { canvas: r(c), paper: r(paper), tabs: r(tabs), title }; })())")


def sheet_rects(desktop):
    """The drawing sheet's rectangles (SHEET_RECTS), or None while no sheet is shown."""
    found = desktop.evaluate(SHEET_RECTS)
    return json.loads(found) if found else None


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def sheet_fitted(r):
    """The paper is centred in the canvas with the fit's margin on its tighter side."""
    cw, ch = r["canvas"][2] - r["canvas"][0], r["canvas"][3] - r["canvas"][1]
    pw, ph = r["paper"][2] - r["paper"][0], r["paper"][3] - r["paper"][1]
    tight = min(abs(cw - SHEET_FIT_MARGIN - pw), abs(ch - SHEET_FIT_MARGIN - ph))
    centred = abs((r["paper"][0] + r["paper"][2]) - (r["canvas"][0] + r["canvas"][2])) <= 2 \
        and abs((r["paper"][1] + r["paper"][3]) - (r["canvas"][1] + r["canvas"][3])) <= 2
    return tight <= 1.5 and centred


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Profile:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vantorel-e2e-")
        self.home = os.path.join(self.root, "home")
        self.config = os.path.join(self.home, ".config")
        self.data = os.path.join(self.home, ".local", "share")
        self.runtime = os.path.join(self.root, "run")
        for d in (self.config, self.data, os.path.join(self.home, ".cache")):
            os.makedirs(d)
        os.makedirs(self.runtime, mode=0o700)
        self.env = dict(
            HOME=self.home,
            XDG_CONFIG_HOME=self.config,
            XDG_DATA_HOME=self.data,
            XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
            XDG_RUNTIME_DIR=self.runtime,
            PATH="/usr/bin:/bin",
            # The page's processes outlive the program by a moment; a shader
            # cache they wrote then would bring the removed profile back.
            MESA_SHADER_CACHE_DISABLE="true",
        )
        for keep in ("DISPLAY", "XAUTHORITY", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if keep in os.environ:
                self.env[keep] = os.environ[keep]

    @property
    def app_folder(self):
        return os.path.join(self.config, "com.vantorel.desktop")

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def in_use(self):
        """Whether a process still works in the profile: the program and its page's processes, which outlive it
        by a moment, run in the profile's folder. (Only the folder is read: reading another process's
        environment can wait on that process.)"""
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.readlink(f"/proc/{entry}/cwd").startswith(self.root):
                    return True
            except OSError:
                continue
        return False

    def remove(self):
        try:
            wait_for(lambda: not self.in_use(), 30, "the profile's last processes end", every=0.2)
        except Failure:
            pass  # what a stuck process still holds stays behind; the rest goes
        shutil.rmtree(self.root, ignore_errors=True)


def install_recorder(profile, name, mime_types):
    """Makes a script that only records the addresses it is given the
    profile's handler of `mime_types`; answers the record file's path."""
    record = profile.path(f"{name}.txt")
    script = profile.path(f"{name}.sh")
    with open(script, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{record}"\n')
    os.chmod(script, 0o700)
    applications = os.path.join(profile.data, "applications")
    os.makedirs(applications, exist_ok=True)
    entry = f"e2e-{name}.desktop"
    with open(os.path.join(applications, entry), "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName={name}\nExec={script} %u\n"
                f"MimeType={';'.join(mime_types)};\n")
    with open(os.path.join(profile.config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n" + "".join(f"{m}={entry}\n" for m in mime_types))
    return record


def http(port, method, path, body=None, timeout=60):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=data, method=method)
    if data is not None:
        request.add_header("Content-Type", "application/json; charset=utf-8")
    try:
        with urllib.request.urlopen(request, timeout=timeout) as answer:
            return answer.status, json.loads(answer.read() or b"null")
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read() or b"null")
    except (urllib.error.URLError, ConnectionError, socket.timeout):
        return None, None


class Desktop:
    """One start of the program, with a WebDriver session on its page."""

    def __init__(self, program, profile, args=(), name="program", extra_env=None):
        self.profile = profile
        self.log_path = profile.path(f"{name}.log")
        inspector = free_port()
        env = dict(profile.env, WEBKIT_INSPECTOR_SERVER=f"127.0.0.1:{inspector}", **(extra_env or {}))
        with open(self.log_path, "ab") as log:
            self.proc = subprocess.Popen([program, "--automation", *args], env=env, stdout=log,
                                         stderr=subprocess.STDOUT, cwd=profile.root)
        self.driver_port = free_port()
        with open(profile.path(f"{name}.driver.log"), "ab") as log:
            self.driver = subprocess.Popen([DRIVER, f"--port={self.driver_port}", f"--target=127.0.0.1:{inspector}"],
                                           env=profile.env, stdout=log, stderr=subprocess.STDOUT)
        self.session = None
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {}}}}

        def open_session():
            if self.proc.poll() is not None:
                raise Failure(f"the program ended with {self.proc.returncode}:\n{self.log()}")
            status, answer = http(self.driver_port, "POST", "/session", caps)
            if status == 200:
                self.session = answer["value"]["sessionId"]
            return self.session

        try:
            # A start that shares the machine with a parallel build and other window tests can take many times
            # its few seconds alone.
            wait_for(open_session, 120, "a WebDriver session on the page", every=0.25)
            self.wait_page("[...document.querySelectorAll('footer span')].some((s) => s.textContent.includes('Ready'))",
                           120, "the page is ready")
        except BaseException:
            self.stop()  # a start that fails leaves no process behind
            raise

    def reattach(self, seconds=60):
        """A WebDriver session on the page again after the page was loaded anew in a new process."""
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {}}}}

        def usable():
            status, _ = http(self.driver_port, "POST", f"/session/{self.session}/execute/sync",
                             {"script": "return 1;", "args": []}, timeout=10)
            if status == 200:
                return True
            http(self.driver_port, "DELETE", f"/session/{self.session}", timeout=10)
            status, answer = http(self.driver_port, "POST", "/session", caps)
            if status == 200:
                self.session = answer["value"]["sessionId"]
            return False

        wait_for(usable, seconds, "a WebDriver session on the reloaded page", every=0.5)

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    # --- the page -------------------------------------------------------
    def run_async(self, body, timeout=60):
        status, answer = http(self.driver_port, "POST", f"/session/{self.session}/execute/async",
                              {"script": "const done = arguments[arguments.length - 1];" + body, "args": []},
                              timeout=timeout)
        check(status == 200, f"the page's script failed ({status}): {answer}")
        return answer["value"]

    def evaluate(self, expression):
        return self.run_async(f"Promise.resolve().then(() => {expression}).then(done, (e) => done('threw: ' + e));")

    def invoke(self, command, args=None):
        return self.run_async(
            f"window.__VANTOREL_HOST__.invoke({json.dumps(command)}, {json.dumps(args or {})})"
            ".then((v) => done({ ok: v }), (e) => done({ err: e }));")

    def wait_page(self, expression, seconds, what):
        try:
            return wait_for(lambda: self.evaluate(expression), seconds, what, every=0.2)
        except Failure as e:
            lines = [line for line in self.log().splitlines() if "dconf-WARNING" not in line]
            tail = "\n".join(lines[-40:])
            raise Failure(f"{e}\nthe page says: {self.page_text()}\nthe program's log ends with:\n{tail}") from None

    def page_text(self):
        try:
            return str(self.evaluate("document.title + ' | ' + document.body.innerText.slice(0, 600)"))
        except Failure as e:
            return f"(unreadable: {e})"

    def listen(self, event, into):
        """Records every payload of `event` into the page's window[into]."""
        self.run_async(f"window[{json.dumps(into)}] = [];"
                       f"window.__VANTOREL_HOST__.listen({json.dumps(event)}, "
                       f"(e) => window[{json.dumps(into)}].push(e.payload)).then(() => done(null));")

    def click_text(self, selector, text):
        """Clicks the first `selector` element whose text is `text` once it is there."""
        return self.wait_page(
            f"(() => {{ const el = [...document.querySelectorAll({json.dumps(selector)})]"
            f".find((e) => e.textContent.trim() === {json.dumps(text)} && !e.disabled);"
            f" if (!el) return false; el.click(); return true; }})()",
            30, f"a {selector} reading {text!r} to click")

    def screenshot(self):
        status, answer = http(self.driver_port, "GET", f"/session/{self.session}/screenshot")
        check(status == 200, f"no screenshot ({status}): {answer}")
        return decode_png(base64.b64decode(answer["value"]))

    def answer_dialog(self, title, path, location_bar=False):
        """Types `path` into the native file dialog titled `title` and accepts it.

        Without a window manager nothing focuses a new window, so the dialog
        is focused by hand once it is mapped. The open dialog takes a path in
        its location bar (ctrl+L), the save dialog in its name field. On a
        loaded machine a key can be lost on its way into the dialog, so the
        path is typed again while the dialog stays open.
        """
        env = dict(self.profile.env)
        search = ["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"]
        subprocess.run([*search[:2], "--sync", *search[2:], "windowfocus", "--sync"],
                       env=env, check=True, timeout=30, stdout=subprocess.DEVNULL)
        def focused():
            ids = subprocess.run(search, env=env, timeout=30, capture_output=True, text=True).stdout.split()
            now = subprocess.run(["xdotool", "getwindowfocus"], env=env, timeout=30, capture_output=True, text=True).stdout.strip()
            return now in ids
        for attempt in range(3):
            if attempt:
                step(f"the dialog {title!r} is still open; typing the path again")
                subprocess.run([*search, "windowfocus", "--sync"], env=env, timeout=30, stdout=subprocess.DEVNULL)
            try:
                wait_for(focused, 10, f"the dialog {title!r} has the keyboard", every=0.2)
            except Failure:
                step(f"the X server names another window focused than the dialog {title!r}; typing anyway")
            # Typed at a user's pace, slower on each attempt: a key can be lost on a loaded machine.
            pace = str(200 * (attempt + 1))
            keys = ["ctrl+l", "ctrl+a"] if location_bar else ["ctrl+a"]
            subprocess.run(["xdotool", "key", "--delay", pace, *keys], env=env, check=True, timeout=20)
            subprocess.run(["xdotool", "type", "--delay", "20", path], env=env, check=True, timeout=60)
            # The location bar completes what was typed while a user reaches for Return: paced, too.
            subprocess.run(["xdotool", "key", "--delay", pace, "shift", "Return"], env=env, check=True, timeout=20)

            def closed():
                found = subprocess.run(search, env=env, timeout=30, stdout=subprocess.DEVNULL)
                return found.returncode != 0
            try:
                wait_for(closed, 15, f"the dialog {title!r} closes", every=0.5)
                return
            except Failure:
                pass
        raise Failure(f"the dialog {title!r} is still open after the path was typed three times")

    def recovery_offer(self, seconds=60):
        """The text of the recovery dialog once the page shows it."""
        return self.wait_page("document.querySelector('[role=dialog][aria-label=\"Recover unsaved work\"]')?.innerText ?? false",
                              seconds, "the recovery offer")

    def control(self):
        return Control(os.path.join(self.profile.app_folder, "control.json"))

    # --- the window through the X server --------------------------------
    def _x(self, *args, timeout=30, **kwargs):
        return subprocess.run(["xdotool", *args], env=self.profile.env, timeout=timeout, **kwargs)

    def resize(self, width, height):
        """The window at a size, as a user would drag it, once the page has laid itself out anew."""
        found = self._x("search", "--onlyvisible", "--name", "Vantorel$", capture_output=True, text=True).stdout.split()
        check(found, "no program window on the X server")
        for window in found:
            self._x("windowsize", window, str(width), str(height), check=True)
        self.wait_page(f"window.innerWidth === {width}", 20, f"the page is {width} px wide")
        self.wait_page("new Promise((r) => setTimeout(() => requestAnimationFrame(() => r(true)), 300))", 10, "the layout settles")

    def page_origin(self):
        """Where the page's top-left corner lies on the X screen."""
        window = self._x("search", "--onlyvisible", "--name", "Vantorel$", check=True, capture_output=True,
                         text=True).stdout.split()[0]
        geometry = self._x("getwindowgeometry", "--shell", window, check=True, capture_output=True, text=True).stdout
        at = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        # The page lies below the native menu bar: what the window is larger than the page.
        inner = self.evaluate("[window.innerWidth, window.innerHeight]")
        return int(at["X"]) + int(at["WIDTH"]) - inner[0], int(at["Y"]) + int(at["HEIGHT"]) - inner[1]

    def click_page(self, x, y):
        """A real click of the X pointer at the page point (x, y), as a user's."""
        left, top = self.page_origin()
        self._x("mousemove", str(left + round(x)), str(top + round(y)), "click", "1", check=True)

    def activate(self, name):
        """Clicks the model's row in the model browser and waits until the model is active."""
        self.wait_page(f"(() => {{ const rows = [...document.querySelectorAll('aside[aria-label=\"Model browser\"] *')]"
                       f".filter((e) => e.childElementCount === 0 && e.textContent.trim() === {json.dumps(name)});"
                       " if (!rows.length) return false; rows[rows.length - 1].click(); return true; })()", 30,
                       f"{name} in the browser")
        # The whole name: a title that only holds it ("Rig plan" for "Rig") is the model active before.
        title = json.dumps(name + " \u2014 Vantorel")
        self.wait_page(f"document.title.replace(/^\u2022 /, '') === {title}", 30, f"{name} is active")

    def keys(self, *sequence):
        """Keys typed into the window through the X server, paced as a user types (menus open between them)."""
        self._x("key", "--delay", "400", *sequence, check=True, timeout=60)

    def accept_dialog(self, title):
        """Accepts the native dialog titled `title` as it stands (Return), once it has the keyboard."""
        search = ["search", "--onlyvisible", "--name", f"^{title}$"]
        self._x(search[0], "--sync", *search[1:], "windowfocus", "--sync", check=True, stdout=subprocess.DEVNULL)
        for attempt in range(3):
            if attempt:
                self._x(*search, "windowfocus", "--sync", stdout=subprocess.DEVNULL)
            self._x("key", "--delay", str(300 * (attempt + 1)), "Return", check=True)
            try:
                wait_for(lambda: self._x(*search, stdout=subprocess.DEVNULL).returncode != 0, 15,
                         f"the dialog {title!r} closes", every=0.5)
                return
            except Failure:
                pass
        raise Failure(f"the dialog {title!r} is still open after Return three times")

    # --- ending ---------------------------------------------------------
    def wait_exit(self, seconds):
        try:
            return self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None

    def _end_driver(self):
        if self.driver.poll() is None:
            if self.session and self.proc.poll() is None:
                http(self.driver_port, "DELETE", f"/session/{self.session}", timeout=10)
            self.driver.terminate()
            try:
                self.driver.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.driver.kill()
                self.driver.wait()

    def kill(self):
        """Ends the program as a crash would: no exit path runs."""
        self._end_driver()
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()

    def stop(self):
        self._end_driver()
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Session:
    """The profile of one scenario and the program's starts in it."""

    def __init__(self, program, profile):
        self.program = program
        self.profile = profile
        self.started = []

    @property
    def desktop(self):
        """The latest start, or None before the first."""
        return self.started[-1] if self.started else None

    def start(self, args=(), name="program", extra_env=None, program=None):
        """Starts the program (or `program`) in the profile; the caller may stop it, and the session stops it
        on leaving in any case."""
        desktop = Desktop(program or self.program, self.profile, args=args, name=name, extra_env=extra_env)
        self.started.append(desktop)
        return desktop


@contextlib.contextmanager
def window_session(program, profile=None, keep_profile=False):
    """A scenario's scaffold: a fresh profile (or `profile`), then on leaving every start stopped and the
    profile removed (kept with `keep_profile`); on a failure the latest start's log tail is printed first."""
    session = Session(program, profile or Profile())
    try:
        yield session
    except Failure:
        if session.desktop:
            print(session.desktop.log()[-4000:])
        raise
    finally:
        for desktop in session.started:
            desktop.stop()
        if not keep_profile:
            session.profile.remove()


class Control:
    """A client of the control socket that has said hello."""

    def __init__(self, control_json, name="e2e"):
        wait_for(lambda: os.path.exists(control_json), 120, "control.json appears")
        with open(control_json) as f:
            cfg = json.load(f)
        wait_for(lambda: os.path.exists(cfg["endpoint"]), 10, "the control socket appears")
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.settimeout(120)
        self.sock.connect(cfg["endpoint"])
        self.file = self.sock.makefile("rwb")
        self.next_id = 1
        hello = self._exchange({"hello": {"client": "vantorel-mcp", "token": cfg["token"], "aiClient": {"name": name}}})
        check(hello.get("hello", {}).get("ok"), f"hello refused: {hello}")

    def _exchange(self, message):
        self.file.write((json.dumps(message) + "\n").encode())
        self.file.flush()
        line = self.file.readline()
        check(line, "the control socket closed")
        return json.loads(line)

    def call(self, method, params=None):
        """The result of `method`; a Failure with the error otherwise. A method the window answers is asked
        again while the window says it is not ready (its page still settling after a start), as a client would."""
        return self.call_when_ready(method, params)

    def call_when_ready(self, method, params=None, seconds=60):
        """`call` for a method the window answers: the window says it is not
        ready while its page is still settling, which a client waits out."""
        def attempt():
            answer = self.request(method, params)
            if answer.get("error", {}).get("code") == "ui_unavailable":
                return None
            check("result" in answer, f"{method} failed: {answer}")
            return answer
        return wait_for(attempt, seconds, f"{method} answered by a ready window", every=0.5)["result"]

    def request(self, method, params=None):
        self.send(method, params)
        return self.receive()

    def send(self, method, params=None):
        """Sends a request without waiting; `receive` reads its answer."""
        self.pending = self.next_id
        self.next_id += 1
        self.file.write((json.dumps({"id": self.pending, "method": method, "params": params or {}}) + "\n").encode())
        self.file.flush()
        self.pending_method = method

    def receive(self):
        while True:
            line = self.file.readline()
            check(line, f"the control socket closed during {self.pending_method}")
            answer = json.loads(line)
            if answer.get("id") == self.pending:
                return answer

    def close(self):
        self.file.close()
        self.sock.close()


def decode_png(data):
    """(width, height, rows of (r, g, b) tuples) of an 8-bit, non-interlaced PNG."""
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG")
    at, idat, head = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunk = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = head
    check(depth == 8 and interlace == 0 and colour in (2, 6), f"unsupported PNG form {head}")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def scenario(main):
    """Runs `main(program)` with argv[1] as the program; exit 1 with the reason on a failure."""
    import sys
    import traceback
    try:
        main(sys.argv[1])
    except Failure as e:
        traceback.print_exc()
        raise SystemExit(f"FAIL: {e}")
    print(f"{os.path.basename(sys.argv[0])}: ok")


def models_of(control, path):
    """The open models whose file is `path` (links and relative parts resolved)."""
    real = os.path.realpath(path)
    return [m for m in control.call("list_models") if m.get("sourcePath") and os.path.realpath(m["sourcePath"]) == real]


class Mcp:
    """The MCP server of the same build, a real process on stdio, connected to the program."""

    def __init__(self, program, profile):
        server = os.path.realpath(os.path.join(os.path.dirname(program), "..", "mcp", "vantorel-mcp"))
        check(os.path.isfile(server), f"no vantorel-mcp beside the program: {server}")
        env = dict(profile.env, VANTOREL_CONTROL_FILE=os.path.join(profile.app_folder, "control.json"))
        self.proc = subprocess.Popen([server], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.next_id = 1
        self.buffer = b""
        self.request("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                    "clientInfo": {"name": "e2e", "version": "1"}})
        self.send({"jsonrpc": "2.0", "method": "notifications/initialized"})

    def send(self, message):
        self.proc.stdin.write((json.dumps(message) + "\n").encode())
        self.proc.stdin.flush()

    def request(self, method, params, seconds=120):
        ident = self.next_id
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": ident, "method": method, "params": params})
        deadline = time.monotonic() + seconds
        while True:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                message = json.loads(line)
                if message.get("id") == ident:
                    return message
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure(f"the MCP server did not answer {method} within {seconds} s")
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    raise Failure("the MCP server ended")
                self.buffer += chunk

    def tool(self, name, arguments):
        answer = self.request("tools/call", {"name": name, "arguments": arguments})
        check("result" in answer, f"the MCP call {name} failed: {answer}")
        return "".join(c.get("text", "") for c in answer["result"]["content"])

    def close(self):
        self.proc.stdin.close()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


# The part most scenarios work on: a 60 × 40 × 12 block, and a small sketch to change it by.
BLOCK = [
    {"op": "add_feature", "feature": {"id": "s1", "type": "sketch", "plane": {"base": "XY"},
                                      "profiles": [{"kind": "rect", "width": 60, "height": 40}]}},
    {"op": "add_feature", "feature": {"id": "e1", "type": "extrude", "sketch": "s1", "distance": 12}},
]


def grow(feature_id):
    """Operations that add a small sketch `feature_id`: a change of the part."""
    return [{"op": "add_feature", "feature": {"id": feature_id, "type": "sketch", "plane": {"base": "XY"},
                                              "profiles": [{"kind": "rect", "width": 4, "height": 4}]}}]


def feature_ids(control, model):
    return [f["id"] for f in control.call("get_document", {"modelId": model})["document"]["features"]]


TITLE_TAIL = " \u2014 Vantorel"


def focus_view(desktop):
    """The keyboard on the view, without pointer input (which counts as the user acting in the window)."""
    desktop.evaluate("(document.querySelector('canvas').focus(), true)")


def look_at_window(profile):
    """A real press of the pointer in the view, as a user's click."""
    subprocess.run(["xdotool", "mousemove", "800", "500", "click", "1"], env=profile.env, check=True, timeout=20)


def title_is(desktop, name, what):
    """Waits until the window's title names `name`, with or without the unsaved mark."""
    desktop.wait_page(f"document.title.replace(/^\u2022 /, '') === {json.dumps(name + TITLE_TAIL)}", 90, what)


def part_with_file(control, profile, name):
    """A new block part `name` saved as <name>.vtpt in the profile: its model id and path."""
    made = control.call("new_part", {"name": name})["modelId"]
    control.call("apply_operations", {"modelId": made, "ops": BLOCK})
    path = profile.path(f"{name}.vtpt")
    control.call("save_part", {"modelId": made, "path": path})
    return made, path
