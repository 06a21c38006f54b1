import { describe, expect, it } from "vitest";
import {
  faceAxisFromNormals,
  fitBox,
  jacobiEigen,
  kStandardViews,
  normalToFrame,
  normalToTwoFacesFrame,
  radialSector,
  reverseWheelFor,
  safeDirection,
  snapFrame,
  turnFrame,
} from "./view_math";
import { ViewHistory, type SavedView } from "./view_history";
import { TouchRecognizer, type GestureEvent } from "./touch_gestures";
import type { Vec3 } from "./scene_math";

const close = (a: Vec3, b: Vec3) => a.forEach((v, i) => expect(v).toBeCloseTo(b[i]!, 6));

describe("views and fitting", () => {
  it("tilts directions along Z and refuses zero ones", () => {
    close(safeDirection([0, 0, 5])!, kStandardViews.top);
    expect(safeDirection([0, 0, 0])).toBeNull();
  });

  it("frames a box with the margin in both projections", () => {
    const box = { min: [0, 0, 0] as Vec3, max: [10, 20, 30] as Vec3 };
    const ortho = fitBox(box, kStandardViews.front, 1, false);
    close(ortho.target, [5, 10, 15]);
    expect(ortho.visibleHeight).toBeCloseTo(30 / 0.84, 9);
    expect(ortho.zoom).toBeCloseTo(100 / (30 / 0.84), 9);
    expect(ortho.distance).toBeCloseTo(2 * Math.hypot(10, 20, 30), 9);
    const persp = fitBox(box, kStandardViews.front, 4, true);
    // wide window: the height decides; depth along y is 20
    expect(persp.distance).toBeCloseTo(30 / 0.84 / (2 * Math.tan((17.5 * Math.PI) / 180)) + 10, 9);
    expect(persp.zoom).toBe(1);
    expect(fitBox(null, kStandardViews.iso, 1, false).target.every((v) => Math.abs(v) < 1e-9)).toBe(true);
  });

  it("snaps a nearly upright turn to up +Z", () => {
    const f = turnFrame({ back: [0, -1, 0], up: [0, 0, 1] }, 90, 0, 0);
    close(f.back, [1, 0, 0]);
    expect(f.up).toEqual([0, 0, 1]);
    const rolled = turnFrame({ back: [0, -1, 0], up: [0, 0, 1] }, 0, 0, 90);
    close(rolled.up, [1, 0, 0]);
    const straightDown = snapFrame({ back: [0, 0, 1], up: [0, 1, 0] });
    expect(straightDown.up).toEqual([0, 0, 1]);
    expect(straightDown.back[1]).toBeGreaterThan(0);
  });

  it("flips a face it already looks at, and picks the closest world up otherwise", () => {
    const front = { back: [0, -1, 0] as Vec3, up: [0, 0, 1] as Vec3 };
    close(normalToFrame(front, [0, -1, 0]).back, [0, 1, 0]);
    const side = normalToFrame(front, [1, 0, 0]);
    close(side.back, [1, 0, 0]);
    close(side.up, [0, 0, 1]);
    const snapped = normalToFrame({ back: normalizeV([0.2, -1, 0.3]), up: [0, 0.3, 1] }, null);
    expect(snapped).toEqual({ back: [0, -1, 0], up: [0, 0, 1] });
    const two = normalToTwoFacesFrame(front, [0, 0, 1], [0, 1, 0.5]);
    close(two.up, [0, 1, 0]);
  });

  it("finds a cylinder's axis from its normals and none for a plane", () => {
    const ring: Vec3[] = Array.from({ length: 24 }, (_, i) => [Math.cos(i / 3.8), Math.sin(i / 3.8), 0]);
    const axis = faceAxisFromNormals(ring)!;
    expect(Math.abs(axis[2])).toBeCloseTo(1, 9);
    expect(faceAxisFromNormals(Array.from({ length: 5 }, () => [0, 0, 1] as Vec3))).toBeNull();
    expect(faceAxisFromNormals([[1, 0, 0], [0, 1, 0]])).toBeNull();
  });

  it("diagonalises a symmetric matrix", () => {
    const m = [[4, 1, 2], [1, 3, 0], [2, 0, 5]];
    const { values, vectors } = jacobiEigen(m);
    for (let k = 0; k < 3; k++) {
      const v = [vectors[0]![k]!, vectors[1]![k]!, vectors[2]![k]!];
      for (let i = 0; i < 3; i++) expect(m[i]!.reduce((s, mij, j) => s + mij * v[j]!, 0)).toBeCloseTo(values[k]! * v[i]!, 9);
    }
  });

  it.each([
    [0, -30, 4, 0],
    [30, 0, 4, 1],
    [0, 30, 4, 2],
    [-30, 0, 4, 3],
    [21, -21, 8, 1],
    [10, -10, 8, null],
  ])("a drag of (%i, %i) with %i sectors selects %s", (dx, dy, n, sector) => {
    expect(radialSector(dx, dy, n)).toBe(sector);
  });

  it("zooms out on a forward roll only in the classic preset unless reversed", () => {
    expect([reverseWheelFor("classic", false), reverseWheelFor("classic", true), reverseWheelFor("right-drag-orbit", false)]).toEqual([true, false, false]);
  });
});

function normalizeV(v: Vec3): Vec3 {
  const l = Math.hypot(...v);
  return [v[0] / l, v[1] / l, v[2] / l];
}

describe("view history", () => {
  const view = (x: number): SavedView => ({ position: [x, 0, 0], target: [0, 0, 0], up: [0, 0, 1], zoom: 1, focalOffset: [0, 0, 0] });

  it("keeps the last ten of changes more than 500 ms apart", () => {
    const h = new ViewHistory();
    for (let i = 0; i < 11; i++) h.note(view(i), i * 1000);
    expect(h.count).toBe(10);
    const seen: number[] = [];
    for (let v = h.previous(view(99)); v; v = h.previous(view(99))) seen.push(v.position[0]);
    expect(seen).toEqual([10, 9, 8, 7, 6, 5, 4, 3, 2, 1]);
  });

  it("merges notes within 500 ms and skips the current view when going back", () => {
    const h = new ViewHistory();
    h.note(view(1), 0);
    h.note(view(2), 200);
    h.note(view(3), 1000);
    h.note(view(3), 2000);
    expect(h.count).toBe(2);
    expect(h.previous(view(3))?.position[0]).toBe(1);
  });
});

describe("touch gestures", () => {
  function recognizer() {
    const events: GestureEvent[] = [];
    const timers: Array<{ fn: () => void; at: number }> = [];
    const r = new TouchRecognizer((e) => events.push(e), {
      set: (fn, ms) => timers.push({ fn, at: ms }) - 1,
      clear: (h) => {
        timers[h as number] = { fn: () => {}, at: -1 };
      },
    });
    return { r, events, fire: () => timers.forEach((t) => t.fn()) };
  }

  it("tells a double tap from two taps by time", () => {
    const { r, events } = recognizer();
    r.down(1, 100, 100, 0);
    r.up(1, 100, 100, 50);
    r.down(1, 110, 105, 350);
    r.up(1, 110, 105, 400);
    r.down(1, 110, 105, 900);
    r.up(1, 110, 105, 950);
    expect(events.map((e) => e.type)).toEqual(["tap", "doubletap", "tap"]);
  });

  it("fires a long press from the timer without any movement", () => {
    const { r, events, fire } = recognizer();
    r.down(1, 5, 5, 0);
    fire();
    r.up(1, 5, 5, 900);
    expect(events).toEqual([{ type: "longpress", x: 5, y: 5 }]);
  });

  it("orbits past the slop, pinches with two fingers and settles on one", () => {
    const { r, events } = recognizer();
    r.down(1, 0, 0, 0);
    r.move(1, 5, 0, 10);
    r.move(1, 20, 0, 20);
    r.move(1, 25, 3, 30);
    r.down(2, 125, 3, 40);
    r.move(2, 225, 3, 50);
    r.up(2, 225, 3, 60);
    r.move(1, 40, 40, 70);
    r.up(1, 40, 40, 80);
    expect(events.map((e) => e.type)).toEqual(["orbitstart", "orbit", "end", "pinchstart", "pinch", "end"]);
    expect(events[1]).toEqual({ type: "orbit", dx: 5, dy: 3 });
    expect(events[4]).toMatchObject({ type: "pinch", scale: 2, x: 125, dx: 50 });
    expect(r.state).toBe("idle");
  });
});
