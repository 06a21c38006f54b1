#!/usr/bin/env python3
"""A signed update replaces a staged install folder and starts the new program.

Run as `update_e2e.py <program> <updater secret key>` under a virtual X
server. <program> is vantorel-desktop built with the public half of the
throwaway key pair; a copy of it is the installed program in a temporary
folder. The fake feed on 127.0.0.1 announces version 0.6.0, whose package
holds a new `vantorel-desktop` that only leaves a marker of how it was
started. A package signed by another key made here is refused first and
leaves the install untouched; the one signed with the build's key installs
with progress events and the program restarts as the new one.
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
from e2e_harness import Desktop, Profile, check, scenario, step, wait_for  # noqa: E402

VERSION = "0.6.0"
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


def main(program):
    secret_key = sys.argv[2]
    profile = Profile()
    opt = profile.path("opt")
    install = os.path.join(opt, "vantorel")
    os.makedirs(install)
    installed = os.path.join(install, "vantorel-desktop")
    shutil.copy2(program, installed)
    resources = os.path.join(os.path.dirname(program), "resources")
    if os.path.isdir(resources):
        shutil.copytree(resources, os.path.join(install, "resources"))
    before = listing(install)

    marker = profile.path("relaunched.txt")
    package, payload_hash = new_package(marker)
    package_path = profile.path(f"vantorel-{VERSION}.tar.gz")
    with open(package_path, "wb") as f:
        f.write(package)
    stranger = profile.path("stranger.key")
    subprocess.run(["minisign", "-G", "-W", "-p", profile.path("stranger.pub"), "-s", stranger], check=True,
                   timeout=30, stdout=subprocess.DEVNULL)

    feed = FakeFeed(package)
    os.makedirs(profile.app_folder, exist_ok=True)
    with open(os.path.join(profile.app_folder, "config.json"), "w") as f:
        json.dump({"updateUrl": f"{feed.url}/latest.json"}, f)
    d = None
    try:
        d = Desktop(installed, profile)
        step("a package signed by another key is refused")
        feed.announce(signature_of(package_path, stranger))
        found = d.invoke("update_check")
        check(found.get("ok", {}).get("version") == VERSION, f"update_check: {found}")
        refused = d.invoke("update_install")
        check("update failed: the package is signed with another key than the updater's" in json.dumps(refused.get("err")),
              f"update_install with a stranger's key: {refused}")
        check(listing(install) == before, "the refused update changed the install folder")
        check(sorted(os.listdir(opt)) == ["vantorel"], f"left beside the install: {os.listdir(opt)}")
        check(d.proc.poll() is None and not os.path.exists(marker), "the program goes on after a refused update")

        step("the signed package installs with progress and the new program starts")
        feed.announce(signature_of(package_path, secret_key))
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
        feed.release.set()
        check(d.wait_exit(60) == 0, f"the program did not end in the new one: {d.proc.poll()}\n{d.log()[-3000:]}")
        wait_for(lambda: os.path.exists(marker), 10, "the new program's marker")
        with open(marker) as f:
            started = f.read().split("\n")
        check(started[0] == installed and "--automation" in started[1:], f"the new program was started as {started}")
        after = listing(install)
        check(set(after) == {"vantorel-desktop", os.path.join("share", "payload.bin")}, f"installed files: {sorted(after)}")
        check(after[os.path.join("share", "payload.bin")] == payload_hash, "the payload arrived intact")
        check(sorted(os.listdir(opt)) == ["vantorel"], f"left beside the install: {os.listdir(opt)}")
        # The stranger's signature was refused before its package was fetched.
        check(feed.downloads == 1, f"package downloads: {feed.downloads}")
    finally:
        if d is not None:
            d.stop()
            print(d.log()[-3000:])
        feed.stop()
        profile.remove()


scenario(main)
