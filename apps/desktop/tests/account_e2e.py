#!/usr/bin/env python3
"""A user signs in, stays signed in and signs out, with the real program.

The account service is a fake on 127.0.0.1; the system browser is a
recording handler found through a `.desktop` entry in the profile's XDG data
folder; the session is kept by a real gnome-keyring on a private session bus.
Run as `account_e2e.py <vantorel-desktop> <xvfb-session>`: the script starts
itself again inside `dbus-run-session` under a virtual X server, with a
temporary HOME for the bus so that nothing it starts writes to the real one.
"""
import base64
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_harness import Desktop, Profile, check, install_recorder, scenario, step, wait_for  # noqa: E402

ANON_KEY = "e2e-anon-key-not-a-jwt"
CODE = "e2e-code-1"
KEYRING_PASSWORD = "e2e-keyring-password"
# Every secret of the run starts with one of these; none may reach a log or a file of ours.
SECRETS = ("e2e-secret-", CODE, "e2e-anon-key")
USER = {"id": "u1", "email": "ada@example.com", "user_metadata": {"full_name": "Ada Lovelace"}}


class FakeAccountService:
    """Token (PKCE and refresh), logout and the procedures; every request is recorded."""

    def __init__(self):
        self.seen = []  # (method, path, headers, body)
        self.lock = threading.Lock()
        self.issued = 0
        fake = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def answer(self):
                n = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(n).decode() if n else ""
                status, text = fake.route(self.command, self.path, dict(self.headers), body)
                data = text.encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            do_GET = do_POST = answer

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_port}"

    def route(self, method, path, headers, body):
        with self.lock:
            self.seen.append((method, path, headers, body))
            plain = path.split("?")[0]
            if plain == "/auth/v1/token" and method == "POST":
                self.issued += 1
                n = self.issued
                return 200, json.dumps({"access_token": f"e2e-secret-a{n}", "refresh_token": f"e2e-secret-r{n}",
                                        "expires_in": 3600, "token_type": "bearer", "user": USER})
            if plain == "/auth/v1/logout":
                return 204, ""
            if plain.startswith("/rest/v1/rpc/"):
                return 200, json.dumps({"status": "ok"})
            return 404, "{}"

    def requests(self, prefix):
        with self.lock:
            return [s for s in self.seen if s[1].startswith(prefix)]

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def challenge_of(verifier):
    return base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()


def stored_sessions(env):
    """What `secret-tool search` finds of the program's entry (secrets included)."""
    found = subprocess.run(["secret-tool", "search", "--all", "--unlock", "service", "com.vantorel.desktop"],
                           env=env, capture_output=True, text=True, timeout=30)
    return found.stdout + found.stderr


def start_keyring(profile):
    """A gnome-keyring that keeps its files under the profile's HOME, unlocked, on this bus."""
    keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                               env=profile.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=open(profile.path("keyring.log"), "ab"))
    keyring.stdin.write(KEYRING_PASSWORD.encode())
    keyring.stdin.close()

    def owned():
        asked = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                "string:org.freedesktop.secrets"], env=profile.env, capture_output=True, text=True,
                               timeout=10)
        return "boolean true" in asked.stdout

    wait_for(owned, 20, "the keyring owns the Secret Service name")
    return keyring


def files_holding_secrets(root):
    """Files under `root` that hold a secret of the run; config.json holds the anon key by design,
    and the keyring's own files are encrypted."""
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if name == "config.json" or not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                data = f.read()
            if any(s.encode() in data for s in SECRETS):
                found.append(path)
    return found


def shown_account(d):
    """The label of the page's account button once it shows a signed-in user."""
    return d.wait_page("(() => { const b = document.querySelector('button[aria-label^=\"Account: \"]');"
                       " return b && b.getAttribute('aria-label'); })()", 20, "the page shows a signed-in user")


def inside(program):
    fake = FakeAccountService()
    profile = Profile()
    profile.env["DBUS_SESSION_BUS_ADDRESS"] = os.environ["DBUS_SESSION_BUS_ADDRESS"]
    keyring = start_keyring(profile)
    os.makedirs(profile.app_folder, exist_ok=True)
    with open(os.path.join(profile.app_folder, "config.json"), "w") as f:
        json.dump({"supabaseUrl": fake.url, "supabaseAnonKey": ANON_KEY}, f)
    # The system browser: a handler that only records the addresses it is given.
    record = install_recorder(profile, "browser", ["x-scheme-handler/http", "x-scheme-handler/https"])
    d = None
    logs = []
    try:
        d = Desktop(program, profile)
        logs.append(d.log_path)
        step("sign in from the page")
        d.click_text("button", "Sign in")
        d.click_text("button", "Continue with Google")
        wait_for(lambda: os.path.exists(record) and open(record).read().strip(), 20, "the browser got the authorize URL")
        authorize = urllib.parse.urlparse(open(record).read().split()[0])
        check(authorize.path == "/auth/v1/authorize", f"authorize URL: {authorize.geturl()}")
        query = urllib.parse.parse_qs(authorize.query)
        redirect = query["redirect_to"][0]
        check(redirect.startswith("vantorel://auth/callback?state="), redirect)
        check(d.evaluate("window.__VANTOREL_HOST__.invoke('auth_status').then((s) => s.signingIn)"),
              "the page waits for the browser")

        step("a second launch hands the callback link over")
        second = subprocess.run([program, redirect + "&code=" + CODE], env=profile.env, timeout=60,
                                capture_output=True, cwd=profile.root)
        check(second.returncode == 0, f"second launch: {second.returncode} {second.stderr[-2000:]}")
        check(not any(s.encode() in second.stdout + second.stderr for s in SECRETS), "a secret in the second launch's output")
        wait_for(lambda: "[auth] signed in" in d.log(), 20, "signed in")
        check(shown_account(d) == "Account: Ada Lovelace", "the page shows the user")
        tokens = fake.requests("/auth/v1/token")
        check(len(tokens) == 1 and "grant_type=pkce" in tokens[0][1], f"token requests: {[t[1] for t in tokens]}")
        exchange = json.loads(tokens[0][3])
        check(exchange["auth_code"] == CODE, f"exchange body: {exchange}")
        check(challenge_of(exchange["code_verifier"]) == query["code_challenge"][0], "the verifier answers the challenge")
        check(tokens[0][2].get("apikey") == ANON_KEY, "the token request carries the anon key")
        saved = stored_sessions(profile.env)
        check("e2e-secret-r1" in saved, f"the keyring holds the session: {saved}")
        check("credential store unavailable" not in d.log(), "the keyring took the session")

        step("a restart restores the session")
        d.stop()
        d = Desktop(program, profile, name="second")
        logs.append(d.log_path)
        wait_for(lambda: len(fake.requests("/auth/v1/token")) == 2, 20, "the refresh at restore")
        refresh = fake.requests("/auth/v1/token")[1]
        check("grant_type=refresh_token" in refresh[1] and json.loads(refresh[3]) == {"refresh_token": "e2e-secret-r1"},
              f"refresh at restore: {refresh[1]} {refresh[3]}")
        check(shown_account(d) == "Account: Ada Lovelace", "after the restart the page shows the user")
        wait_for(lambda: "e2e-secret-r2" in stored_sessions(profile.env), 10, "the refreshed session saved")

        step("sign out from the page")
        check(d.evaluate("(() => { const b = document.querySelector('button[aria-label^=\"Account: \"]');"
                         " if (!b) return false; b.click(); return true; })()"), "the account button to click")
        d.click_text("button", "Sign out")
        d.wait_page("[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Sign in')", 20,
                    "the page offers to sign in again")
        logout = fake.requests("/auth/v1/logout")
        check(len(logout) == 1 and logout[0][2].get("Authorization") == "Bearer e2e-secret-a2",
              f"the sign-out reached the fake with the current token: {[(l[1], l[2].get('Authorization')) for l in logout]}")
        left = stored_sessions(profile.env)
        check("e2e-secret" not in left and "com.vantorel.desktop" not in left, f"the keyring still holds: {left}")
        status = d.invoke("auth_status")
        check(status.get("ok", {}).get("signedIn") is False, f"auth_status after sign-out: {status}")

        step("no secret in a log or a file")
        d.stop()
        for path in logs:
            with open(path, errors="replace") as f:
                text = f.read()
            check(not any(s in text for s in SECRETS), f"a secret in {path}")
        stray = files_holding_secrets(profile.home)
        check(not stray, f"files under HOME hold a secret: {stray}")
    finally:
        if d is not None:
            d.stop()
            print(d.log()[-3000:])
        keyring.terminate()
        try:
            keyring.wait(timeout=10)
        except subprocess.TimeoutExpired:
            keyring.kill()
            keyring.wait()
        fake.stop()
        profile.remove()


def outside(program, xvfb_session):
    """Starts this script again on a private session bus under a virtual X server."""
    scratch = tempfile.mkdtemp(prefix="vantorel-e2e-bus-")
    env = dict(os.environ, HOME=scratch, XDG_CONFIG_HOME=os.path.join(scratch, "config"),
               XDG_DATA_HOME=os.path.join(scratch, "data"), XDG_CACHE_HOME=os.path.join(scratch, "cache"))
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    try:
        ran = subprocess.run(["dbus-run-session", "--", xvfb_session, "-s", "-screen 0 1600x1000x24", sys.executable,
                              os.path.abspath(__file__), "--inside", program], env=env, timeout=380)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    raise SystemExit(ran.returncode)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--inside"]:
        sys.argv = [sys.argv[0], sys.argv[2]]
        scenario(inside)
    else:
        outside(sys.argv[1], sys.argv[2])
