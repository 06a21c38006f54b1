#!/usr/bin/env python3
"""A part's new revision in the real window's viewport, checked by its pixels.

Grids of holes (a hole and two linear patterns on a plate, of several sizes)
get their spacing changed as Drive > Parameters does. The viewport draws the
new revision at once when its mesh is in, without waiting for the next
animation frame, and nothing draws over that frame in the animation frames
that follow: the display takes the canvas at its next rendering update, so a
frame drawn again there would be the one the screen shows, later. The first
frame is what the viewport then shows, pixel for pixel, and it shows the new
revision, not the old one. That frame compiles no shader program (the old
revision's programs serve the new one), and where the grid carries a selection
into the new revision, the first frame already shows it where it was carried.
A block with a bore, cut by a section and seen from the removed side in a mode
that draws no caps, still shows the inside of its far walls: the cut body
covers the viewport as much as the whole body does from there.
Run as: viewport_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-session).
"""
import json

from e2e_harness import check, scenario, step, window_session

# (name, plate, columns, rows, spacing before and after, every face and edge
# selected before the change: those of the holes that move are dropped)
GRIDS = [
    ("Small grid", [60, 40, 8], 3, 2, (15, 16), True),
    ("Grid", [300, 200, 10], 12, 8, (20, 21), False),
    ("Long grid", [400, 60, 6], 20, 3, (18, 19), True),
]

# Every frame the viewport draws while `window.__frames.on` is set: whether
# it was drawn inside an animation frame, its pixels and how many shader
# programs had been linked by its end; a mark where the viewport's bodies
# changed.
WATCH = """
(() => {
  const v = window.vantorel;
  const gl = v.renderer.getContext();
  const seen = { on: false, list: [], linked: 0 };
  window.__frames = seen;
  const link = gl.linkProgram.bind(gl);
  gl.linkProgram = (program) => { seen.linked++; link(program); };
  let inFrame = false;
  const ask = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (fn) => ask((t) => { inFrame = true; try { fn(t); } finally { inFrame = false; } });
  v.on('bodieschange', () => { if (seen.on) seen.list.push({ bodies: true, linked: seen.linked }); });
  const draw = v.renderNow;
  v.renderNow = function () {
    draw.call(this);
    if (!seen.on) return;
    // Two frames after the change are all the verdict reads.
    const mark = seen.list.findIndex((f) => f.bodies);
    if (mark >= 0 && seen.list.slice(mark).filter((f) => f.px).length >= 2) return;
    const px = new Uint8Array(gl.drawingBufferWidth * gl.drawingBufferHeight * 4);
    gl.readPixels(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight, gl.RGBA, gl.UNSIGNED_BYTE, px);
    seen.list.push({ inFrame, px, at: performance.now(), linked: seen.linked });
  };
  return true;
})()
"""

# The frames around the change: the last before the new bodies, the first
# with them, and, three animation frames later, how many were drawn over it
# meanwhile and a frame drawn afresh, compared pixel by pixel (a pixel
# differs when a channel moves by more than 48 of 255).
VERDICT = """
(() => {
  const seen = window.__frames;
  const list = seen.list;
  const mark = list.findIndex((f) => f.bodies);
  const before = list.slice(0, mark).filter((f) => f.px).at(-1);
  const after = () => list.slice(mark + 1).filter((f) => f.px);
  const first = after()[0];
  if (mark < 0 || !first) return false;
  if (!seen.settling) {
    seen.settling = true;
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    frame().then(frame).then(frame).then(() => {
      seen.over = after().length - 1;
      window.vantorel.renderNow();
      seen.settled = true;
    });
  }
  if (!seen.settled) return false;
  const last = after().at(-1);
  const apart = (a, b) => {
    let n = 0;
    for (let i = 0; i < a.length; i += 4) {
      if (Math.abs(a[i] - b[i]) > 48 || Math.abs(a[i + 1] - b[i + 1]) > 48 || Math.abs(a[i + 2] - b[i + 2]) > 48) n++;
    }
    return n / (a.length / 4);
  };
  seen.on = false;
  return JSON.stringify({ firstInFrame: first.inFrame, drawnOver: seen.over, compiled: first.linked - list[mark].linked,
                          selected: window.vantorel.getSelection().length,
                          firstToLast: last !== first ? apart(first.px, last.px) : null,
                          beforeToFirst: before ? apart(before.px, first.px) : null });
})()
"""


# Every face and edge of the model's body selected, as clicks would select them.
SELECT_ALL = """
(() => {
  const v = window.vantorel;
  const key = v.bodyIds().find((k) => k.startsWith(MODEL + '/'));
  const m = v.getMesh(key);
  const refs = [...Array.from(m.faceIds, (id) => ({ bodyId: key, kind: 'face', id })),
                ...Array.from(m.edgeIds, (id) => ({ bodyId: key, kind: 'edge', id }))];
  return v.setSelection(refs) === refs.length ? refs.length : 0;
})()
"""


# The share of the viewport's pixels a body covers, seen from `view` in
# `mode` with `section` (or none): a frame with it against one with it hidden,
# through the same camera (a pixel differs when a channel moves by more than 8).
COVERED = """
(() => {
  const v = window.vantorel;
  const key = v.bodyIds().find((k) => k.startsWith(MODEL + '/'));
  const gl = v.renderer.getContext();
  const frame = () => {
    v.renderNow();
    const px = new Uint8Array(gl.drawingBufferWidth * gl.drawingBufferHeight * 4);
    gl.readPixels(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight, gl.RGBA, gl.UNSIGNED_BYTE, px);
    return px;
  };
  v.setDisplayMode(MODE);
  v.setSection(null);
  v.setView(VIEW, { fit: true, animate: false });
  v.setSection(SECTION);
  const shown = frame();
  const sides = v.getFaceSides(key);
  v.setBodyVisible(key, false);
  const empty = frame();
  v.setBodyVisible(key, true);
  v.setSection(null);
  v.setDisplayMode('shaded-edges');
  let n = 0;
  for (let i = 0; i < shown.length; i += 4) {
    if (Math.abs(shown[i] - empty[i]) > 8 || Math.abs(shown[i + 1] - empty[i + 1]) > 8 || Math.abs(shown[i + 2] - empty[i + 2]) > 8) n++;
  }
  return JSON.stringify({ covered: n / (shown.length / 4), sides });
})()
"""

# (view, the cut: the removed half faces the camera)
CUTS = [
    ("right", {"normal": [1, 0, 0], "offset": 30, "flip": False}),
    ("front", {"normal": [0, 1, 0], "offset": 16, "flip": True}),
]


def sectioned_inside(desktop):
    step("a sectioned block still shows its inside")
    made = desktop.invoke("new_part", {"name": "Bored block"})
    check("ok" in made, f"new_part answered {made}")
    model = made["ok"].get("summary", made["ok"]).get("modelId")
    ops = [
        {"op": "add_feature", "feature": {"id": "b", "type": "box", "size": [60, 40, 20], "corner": [0, 0, 0]}},
        {"op": "add_feature", "feature": {"id": "h", "type": "hole", "plane": {"base": "XY", "offset": 20},
                                          "points": [[30, 20]], "diameter": 12, "through": True}},
    ]
    check("ok" in desktop.invoke("apply_operations", {"modelId": model, "ops": ops}), "the block was not made")
    desktop.wait_page(f"window.vantorel.bodyIds().some((k) => k.startsWith({json.dumps(model + '/')}))",
                      120, "the block in the viewport")
    for mode in ("zebra", "curvature"):
        for view, cut in CUTS:
            script = COVERED.replace("MODEL", json.dumps(model)).replace("MODE", json.dumps(mode)).replace("VIEW", json.dumps(view))
            whole = json.loads(desktop.evaluate(script.replace("SECTION", "null")))
            opened = json.loads(desktop.evaluate(script.replace("SECTION", json.dumps(cut))))
            check(opened["sides"] == "both", f"{mode}, {view}: the cut block's faces are drawn {opened['sides']}-sided")
            # The far walls' inner sides fill the outline; without them only the bore's half would show.
            check(whole["covered"] > 0.02 and opened["covered"] > 0.9 * whole["covered"],
                  f"{mode}, {view}: the cut block covers {opened['covered']:.4f} of the viewport, the whole one {whole['covered']:.4f}")


def main(program):
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start()
        check(desktop.evaluate(WATCH) is True, "the page's viewport could not be watched")
        for name, plate, columns, rows, (spacing, changed), selected in GRIDS:
            step(f"{name}: {columns} x {rows} holes, spacing {spacing} -> {changed}")
            made = desktop.invoke("new_part", {"name": name})
            check("ok" in made, f"new_part answered {made}")
            model = made["ok"].get("summary", made["ok"]).get("modelId")
            ops = [
                {"op": "set_parameter", "name": "dx", "value": spacing},
                {"op": "add_feature", "feature": {"id": "plate", "type": "box", "size": plate, "corner": [0, 0, 0]}},
                {"op": "add_feature", "feature": {"id": "h", "type": "hole", "plane": {"base": "XY", "offset": plate[2]},
                                                  "points": [[5, 5]], "diameter": 3, "through": True}},
                {"op": "add_feature", "feature": {"id": "row", "type": "linear_pattern", "features": ["h"],
                                                  "direction": [1, 0, 0], "count": columns, "spacing": "dx"}},
                {"op": "add_feature", "feature": {"id": "grid", "type": "linear_pattern", "features": ["row"],
                                                  "direction": [0, 1, 0], "count": rows, "spacing": 10}},
            ]
            check("ok" in desktop.invoke("apply_operations", {"modelId": model, "ops": ops}), f"{name} was not made")
            desktop.wait_page(f"window.vantorel.bodyIds().some((k) => k.startsWith({json.dumps(model + '/')}))",
                              120, f"{name} in the viewport")
            chosen = desktop.evaluate(SELECT_ALL.replace("MODEL", json.dumps(model))) if selected else 0
            check(not selected or chosen > 0, f"{name}: its faces and edges could not be selected")
            # The old revision's frame, drawn with the watch on.
            desktop.wait_page("(window.vantorel.fitAll(false), window.__frames.list.length = 0, window.__frames.settling = false,"
                              " window.__frames.settled = false, window.__frames.on = true,"
                              " window.vantorel.renderNow(), window.__frames.list.length === 1)", 10, "the old revision drawn")
            edit = {"modelId": model, "ops": [{"op": "set_parameter", "name": "dx", "value": changed}]}
            check("ok" in desktop.invoke("apply_operations", edit), f"the spacing of {name} was not changed")
            seen = json.loads(desktop.wait_page(VERDICT, 120, f"the frames of {name}'s new revision"))
            check(seen["firstInFrame"] is False, f"{name}: the new revision waited for an animation frame: {seen}")
            check(seen["drawnOver"] == 0, f"{name}: a frame was drawn over the first before the display took it: {seen}")
            check(seen["compiled"] == 0, f"{name}: the new revision's first frame compiled shader programs: {seen}")
            # The holes that moved leave the selection; the rest of it is carried.
            check(not selected or 0 < seen["selected"] < chosen,
                  f"{name}: {seen['selected']} of {chosen} selected entities were carried into the new revision")
            check(seen["firstToLast"] == 0, f"{name}: the first frame is not what the viewport then shows: {seen}")
            check(seen["beforeToFirst"] is not None and seen["beforeToFirst"] > 0.0005,
                  f"{name}: the first frame still shows the old revision: {seen}")
        sectioned_inside(desktop)
        desktop.stop()


scenario(main)
