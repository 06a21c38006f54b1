#!/usr/bin/env python3
"""A signed update replaces a staged install folder and starts the new program.

Run as `update_e2e.py <program> <updater secret key>` under a virtual X
server. <program> is vantorel-desktop built with the public half of the
throwaway key pair; a copy of it is the installed program in a temporary
folder. The fake feed on 127.0.0.1 announces version 0.6.0, whose package
holds a new `vantorel-desktop` that only leaves a marker of how it was
started. A package signed by another key made here is refused first and
leaves the install untouched; the one signed with the build's key installs
with progress events and the program restarts as the new one. An AI client
changes a saved part and makes a new one while the package downloads: the
restart keeps both at their last revisions for recovery, and the next start
offers them as kept at the quit.

Run as `update_e2e.py <program> <updater secret key> --shipped-key` with
the real vantorel-desktop, which carries the shipped public key: the package
signed with the throwaway key is refused and the install stays as it was.
"""
import base64
import hashlib
import io
import json
import os
import shutil
import subprocess
import sys
import tarfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_harness import Desktop, Profile, check, recovery_record, scenario, step, wait_for  # noqa: E402

VERSION = "0.6.0"
BLOCK = [
    {"op": "add_feature", "feature": {"id": "s1", "type": "sketch", "plane": {"base": "XY"},
                                      "profiles": [{"kind": "rect", "width": 60, "height": 40}]}},
    {"op": "add_feature", "feature": {"id": "e1", "type": "extrude", "sketch": "s1", "distance": 12}},
]
CHUNK = 16 * 1024


class FakeFeed:
    """The manifest and the package. With `hold` armed the package's last
    chunk waits for `release`, so the test sees progress before the program ends."""

    def __init__(self, package):
        self.package = package
        self.manifest = b"{}"
        self.hold = threading.Event()
        self.release = threading.Event()
        self.downloads = 0
        feed = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                if self.path == "/latest.json":
                    return self.send(feed.manifest)
                if self.path == f"/pkg/vantorel-{VERSION}.tar.gz":
                    feed.downloads += 1
                    self.send_response(200)
                    self.send_header("Content-Type", "application/gzip")
                    self.send_header("Content-Length", str(len(feed.package)))
                    self.end_headers()
                    last = len(feed.package) - CHUNK
                    for at in range(0, len(feed.package), CHUNK):
                        if at >= last and feed.hold.is_set():
                            feed.release.wait(30)
                        self.wfile.write(feed.package[at:at + CHUNK])
                        self.wfile.flush()
                        time.sleep(0.02)
                    return None
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return None

            def send(self, data):
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_port}"

    def announce(self, signature):
        self.manifest = json.dumps({
            "version": VERSION, "notes": "The new one.", "pub_date": "2025-01-01T00:00:00Z",
            "platforms": {"linux-x86_64": {"url": f"{self.url}/pkg/vantorel-{VERSION}.tar.gz", "signature": signature}},
        }).encode()

    def stop(self):
        self.release.set()
        self.server.shutdown()
        self.server.server_close()


def new_package(marker):
    """A gzip tar of the new install: the program, which records how it was started, and a payload."""
    program = f'#!/bin/sh\nprintf "%s\\n" "$0" "$@" > "{marker}"\n'.encode()
    payload = os.urandom(320 * 1024)  # incompressible, so the download takes many chunks
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz") as tar:
        for name, data, mode in (("vantorel-desktop", program, 0o755), ("share/payload.bin", payload, 0o644)):
            info = tarfile.TarInfo("./" + name)
            info.size, info.mode, info.mtime = len(data), mode, int(time.time())
            tar.addfile(info, io.BytesIO(data))
    return out.getvalue(), hashlib.sha256(payload).hexdigest()


def signature_of(package_path, secret_key):
    """Base64 of the minisign signature file of the package, as the manifest carries it."""
    sig = package_path + ".minisig"
    subprocess.run(["minisign", "-S", "-s", secret_key, "-m", package_path, "-x", sig,
                    "-t", f"vantorel {VERSION}"], check=True, timeout=30, stdout=subprocess.DEVNULL)
    with open(sig, "rb") as f:
        text = f.read()
    os.remove(sig)
    return base64.b64encode(text).decode()


def listing(folder):
    """Every file under `folder` with the SHA-256 of its bytes."""
    out = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return out


class Install:
    """A copy of `program` as the installed one in a temporary folder, a
    package of version 0.6.0 beside it and a feed that serves both."""

    def __init__(self, program):
        self.profile = Profile()
        self.opt = self.profile.path("opt")
        self.folder = os.path.join(self.opt, "vantorel")
        os.makedirs(self.folder)
        self.program = os.path.join(self.folder, "vantorel-desktop")
        shutil.copy2(program, self.program)
        resources = os.path.join(os.path.dirname(program), "resources")
        if os.path.isdir(resources):
            shutil.copytree(resources, os.path.join(self.folder, "resources"))
        self.before = listing(self.folder)
        self.marker = self.profile.path("relaunched.txt")
        self.package, self.payload_hash = new_package(self.marker)
        self.package_path = self.profile.path(f"vantorel-{VERSION}.tar.gz")
        with open(self.package_path, "wb") as f:
            f.write(self.package)
        self.feed = FakeFeed(self.package)
        os.makedirs(self.profile.app_folder, exist_ok=True)
        with open(os.path.join(self.profile.app_folder, "config.json"), "w") as f:
            json.dump({"updateUrl": f"{self.feed.url}/latest.json"}, f)

    def check_refused(self, d, signature, why):
        """update_install of the package with `signature` fails and changes nothing."""
        self.feed.announce(signature)
        found = d.invoke("update_check")
        check(found.get("ok", {}).get("version") == VERSION, f"update_check: {found}")
        refused = d.invoke("update_install")
        check("update failed: the package is signed with another key than the updater's" in json.dumps(refused.get("err")),
              f"update_install {why}: {refused}")
        check(listing(self.folder) == self.before, "the refused update changed the install folder")
        check(sorted(os.listdir(self.opt)) == ["vantorel"], f"left beside the install: {os.listdir(self.opt)}")
        check(d.proc.poll() is None and not os.path.exists(self.marker), "the program goes on after a refused update")

    def remove(self, d):
        if d is not None:
            d.stop()
            print(d.log()[-3000:])
        self.feed.stop()
        self.profile.remove()


def shipped_key(program, secret_key):
    """The real program refuses what the throwaway key signed."""
    install = Install(program)
    d = None
    try:
        d = Desktop(install.program, install.profile)
        step("the real program refuses a package signed with the throwaway key")
        install.check_refused(d, signature_of(install.package_path, secret_key), "with the throwaway key")
        # The signature is checked against the shipped key before the package is fetched.
        check(install.feed.downloads == 0, f"package downloads: {install.feed.downloads}")
    finally:
        install.remove(d)


def main(program):
    secret_key = sys.argv[2]
    if sys.argv[3:] == ["--shipped-key"]:
        return shipped_key(program, secret_key)
    install = Install(program)
    feed, profile, marker, package = install.feed, install.profile, install.marker, install.package
    stranger = profile.path("stranger.key")
    subprocess.run(["minisign", "-G", "-W", "-p", profile.path("stranger.pub"), "-s", stranger], check=True,
                   timeout=30, stdout=subprocess.DEVNULL)
    d = None
    try:
        d = Desktop(install.program, profile)
        step("a package signed by another key is refused")
        install.check_refused(d, signature_of(install.package_path, stranger), "with a stranger's key")

        step("the signed package installs with progress and the new program starts")
        feed.announce(signature_of(install.package_path, secret_key))
        found = d.invoke("update_check")
        check(found.get("ok", {}).get("version") == VERSION, f"update_check: {found}")
        d.listen("vantorel://update-progress", "__progress")
        feed.hold.set()
        d.run_async("window.__VANTOREL_HOST__.invoke('update_install').catch((e) => { window.__failed = e; }); done(null);")
        progress = wait_for(lambda: (lambda p: p if len(p) >= 3 else None)(d.evaluate("window.__progress")), 30,
                            "progress events while the package downloads")
        check(all(p["total"] == len(package) for p in progress), f"progress totals: {progress}")
        done = [p["downloaded"] for p in progress]
        check(done == sorted(done) and len(set(done)) == len(done) and 0 < done[-1] < len(package),
              f"progress counts: {done}")
        check(not d.evaluate("window.__failed || null"), "update_install failed")
        step("a client changes a saved part and makes a new one while the package downloads")
        control = d.control()
        saved = control.call("new_part", {"name": "Nine"})["modelId"]
        control.call("apply_operations", {"modelId": saved, "ops": BLOCK})
        control.call("save_part", {"modelId": saved, "path": profile.path("Nine.vtpt")})
        control.call("apply_operations", {"modelId": saved, "ops": [{"op": "set_parameter", "name": "t", "value": 6}]})
        made = control.call("new_part", {"name": "Ten"})["modelId"]
        control.call("apply_operations", {"modelId": made, "ops": BLOCK})
        changed = {model: control.call("get_model", {"modelId": model})["revision"] for model in (saved, made)}
        control.close()
        feed.release.set()
        check(d.wait_exit(60) == 0, f"the program did not end in the new one: {d.proc.poll()}\n{d.log()[-3000:]}")
        for model, revision in changed.items():
            record = recovery_record(profile, model)
            check(record is not None and record.get("revision") == revision,
                  f"the restart did not keep {model} at revision {revision}: {record}")
        wait_for(lambda: os.path.exists(marker), 10, "the new program's marker")
        with open(marker) as f:
            started = f.read().split("\n")
        check(started[0] == install.program and "--automation" in started[1:], f"the new program was started as {started}")
        after = listing(install.folder)
        check(set(after) == {"vantorel-desktop", os.path.join("share", "payload.bin")}, f"installed files: {sorted(after)}")
        check(after[os.path.join("share", "payload.bin")] == install.payload_hash, "the payload arrived intact")
        check(sorted(os.listdir(install.opt)) == ["vantorel"], f"left beside the install: {os.listdir(install.opt)}")
        # The stranger's signature was refused before its package was fetched.
        check(feed.downloads == 1, f"package downloads: {feed.downloads}")
        d.stop()
        d = Desktop(program, profile, name="after-update")
        offer = d.recovery_offer()
        check("Nine" in offer and "Ten" in offer and "when it quit" in offer, f"the offer after the update: {offer}")
    finally:
        install.remove(d)
    return None


scenario(main)
