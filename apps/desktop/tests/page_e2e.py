#!/usr/bin/env python3
"""The page's work with the real program, in one start.

An AI client opens a STEP cylinder: the window draws it (a screenshot against
the empty viewport). The page converts it to a part and hears the change
before the answer; recognition and the design check answer on that part, and
its document equals the event's; its surface report is saved through the
save dialog, into which the test types the path. The client's rendered views decode to
images of the model, a selection it sets is the one it reads back, and a long rebuild that a
second client cancels answers "cancelled" and changes and announces nothing. In the
AI dialog the user connects Cursor and Codex CLI and disconnects Cursor; the
clients' configuration files say so, and the registered command answers an
MCP initialize.
Run as: page_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-run).
"""
import base64
import json
import os
import select
import subprocess
import sys
import time
import tomllib

from e2e_harness import check, decode_png, scenario, settled, step, wait_for, window_session

STEP_FIXTURE = sys.argv[2] if len(sys.argv) > 2 else ""


def viewport_box(desktop):
    """The 3-D canvas's box in screenshot pixels: (left, top, right, bottom)."""
    box = desktop.wait_page(
        "(() => { const c = [...document.querySelectorAll('canvas')].sort((a, b) =>"
        " b.clientWidth * b.clientHeight - a.clientWidth * a.clientHeight)[0];"
        " if (!c) return false; const r = c.getBoundingClientRect(); const k = window.devicePixelRatio || 1;"
        " return [r.left * k, r.top * k, r.right * k, r.bottom * k].map(Math.round); })()",
        30, "the viewport's canvas")
    return tuple(box)


def changed_share(before, after, box):
    """The share of the box's pixels that differ clearly between two screenshots."""
    left, top, right, bottom = box
    changed = total = 0
    for y in range(top + 4, bottom - 4, 3):
        for x in range(left + 4, right - 4, 3):
            a, b = before[2][y][x], after[2][y][x]
            total += 1
            changed += sum(abs(p - q) for p, q in zip(a, b)) > 40
    return changed / max(total, 1)


def new_dark_pixels(before, after, box):
    """Pixels inside the box near black after but not before: the drawn edges."""
    left, top, right, bottom = box
    return sum(1 for y in range(top, bottom) for x in range(left, right)
               if max(after[2][y][x]) < 60 <= max(before[2][y][x]))


def model_pixels(png):
    """Pixels that are neither the rendered image's corners' backdrop nor close to it."""
    width, height, rows = decode_png(png)
    corners = [rows[1][1], rows[1][width - 2], rows[height - 2][1], rows[height - 2][width - 2]]
    return width, height, sum(1 for row in rows for p in row
                              if all(sum(abs(a - b) for a, b in zip(p, c)) > 60 for c in corners))


def click_in_row(desktop, client, button):
    """Clicks `button` in the AI dialog's row of `client`, then its confirmation."""
    row = (f"[...document.querySelectorAll('[role=dialog] li')].find((li) =>"
           f" li.querySelector('span.font-medium')?.textContent === {json.dumps(client)})")
    desktop.wait_page(
        f"(() => {{ const li = {row}; const b = li && [...li.querySelectorAll('button')]"
        f".find((x) => x.textContent.trim() === {json.dumps(button)} && !x.disabled);"
        " if (!b) return false; b.click(); return true; })()", 30, f"{button} for {client}")
    desktop.wait_page(
        f"(() => {{ const li = {row}; const b = li && li.querySelector('.mt-1 button.font-semibold');"
        " if (!b || b.disabled) return false; b.click(); return true; })()", 30, f"the confirmation of {button}")
    desktop.wait_page(f"{row}?.innerText.includes({json.dumps(button + 'ed.')}) ?? false", 60,
                      f"{client} reports {button.lower()}ed")


def mcp_initializes(profile, command, extra_env):
    """Starts a client's registered command as the client would and completes an MCP initialize."""
    env = dict(profile.env, **extra_env)
    server = subprocess.Popen(command, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    try:
        request = {"jsonrpc": "2.0", "id": 1, "method": "initialize",
                   "params": {"protocolVersion": "2025-06-18", "capabilities": {},
                              "clientInfo": {"name": "e2e", "version": "1"}}}
        server.stdin.write((json.dumps(request) + "\n").encode())
        server.stdin.flush()
        ready, _, _ = select.select([server.stdout], [], [], 30)
        check(ready, "no answer to initialize within 30 s")
        answer = json.loads(server.stdout.readline())
        result = answer.get("result", {})
        return result.get("serverInfo", {}).get("name") == "vantorel-mcp" and result.get("protocolVersion") == "2025-06-18"
    finally:
        server.stdin.close()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def main(program):
    with window_session(program) as session:
        profile = session.profile
        # Two clients present on this computer: their configuration folders exist.
        os.makedirs(os.path.join(profile.home, ".cursor"))
        os.makedirs(os.path.join(profile.home, ".codex"))
        desktop = session.start()
        control = desktop.control()

        # --- the window draws a STEP file --------------------------------
        step('the window draws a STEP file')
        box = viewport_box(desktop)
        empty = desktop.screenshot()
        opened = control.call("open_file", {"path": STEP_FIXTURE})
        step_model = opened.get("modelId") or opened["model"]["modelId"]
        name = os.path.splitext(os.path.basename(STEP_FIXTURE))[0]
        desktop.wait_page(f"document.title.includes({json.dumps(name)})", 60, "the page shows the STEP model")
        share = wait_for(lambda: (s := changed_share(empty, desktop.screenshot(), box)) > 0.03 and s, 30,
                         "the viewport draws the STEP model")
        # The faces can be drawn a frame before the edges.
        edges = settled(lambda: new_dark_pixels(empty, desktop.screenshot(), box), lambda n: n > 50, 30, every=0.5)
        check(edges > 50, f"the model's edges are not drawn ({share:.3f} of the viewport changed, {edges} edge pixels)")

        # --- convert to a part: the event comes before the answer ----------
        step('convert to a part: the event comes before the answer')
        desktop.run_async(
            "window.steps = []; const host = window.__VANTOREL_HOST__;"
            "host.listen('vantorel://model-changed', (e) => window.steps.push({ event: e.payload })).then(() =>"
            f" {{ host.invoke('convert_to_part', {{ modelId: {json.dumps(step_model)} }}).then("
            " (a) => window.steps.push({ answer: a }), (e) => window.steps.push({ failed: e })); done(null); });")
        steps = desktop.wait_page("window.steps.some((s) => !s.event) && window.steps", 120, "convert_to_part answers")
        check("answer" in steps[-1], f"convert_to_part failed: {steps[-1]}")
        part = steps[-1]["answer"]["modelId"]
        events = [s["event"] for s in steps if "event" in s and s["event"]["modelId"] == part]
        check(events and "event" in steps[0] and steps[0]["event"]["modelId"] == part,
              f"the change was not announced before the answer: {steps}")
        desktop.wait_page("document.body.innerText.includes('Parametric part')", 30, "the page shows the part")

        recognized = desktop.invoke("recognize_features", {"modelId": part})
        bosses = [b for body in recognized.get("ok", {}).get("bodies", []) for b in body.get("bosses", [])]
        check(len(bosses) == 1 and abs(bosses[0]["diameter"] - 10) < 1e-6, f"recognize_features: {recognized}")
        checked = desktop.invoke("check_design", {"modelId": part, "process": "cnc"})
        check(checked.get("ok", {}).get("modelId") == part and checked["ok"]["process"] == "cnc"
              and isinstance(checked["ok"]["issues"], list), f"check_design: {str(checked)[:300]}")
        document = desktop.invoke("get_document", {"modelId": part})
        check(document.get("ok", {}).get("document") == events[0]["document"],
              "get_document differs from the event's document")

        # --- a surface report, saved through the native save dialog --------
        step('a surface report, saved through the native save dialog')
        desktop.click_text("button", "Inspect")
        desktop.click_text("button", "Surface Analysis")
        desktop.click_text("button", "Run analysis")
        desktop.click_text("button", "Export report (JSON)")
        report_path = profile.path("surfaces.json")
        desktop.answer_dialog("Save surface report", report_path)
        desktop.wait_page(f"document.body.innerText.includes({json.dumps('Saved to ' + report_path)})", 30,
                          "the page reports the saved surface report")
        with open(report_path) as f:
            surfaces = json.load(f)
        check(isinstance(surfaces, dict) and "summary" in surfaces, f"the surface report: {str(surfaces)[:300]}")

        # --- the client's views and selection go through the page ----------
        step("the client's views and selection go through the page")
        rendered = control.call("render_views", {"modelId": part, "views": ["iso", "top"], "width": 320, "height": 240})
        images = rendered.get("images") or rendered.get("views")
        check(isinstance(images, list) and len(images) == 2, f"render_views: {str(rendered)[:300]}")
        for image in images:
            data = image.get("png") or image.get("dataUrl") or image.get("data")
            data = base64.b64decode(data.split(",", 1)[-1])
            width, height, inked = model_pixels(data)
            check((width, height) == (320, 240) and inked > 0.02 * width * height,
                  f"a rendered view without the model: {width}x{height}, {inked} model pixels")
        bodies = control.call("get_document", {"modelId": part})["report"]["bodies"]
        selection = [{"kind": "body", "modelId": part, "bodyId": bodies[0]["bodyId"]}]
        control.call("set_selection", {"modelId": part, "items": selection})
        chosen = control.call("get_selection", {"modelId": part})
        check(bodies[0]["bodyId"] in json.dumps(chosen), f"the selection read back: {chosen}")

        step("a long rebuild cancelled from a second client")
        slow = control.call("new_part", {"name": "Slow"})["modelId"]
        desktop.wait_page("document.body.innerText.includes('e2e created Slow')", 30,
                          "the page names the client that created the part")
        desktop.listen("vantorel://model-changed", "slowChanges")
        pattern = [
            {"op": "add_feature", "feature": {"id": "base", "type": "box", "size": [4000, 20, 5]}},
            {"op": "add_feature", "feature": {"id": "boss", "type": "cylinder", "radius": 0.5, "height": 10}},
            {"op": "add_feature", "feature": {"id": "row", "type": "linear_pattern", "features": ["boss"],
                                              "direction": [1, 0, 0], "count": 400, "spacing": 1.5}},
        ]
        control.send("apply_operations", {"modelId": slow, "ops": pattern, "requestId": "slow-row"})
        other = desktop.control()
        def slow_batch_running():
            answer = other.request("operation_status", {"requestId": "slow-row"})
            status = answer.get("result", {}).get("status")
            # A batch that ended before it could be cancelled leaves this step nothing to test: say how it ended.
            check(status in (None, "running"), f"the slow batch ended before it could be cancelled: {answer}")
            return status == "running"
        wait_for(slow_batch_running, 60, "the slow batch runs")
        record = other.call("operation_status", {"requestId": "slow-row", "cancel": True, "wait": 30})
        check(record["status"] == "cancelled" and record.get("cancelRequested"), f"the cancelled record: {record}")
        answer = control.receive()
        check(answer.get("error", {}).get("code") == "cancelled", f"the cancelled call's answer: {answer}")
        check(other.call("get_document", {"modelId": slow})["document"]["features"] == [],
              "the cancelled batch changed the part")
        # Changes are announced in order: once a later one has reached the page, an announcement of the
        # cancelled batch would have too.
        probe = other.call("new_part", {"name": "Probe"})["modelId"]
        other.call("apply_operations", {"modelId": probe, "ops": [
            {"op": "add_feature", "feature": {"id": "base", "type": "box", "size": [5, 5, 5]}}]})
        desktop.wait_page(f"window.slowChanges.some((e) => e.modelId === {json.dumps(probe)})", 30, "a later change reaches the page")
        other.call("close_model", {"modelId": probe})
        other.close()
        check(not desktop.evaluate(f"window.slowChanges.some((e) => e.modelId === {json.dumps(slow)})"),
              "the cancelled batch was announced")
        control.close()

        # --- the AI dialog connects and disconnects clients -------------------
        step('the AI dialog connects and disconnects clients')
        desktop.click_text("button", "AI")
        desktop.click_text("button", "Connect AI")
        click_in_row(desktop, "Cursor", "Connect")
        click_in_row(desktop, "Codex CLI", "Connect")
        cursor_file = os.path.join(profile.home, ".cursor", "mcp.json")
        with open(cursor_file) as f:
            entry = json.load(f)["mcpServers"]["vantorel"]
        check(os.path.basename(entry["command"]) == "vantorel-mcp" and os.access(entry["command"], os.X_OK),
              f"Cursor's entry: {entry}")
        with open(os.path.join(profile.home, ".codex", "config.toml"), "rb") as f:
            codex = tomllib.load(f)["mcp_servers"]["vantorel"]
        check(codex["command"] == entry["command"], f"Codex's entry: {codex}")
        check(mcp_initializes(profile, [codex["command"], *codex.get("args", [])], codex.get("env", {})),
              "the registered command did not complete an MCP initialize")
        click_in_row(desktop, "Cursor", "Disconnect")
        with open(cursor_file) as f:
            check("vantorel" not in json.load(f).get("mcpServers", {}), "Cursor's entry stayed")
        with open(os.path.join(profile.home, ".codex", "config.toml"), "rb") as f:
            check("vantorel" in tomllib.load(f)["mcp_servers"], "Codex's entry went with Cursor's")
        desktop.stop()


scenario(main)
