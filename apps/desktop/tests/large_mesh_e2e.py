#!/usr/bin/env python3
"""A large faceted file opens without holding the window's page, with the real program.

A faceted torus of about 150,000 triangles, each its own face, is written as scanners and mesh converters write it
(a FACETED_BREP of three-point POLY_LOOP faces) and opened through the control server. While the page takes the
model, a probe in the page measures how long the page held its main thread between two of its timer turns, less the
time spent drawing frames (one frame of such a model costs the software rasteriser of a virtual X server hundreds of
milliseconds, a graphics card a few): that hold stays under 0.15 s, a step a user does not notice, in the best
of up to three opens of the scan. Each model shows whole (all its triangles, faces and edges), and the second
answers a pick with one of its faces.
Run as: large_mesh_e2e.py <vantorel-desktop> (under xvfb-session).
"""
import json
import math
import os

from e2e_harness import check, scenario, step, wait_for, window_session

FACETS = 150_000
# The longest the page may hold its thread at once, less drawing, while it takes the model: a step a user does not
# notice. Taken in one go, the model held it 0.24 to 0.6 s; taken in slices, 0.03 to 0.1 s.
HOLD_LIMIT_MS = 150


def faceted_torus(facets):
    """A closed torus (R 40, r 15) of about `facets` triangles, every point shared by six faces; and its facets."""
    around = max(3, round(math.sqrt(facets / 2.0 * 1.25)))
    tube = max(3, facets // 2 // around)
    lines = ["ISO-10303-21;\nHEADER;\nFILE_NAME('torus');\nENDSEC;\nDATA;\n"]

    def pid(i, j):
        return 1 + i * tube + j

    for i in range(around):
        for j in range(tube):
            u, v = 2 * math.pi * i / around, 2 * math.pi * j / tube
            w = 40 + 15 * math.cos(v)
            lines.append(f"#{pid(i, j)}=CARTESIAN_POINT('',({w * math.cos(u):.6f},{w * math.sin(u):.6f},"
                         f"{15 * math.sin(v):.6f}));\n")
    next_id = pid(around - 1, tube - 1) + 1
    faces = []
    for i in range(around):
        for j in range(tube):
            i1, j1 = (i + 1) % around, (j + 1) % tube
            for a, b, c in ((pid(i, j), pid(i1, j), pid(i1, j1)), (pid(i, j), pid(i1, j1), pid(i, j1))):
                loop, bound, face = next_id, next_id + 1, next_id + 2
                next_id += 3
                lines.append(f"#{loop}=POLY_LOOP('',(#{a},#{b},#{c}));\n#{bound}=FACE_OUTER_BOUND('',#{loop},.T.);\n"
                             f"#{face}=FACE('',(#{bound}));\n")
                faces.append(f"#{face}")
    lines.append(f"#{next_id}=CLOSED_SHELL('',({','.join(faces)}));\n"
                 f"#{next_id + 1}=FACETED_BREP('torus',#{next_id});\nENDSEC;\nEND-ISO-10303-21;\n")
    return "".join(lines), len(faces)


# Every timer turn of the page notes how long the page held its thread since the one before, less the frames drawn
# in between (the engine's draws are timed where they run); the longest hold and the turns are kept.
PROBE = """(() => {
  const engine = window.vantorel;
  const p = { ticks: 0, longest: 0, drawn: 0, last: performance.now(), on: true };
  window.__holdProbe = p;
  const draw = engine.renderNow.bind(engine);
  engine.renderNow = () => { const s = performance.now(); try { draw(); } finally { p.drawn += performance.now() - s; } };
  const turn = () => {
    const now = performance.now();
    p.longest = Math.max(p.longest, now - p.last - p.drawn);
    p.drawn = 0;
    p.last = now;
    p.ticks++;
    if (p.on) setTimeout(turn, 0);
  };
  setTimeout(turn, 0);
  return true;
})()"""


def take(desktop, control, path, facets):
    """Opens the file through the control server; the model once the page shows it whole, and the longest hold of
    the page (less drawing) from the open until the page has had its turns after the model's first frames."""
    # The holds counted are those from the open on, once the page is at rest.
    desktop.wait_page("window.__holdProbe.ticks > 20", 60, "the page's timer turns")
    desktop.evaluate("(window.__holdProbe.longest = 0, true)")
    model = control.call("open_file", {"path": path})["modelId"]
    shown = f"JSON.stringify(window.vantorel.getStats({json.dumps(model)}))"
    stats = wait_for(lambda: (lambda s: s if s["triangles"] == facets else None)(json.loads(desktop.evaluate(shown))),
                     120, "the page shows the torus whole")
    check(stats == {"bodies": 1, "triangles": facets, "faces": facets, "edges": facets * 3 // 2},
          f"the torus is not shown whole: {stats}")
    seen = desktop.evaluate("window.__holdProbe.ticks")
    desktop.wait_page(f"window.__holdProbe.ticks > {seen} + 20", 60, "the page's timer turns after the model is shown")
    return model, desktop.evaluate("window.__holdProbe.longest")


def main(program):
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start()
        control = desktop.control()
        check(desktop.evaluate(PROBE) is True, "the probe could not be installed in the page")
        # Under the sanitizers the program reads and meshes the scan several times slower while the page is the same,
        # so a smaller scan keeps each open well inside the control socket's answer time.
        with open(f"/proc/{desktop.proc.pid}/maps") as maps:
            text, facets = faceted_torus(FACETS if "libasan" not in maps.read() else FACETS // 3)

        # Up to three opens of the same scan: a thread of the machine's other work can stop the page's now and then,
        # a take in one go holds it every time.
        holds = []
        for name in ("scan", "scan copy", "scan third"):
            path = profile.path(f"{name}.step")
            with open(path, "w") as f:
                f.write(text)
            step(f"{os.path.basename(path)}: a faceted torus of {facets} triangles opened through the control server")
            model, longest = take(desktop, control, path, facets)
            step(f"the page held its thread at most {longest:.0f} ms at once, less drawing")
            holds.append(longest)
            if longest < HOLD_LIMIT_MS:
                break
        check(min(holds) < HOLD_LIMIT_MS,
              f"taking the torus held the page {min(holds):.0f} ms at once at best (limit {HOLD_LIMIT_MS} ms): {holds}")

        step("the torus answers a pick with one of its faces")
        pick = desktop.evaluate(
            "(() => { const e = window.vantorel; e.setView('top', { fit: true, animate: false }); e.setSelectionFilter('face');"
            " const at = e.projectToScreen([40, 0, 15]); const hit = e.pick(at.x, at.y, 4);"
            f" const ids = e.getTopologyIds({json.dumps(model + '/b0')});"
            " return { hit, known: !!hit && ids.faceIds.includes(hit.id) }; })()")
        check(pick["hit"] and pick["hit"]["bodyId"] == f"{model}/b0" and pick["hit"]["kind"] == "face" and pick["known"],
              f"a pick on the torus's rim found no face of it: {pick}")
        control.close()


scenario(main)
