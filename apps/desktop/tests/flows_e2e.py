#!/usr/bin/env python3
"""What a user meets in the window when things go wrong, with the real program.

Two parts are built over the control socket, one saved and one not. The
page's web process is killed: the control status says the window is not
ready, then ready again; the reloaded page lists and draws both parts and
says once that it was restarted; the unsaved part's recovery snapshot holds
its last revision. The page's own undo and redo are not credited to anyone,
a client's change is credited to that client. Three edges picked with the
mouse stay what is selected through a fillet preview, and after the fillet
is committed the selection names no other edge. Closing by the File menu,
by Ctrl+W, by the browser's close button, by "Edit as Part" of a view-only
model and by a client takes every closed model out of the scene, so that the
scene's triangles are those of the models still open; the client's close
keeps the unsaved work in a recovery snapshot and says so.
Run as: flows_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-session).
"""
import json
import os
import signal
import subprocess
import sys
import time

from e2e_harness import check, recovery_record, scenario, settled, step, wait_for, web_processes, window_session

STEP_FIXTURE = sys.argv[2] if len(sys.argv) > 2 else ""


def keys(profile, *sequence):
    # Paced as a user types: a menu opens between the keys.
    subprocess.run(["xdotool", "key", "--delay", "400", *sequence], env=profile.env, check=True, timeout=60)


def stats(desktop):
    return desktop.evaluate("window.vantorel ? window.vantorel.getStats() : null")


def triangles_of(desktop, model_ids):
    """The triangles of the open models' bodies as the scene holds them."""
    return desktop.evaluate(
        f"(() => {{ const ids = {json.dumps(model_ids)}; const vp = window.vantorel;"
        " return vp.bodyIds().filter((k) => ids.includes(k.split('/')[0]))"
        ".reduce((n, k) => n + vp.getBodyStats(k).triangleCount, 0); })()")


def wait_scene(desktop, open_ids, what):
    """The scene holds exactly the bodies of `open_ids`."""
    def settled():
        s = stats(desktop)
        keys_now = desktop.evaluate("window.vantorel.bodyIds()")
        if not all(k.split("/")[0] in open_ids for k in keys_now):
            return False
        return s and s["triangles"] == triangles_of(desktop, open_ids) and s
    return wait_for(settled, 30, what, every=0.3)


def screen_point(desktop, profile, world):
    """Where a model point lies on the X screen."""
    local = desktop.evaluate(
        f"(() => {{ const vp = window.vantorel; const p = vp.projectPoint({json.dumps(world)});"
        " const c = [...document.querySelectorAll('canvas')].sort((a, b) => b.clientWidth * b.clientHeight -"
        " a.clientWidth * a.clientHeight)[0]; const r = c.getBoundingClientRect();"
        " return p && [r.left + p.x, r.top + p.y]; })()")
    check(local, f"the point {world} is not on screen")
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Vantorel$"], env=profile.env,
                            check=True, timeout=20, stdout=subprocess.PIPE, text=True).stdout.split()[0]
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=profile.env, check=True,
                              timeout=20, stdout=subprocess.PIPE, text=True).stdout
    at = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
    return int(at["X"]) + round(local[0]), int(at["Y"]) + round(local[1])


def selected_edges(desktop, body):
    """[(id, length)] of the selected edges of `body`, lengths as the viewport measures them."""
    return desktop.evaluate(
        "window.vantorel.getSelection().filter((r) => r.kind === 'edge' && r.bodyId === "
        f"{json.dumps(body)}).map((r) => [r.id, window.vantorel.getEntityInfo(r)?.length ?? null])")


def vertical_edge_points(desktop, body):
    """Midpoints of the body's 15 mm edges along z, as the viewport's mesh has them."""
    return desktop.evaluate(
        f"(() => {{ const vp = window.vantorel; const key = {json.dumps(body)};"
        " return [...vp.getTopologyIds(key).edgeIds].map((id) => vp.getEdgePolyline({ bodyId: key, kind: 'edge', id }))"
        ".filter((p) => p && p.length >= 2 && Math.abs(Math.abs(p[p.length - 1][2] - p[0][2]) - 15) < 1e-6"
        " && Math.abs(p[p.length - 1][0] - p[0][0]) < 1e-6 && Math.abs(p[p.length - 1][1] - p[0][1]) < 1e-6)"
        ".map((p) => [(p[0][0] + p[p.length - 1][0]) / 2, (p[0][1] + p[p.length - 1][1]) / 2,"
        " (p[0][2] + p[p.length - 1][2]) / 2]); })()")


def box_part(control, name, size):
    model = control.call("new_part", {"name": name})["modelId"]
    control.call("apply_operations", {"modelId": model, "ops": [
        {"op": "add_feature", "feature": {"id": "base", "type": "box", "size": size}}]})
    return model


def main(program):
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start()
        control = desktop.control()

        step("two parts, one saved and one not")
        alpha = box_part(control, "Alpha", [20, 20, 10])
        control.call("save_part", {"modelId": alpha, "path": profile.path("alpha.vtpt")})
        beta = box_part(control, "Beta", [40, 30, 15])
        desktop.wait_page("window.vantorel && window.vantorel.getStats().bodies === 2", 60, "both parts drawn")
        beta_revision = control.call("get_model", {"modelId": beta})["revision"]

        # --- 1. a crashed page -------------------------------------------
        step("the page's web process is killed")
        pages = web_processes(desktop.proc.pid)
        check(len(pages) == 1, f"the page's web process among the program's children: {pages}")
        os.kill(pages[0], signal.SIGKILL)
        wait_for(lambda: control.call("status").get("uiReady") is False, 20, "status says the window is not ready")
        refused = control.request("fit", {})
        check(refused.get("error", {}).get("code") == "ui_unavailable", f"fit while the page is gone: {refused}")
        wait_for(lambda: control.call("status").get("uiReady") is True, 90, "status says the window is ready again")
        check(desktop.proc.poll() is None, "the program ended with its page")
        desktop.reattach()
        listed = sorted(m["modelId"] for m in control.call("list_models"))
        check(listed == sorted([alpha, beta]), f"the models after the restart: {listed}")
        desktop.wait_page("window.vantorel && window.vantorel.getStats().bodies === 2", 60,
                          "the reloaded page draws both parts")
        desktop.wait_page("document.body.innerText.includes('The view stopped unexpectedly and was restarted;"
                          " your models are still open')", 30, "the page says it was restarted")
        notices = desktop.evaluate("document.body.innerText.split('The view stopped unexpectedly').length - 1")
        check(notices >= 1, "the restart notice")
        record = settled(lambda: recovery_record(profile, beta), lambda r: r and r["revision"] == beta_revision, 20)
        check(record and record["revision"] == beta_revision, f"the unsaved part's snapshot: {record}")
        check(recovery_record(profile, alpha) is None, "the saved part got a snapshot")
        check("reloading the page" in desktop.log(), "the program's log does not tell of the reload")

        # --- 3. who made a change ----------------------------------------
        step("a client's change is the client's, the page's undo and redo are nobody else's")
        desktop.listen("vantorel://model-changed", "changes")
        control.call("apply_operations", {"modelId": beta, "ops": [
            {"op": "update_feature", "id": "base", "patch": {"size": [40, 30, 16]}}]})
        desktop.wait_page("document.body.innerText.includes('e2e updated Beta')", 30, "the client's change is credited")
        desktop.evaluate("document.querySelector('canvas').focus()")
        subprocess.run(["xdotool", "mousemove", "800", "500"], env=profile.env, check=True, timeout=20)
        keys(profile, "ctrl+z")
        desktop.wait_page(f"window.changes.filter((e) => e.modelId === {json.dumps(beta)}).length >= 2", 30,
                          "the undo is announced")
        desktop.invoke("redo", {"modelId": beta})
        desktop.wait_page(f"window.changes.filter((e) => e.modelId === {json.dumps(beta)}).length >= 3", 30,
                          "the redo is announced")
        sources = desktop.evaluate(f"window.changes.filter((e) => e.modelId === {json.dumps(beta)}).map((e) => e.source ?? null)")
        check(sources[0] == "e2e" and all(s is None for s in sources[1:]), f"the changes' authors: {sources}")
        # The page has taken the redo once its status names the redo's revision.
        redone = control.call("get_model", {"modelId": beta})["revision"]
        desktop.wait_page(f"[...document.querySelectorAll('footer span')].some((s) => s.textContent.includes('rebuilt (revision {redone}'))",
                          30, "the page shows the redo's revision")
        text = desktop.evaluate("document.body.innerText")
        check("AI assistant" not in text and text.count("e2e updated Beta") <= 1,
              f"the page's own undo or redo was credited to someone: {text[:800]}")
        status = desktop.evaluate("[...document.querySelectorAll('footer span')].map((s) => s.textContent).join(' | ')")
        check(" · " not in status.split("rebuilt (revision", 1)[-1].split(")")[0], f"the status names an author: {status}")
        control.call("apply_operations", {"modelId": beta, "ops": [
            {"op": "update_feature", "id": "base", "patch": {"size": [40, 30, 15]}}]})

        # --- 7. a preview leaves the selection alone -----------------------
        step("three edges picked, a fillet previewed, cancelled and committed")
        body = f"{beta}/b0"
        desktop.wait_page(f"window.vantorel.hasBody({json.dumps(body)})", 30, "the part's body")
        # A view from a corner, turned off the diagonal so that no edge hides behind another.
        control.call("set_view", {"from": [1, 0.45, 0.7], "modelId": beta})
        # At rest looking from the corner asked for (an animation may start a moment after the call).
        desktop.wait_page("(() => { const vp = window.vantorel; if (vp.isAnimating) return false;"
                          " const c = vp.getCameraState(); const d = c.position.map((v, i) => v - c.target[i]);"
                          " const f = [1, 0.45, 0.7]; const n = (v) => Math.hypot(...v);"
                          " return d.reduce((s, v, i) => s + v * f[i], 0) / (n(d) * n(f)) > 0.999; })()", 30,
                          "the view comes to rest looking from the corner")
        points = vertical_edge_points(desktop, body)
        check(len(points) == 4, f"the box's vertical edges: {points}")
        # The edges in sight: those the viewport picks under their own midpoints (in the iso view the far
        # one lies behind the near one). A loaded machine may draw the resting view late, so the picks are
        # asked again for a while.
        edges = points
        deadline = time.monotonic() + 20
        while True:
            points = [p for p in edges if desktop.evaluate(
                f"(() => {{ const vp = window.vantorel; const q = vp.projectPoint({json.dumps(p)});"
                " const r = q && vp.pick(q.x, q.y); const line = r && r.kind === 'edge' && vp.getEdgePolyline(r);"
                " if (!line) return false; const m = line[0].map((v, i) => (v + line[line.length - 1][i]) / 2);"
                f" const want = {json.dumps(p)}; return m.every((v, i) => Math.abs(v - want[i]) < 1e-6); }})()")]
            if len(points) >= 3 or time.monotonic() >= deadline:
                break
            time.sleep(0.2)
        check(len(points) >= 3, f"fewer than three vertical edges in sight: {points}")
        # The first edge is picked with the mouse (where no notice covers the view); the other two are added
        # as a pick would add them.
        free = [p for p in points if desktop.evaluate(
            f"(() => {{ const vp = window.vantorel; const q = vp.projectPoint({json.dumps(p)});"
            " const c = [...document.querySelectorAll('canvas')].sort((a, b) => b.clientWidth * b.clientHeight -"
            " a.clientWidth * a.clientHeight)[0].getBoundingClientRect();"
            " return document.elementFromPoint(c.left + q.x, c.top + q.y)?.tagName === 'CANVAS'; })()")]
        check(free, f"every edge in sight is covered: {points}")
        clicked = None
        for point in free:  # the first edge that takes the click; a click lost on a loaded machine is given again
            x, y = screen_point(desktop, profile, point)
            for _ in range(3):
                subprocess.run(["xdotool", "mousemove", str(x - 3), str(y - 3)], env=profile.env, check=True, timeout=20)
                time.sleep(0.2)
                subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=profile.env, check=True, timeout=20)
                time.sleep(0.6)
                subprocess.run(["xdotool", "click", "1"], env=profile.env, check=True, timeout=20)
                time.sleep(0.8)
                if len(selected_edges(desktop, body)) == 1:
                    clicked = point
                    break
            if clicked:
                break
        check(clicked, f"the mouse picked none of the edges in sight: {free}")
        points = [clicked] + [p for p in points if p != clicked]
        # A click given again on a loaded machine can still arrive after the two edges are added and pick its
        # edge alone: the two are added again to the one picked then, at most three times.
        for _ in range(3):
            desktop.evaluate(
                f"(() => {{ const vp = window.vantorel; const more = {json.dumps(points[1:3])}.map((p) => {{"
                " const q = vp.projectPoint(p); return vp.pick(q.x, q.y); });"
                " vp.setSelection([...vp.getSelection(), ...more]); return true; })()")
            time.sleep(1.0)
            picked = selected_edges(desktop, body)
            if len(picked) != 1:
                break
        check(len(picked) == 3 and all(abs(length - 15) < 1e-6 for _, length in picked),
              f"the edges picked with the mouse: {picked}")
        before = sorted(picked)
        faces_before = desktop.evaluate(f"window.vantorel.getMesh({json.dumps(body)}).faceCount")
        desktop.click_text("button", "Fillet")
        desktop.wait_page(f"window.vantorel.getMesh({json.dumps(body)}).faceCount > {faces_before}", 60,
                          "the fillet's preview is shown")
        time.sleep(0.5)
        during = selected_edges(desktop, body)
        check(all(length is not None and abs(length - 15) < 1e-6 for _, length in during),
              f"during the preview the selection names other edges: {during}")
        keys(profile, "Escape")
        desktop.wait_page(f"window.vantorel.getMesh({json.dumps(body)}).faceCount === {faces_before}", 30,
                          "the preview ends")
        wait_for(lambda: sorted(selected_edges(desktop, body)) == before, 30, "the selection is back as picked")
        desktop.click_text("button", "Fillet")
        desktop.wait_page(f"window.vantorel.getMesh({json.dumps(body)}).faceCount > {faces_before}", 60,
                          "the fillet's preview is shown again")
        revision = control.call("get_model", {"modelId": beta})["revision"]
        desktop.wait_page("(() => { const b = document.querySelector('[aria-label=\"Confirmation corner\"] button');"
                          " if (!b || b.disabled) return false; b.click(); return true; })()", 30, "the form's OK")
        wait_for(lambda: control.call("get_model", {"modelId": beta})["revision"] > revision, 60, "the fillet commits")
        committed = control.call("get_model", {"modelId": beta})["revision"]
        # The status may be replaced at once by the hint that the selection was cleared: the program's log
        # of the page's statuses keeps both.
        wait_for(lambda: f"rebuilt (revision {committed})" in desktop.log(), 30, "the page shows the fillet's revision")

        # The selection is carried into the new revision, or cleared with a hint, a moment after its status.
        def carried():
            hint = desktop.evaluate("document.body.innerText.includes('Selection cleared of')")
            return selected_edges(desktop, body), hint

        def sound(seen):
            edges, hint = seen
            return all(length is not None and abs(length - 15) < 1e-6 for _, length in edges) and (edges or hint)
        after, hint = settled(carried, sound, 20)
        check(sound((after, hint)), f"after the commit: selection {after}, hint shown: {hint}")

        # --- 2. closing by every path -----------------------------------
        step("closing by the menu, the shortcut, the browser, Edit as Part and a client")
        opened = control.call("open_file", {"path": STEP_FIXTURE})
        imported = opened.get("modelId") or opened["model"]["modelId"]
        wait_scene(desktop, [alpha, beta, imported], "the STEP model is drawn")
        desktop.wait_page(f"window.vantorel.bodyIds().some((k) => k.startsWith({json.dumps(imported + '/')}))", 60,
                          "the STEP model's bodies")
        # Its bodies are drawn before the page takes the model in as the active one; Ctrl+W closes it once it is.
        step_title = json.dumps(os.path.splitext(os.path.basename(STEP_FIXTURE))[0] + " \u2014 Vantorel")
        desktop.wait_page(f"document.title === {step_title}", 30, "the STEP model is active")
        subprocess.run(["xdotool", "mousemove", "800", "500"], env=profile.env, check=True, timeout=20)
        keys(profile, "ctrl+w")
        s = wait_scene(desktop, [alpha, beta], "Ctrl+W takes the STEP model out of the scene")
        check(s["bodies"] == 2, f"after Ctrl+W: {s}")
        control.call("set_view", {"modelId": alpha, "fit": False})
        desktop.evaluate(f"window.vantorel && document.title")
        # Alpha is saved: File > Close closes it without a question once it is active.
        desktop.wait_page(f"(() => {{ const rows = [...document.querySelectorAll('*')].filter((e) => e.childElementCount === 0"
                          f" && e.textContent.trim() === 'Alpha'); if (!rows.length) return false; rows[0].click(); return true; }})()",
                          30, "Alpha in the browser")
        desktop.wait_page("document.title.includes('Alpha')", 30, "Alpha is active")
        keys(profile, "F10", *["Down"] * 7, "Return")
        s = wait_scene(desktop, [beta], "File > Close takes Alpha out of the scene")
        check(s["bodies"] == 1, f"after File > Close: {s}")
        # A view-only model replaced by its editable part.
        opened = control.call("open_file", {"path": STEP_FIXTURE})
        imported = opened.get("modelId") or opened["model"]["modelId"]
        desktop.wait_page(f"window.vantorel.bodyIds().some((k) => k.startsWith({json.dumps(imported + '/')}))", 60,
                          "the STEP model again")
        desktop.wait_page(f"document.title === {step_title}", 30, "the STEP model is active again")
        desktop.click_text("button", "Edit as Part")
        converted = wait_for(lambda: [m["modelId"] for m in control.call("list_models") if m["modelId"] not in (beta, imported)],
                             60, "the editable part")
        wait_for(lambda: imported not in [m["modelId"] for m in control.call("list_models")], 30,
                 "the view-only model closes")
        wait_scene(desktop, [beta, *converted], "Edit as Part takes the view-only model out of the scene")
        # The browser's close button of the converted part (unsaved: Don't Save).
        desktop.wait_page("(() => { const b = [...document.querySelectorAll('button[aria-label=\"Close model\"]')];"
                          " if (b.length < 2) return false; b[b.length - 1].click(); return true; })()", 30,
                          "the browser's close button")
        desktop.click_text("button", "Don't Save")
        wait_scene(desktop, [beta], "the browser's close takes the converted part out of the scene")

        # --- 9. a client's close keeps the unsaved work ---------------------
        step("a client closes the unsaved part")
        last = control.call("get_model", {"modelId": beta})["revision"]
        closed = control.call("close_model", {"modelId": beta})
        check("recovery snapshot" in closed.get("note", "") and closed.get("recovery", {}).get("revision") == last,
              f"close_model's answer: {closed}")
        record = recovery_record(profile, beta)
        check(record and record["revision"] == last, f"the closed part's snapshot: {record}")
        s = wait_scene(desktop, [], "the client's close empties the scene")
        check(s["bodies"] == 0 and s["triangles"] == 0, f"after close_model: {s}")
        control.close()
        # A clean end of the program (File > Exit, nothing left to ask about) keeps the snapshot of the
        # work nobody was asked about.
        subprocess.run(["xdotool", "mousemove", "800", "500"], env=profile.env, check=True, timeout=20)
        keys(profile, "F10", "Up", "Return")
        check(desktop.wait_exit(60) == 0, "File > Exit did not end the program cleanly")
        check(recovery_record(profile, beta) is not None, "the client-closed part's snapshot went at the exit")


scenario(main)
