import { describe, expect, it } from "vitest";
import {
  addCalibrationPoint, addReferenceOperation, calibrate, dragPlacement, fieldPatch, geometry, imageFractions, imagePoint, importImage, planeFromCamera, pressTarget,
  referenceFrame, rotationKnob, toPlane, toWorld, type ImageCodec, type ReferenceRecord,
} from "./references";
import { seededRandom } from "../testing/fuzz";

const ref = (extra: Partial<ReferenceRecord> = {}): ReferenceRecord => ({ id: "r1", image: { path: "/a.png" }, plane: { base: "XZ", offset: 5 }, placement: { origin: [10, 20], width: 40 }, ...extra });

describe("frames and geometry", () => {
  it("maps plane points both ways, the report's frame first", () => {
    const f = referenceFrame(ref())!;
    expect(f.origin).toEqual([0, -5, 0]);
    expect(toWorld(f, [2, 3])).toEqual([2, -5, 3]);
    expect(toPlane(f, [2, -5, 3])).toEqual([2, 3]);
    const fromReport = referenceFrame(ref({ plane: {} }), { revision: 1, references: [{ id: "r1", frame: { origin: [1, 1, 1], uAxis: [0, 1, 0], vAxis: [0, 0, 1], normal: [1, 0, 0] } }] });
    expect(fromReport?.origin).toEqual([1, 1, 1]);
    expect(referenceFrame(ref({ plane: {} }))).toBeNull();
  });

  it("turns image fractions into plane points and back, rotated", () => {
    const g = geometry({ origin: [10, 20], width: 40, rotation: 90 }, 0.5);
    const p = imagePoint(g, 1, 0); // top right: a = 20, b = 10 turned by 90°
    expect(p[0]).toBeCloseTo(0, 9);
    expect(p[1]).toBeCloseTo(40, 9);
    const back = imageFractions(g, p);
    expect(back[0]).toBeCloseTo(1, 9);
    expect(back[1]).toBeCloseTo(0, 9);
    const knob = rotationKnob(geometry({ origin: [0, 0], width: 40 }, 0.5), 0.5);
    expect(knob).toEqual([0, 24]);
  });

  it.each([
    [{ position: [0, -100, 10], target: [0, 0, 0] }, "XZ"],
    [{ position: [5, 5, 80], target: [0, 0, 0] }, "XY"],
    [{ position: [50, 10, 50], target: [0, 0, 0] }, "XY"],
    [{ position: [90, 10, 20], target: [0, 0, 0] }, "YZ"],
    [null, "XZ"],
  ])("a camera at %o puts a new image on %s", (camera, plane) => expect(planeFromCamera(camera as never)).toBe(plane));

  it("sizes and centres a new image on the model", () => {
    expect(addReferenceOperation("photo", { path: "/p.png" }, "XZ", { min: [0, 0, 0], max: [50, 10, 30] })).toEqual({
      op: "add_reference",
      reference: { name: "photo", image: { path: "/p.png" }, plane: { base: "XZ" }, placement: { origin: [25, 15], width: 60 }, opacity: 0.6 },
    });
    expect((addReferenceOperation(null, { path: "/p.png" }, "XY", null).reference as Record<string, unknown>).placement).toEqual({ origin: [0, 0], width: 100 });
  });
});

describe("calibration", () => {
  it("scales about the first point to the real distance", () => {
    const r = calibrate({ origin: [10, 0], width: 40 }, [0, 0], [50, 0], 100);
    expect(r).toEqual({ ok: true, patch: { placement: { origin: [20, 0], width: 80 }, calibration: { p1: [0, 0], p2: [100, 0], distance: 100 } } });
    expect(calibrate({ width: 40 }, [0, 0], [0, 0], 5)).toEqual({ ok: false, error: "calibration needs two different points and a positive distance" });
    expect(calibrate({ width: 40 }, [0, 0], [3, 4], 5)).toEqual({ ok: true, patch: { placement: { width: 40 }, calibration: { p1: [0, 0], p2: [3, 4], distance: 5 } } });
    expect(addCalibrationPoint([[0, 0], [1, 1]], [2.00049, 2])).toEqual([[1, 1], [2, 2]]);
  });
});

describe("handles", () => {
  const g = geometry({ origin: [0, 0], width: 40 }, 0.5); // 40 × 20
  const px = (a: [number, number], b: [number, number]) => Math.hypot(a[0] - b[0], a[1] - b[1]) * 2; // 2 px per mm
  it.each([
    [[0, 10 + 14], "rotate"],
    [[20, 10], "scale"],
    [[19, -9], "scale"],
    [[5, 5], "move"],
    [[30, 0], null],
  ])("a press at %o grabs %s", (point, kind) => expect(pressTarget("move", g, point as never, px, 0.5, false)?.kind ?? null).toBe(kind));

  it("moves, scales and rotates with snapping and the (−180, 180] wrap", () => {
    const p = { origin: [0, 0] as [number, number], width: 40 };
    expect(dragPlacement({ kind: "move", press: [1, 1], origin: [0, 0] }, p, [4, -1], 0.5, false).origin).toEqual([3, -2]);
    expect(dragPlacement({ kind: "scale" }, p, [30, 15], 0.5, false).width).toBeCloseTo(60, 3);
    expect(dragPlacement({ kind: "rotate" }, p, [0, -10], 0.5, false).rotation).toBe(180);
    expect(dragPlacement({ kind: "rotate" }, p, [-3, 10], 0.5, true).rotation).toBe(15);
    expect(dragPlacement({ kind: "rotate" }, p, [10, 0.1], 0.5, false).rotation).toBeCloseTo(-89.427, 3);
  });

  it("sends changed fields only, and drops a zero angle or offset", () => {
    const r = ref({ placement: { origin: [10, 20], width: 40, rotation: 30 } });
    expect(fieldPatch(r, "angle", "0")).toEqual({ placement: { origin: [10, 20], width: 40 } });
    expect(fieldPatch(r, "offset", "0")).toEqual({ plane: { base: "XZ" } });
    expect(fieldPatch(r, "u", "10.0001")).toBeNull();
    expect(fieldPatch(r, "width", "0.0001")).toBeNull();
    expect(fieldPatch(r, "v", "abc")).toBeNull();
  });
});

describe("importing dropped images", () => {
  const codec = (decoded: { width: number; height: number } | null, bytesAt: (side: number) => number): ImageCodec & { encodes: number[][] } => {
    const encodes: number[][] = [];
    return {
      encodes,
      readDataUrl: async () => "data:image/png;base64,AAAA",
      decode: async () => decoded,
      encodeJpeg: async (_u, w, h, q) => {
        encodes.push([w, h, q]);
        return "x".repeat(Math.ceil((bytesAt(Math.max(w, h)) * 4) / 3));
      },
    };
  };
  it("keeps small PNGs and scales large ones down step by step until they fit", async () => {
    expect(await importImage({ size: 1000 } as never, codec(null, () => 0))).toEqual({ ok: true, dataUrl: "data:image/png;base64,AAAA" });
    const c = codec({ width: 4000, height: 3000 }, (side) => (side > 2048 ? 3e6 : 1.5e6));
    const result = await importImage({ size: 5e6 } as never, c);
    expect(result.ok).toBe(true);
    expect(c.encodes).toEqual([[2560, 1920, 0.85], [2048, 1536, 0.8]]);
  });
  it.each([
    [null, (): number => 0, "the file is not an image this app can read"],
    [{ width: 100, height: 50 }, (): number => 3e6, "the image is too large even after scaling down"],
  ] as Array<[{ width: number; height: number } | null, () => number, string]>)("refuses with its sentence (%#)", async (decoded, bytes, error) => {
    expect(await importImage({ size: 5e6 } as never, codec(decoded, bytes))).toEqual({ ok: false, error });
  });
  it("never scales up and never throws on odd decoder answers", async () => {
    const random = seededRandom(162);
    for (let i = 0; i < 200; i++) {
      const w = Math.floor(random() * 6000) - 10;
      const h = Math.floor(random() * 6000) - 10;
      const c = codec({ width: w, height: h }, () => random() * 4e6);
      const r = await importImage({ size: 3e6 } as never, c);
      for (const [ew, eh] of c.encodes) expect(ew! <= Math.max(w, 1) && eh! <= Math.max(h, 1)).toBe(true);
      if (!(w > 0 && h > 0)) expect(r).toEqual({ ok: false, error: "the file is not an image this app can read" });
    }
  });
});

import { PathImages, shownReferences } from "./references";

describe("references in the viewport", () => {
  it("lists every framed reference with defaults, the dragged placement for the edited one and images read once", async () => {
    const reads: string[] = [];
    let loads = 0;
    const images = new PathImages(async (p) => (reads.push(p), `data:${p}`), () => loads++);
    const parts = {
      p: { document: { references: [ref(), ref({ id: "r2", image: { dataUrl: "data:x" }, opacity: 0.4, visible: false, mode: "depth", name: "Side" }), ref({ id: "r3", plane: {} })] } },
    };
    const first = shownReferences(parts, { modelId: "p", referenceId: "r1", draft: { origin: [1, 1], width: 5 } }, (p) => images.get(p));
    expect(first.map((r) => [r.key, r.url, r.opacity, r.visible, r.mode, r.active, r.placement.width])).toEqual([
      ["p/r1", "", 1, true, "behind", true, 5],
      ["p/r2", "data:x", 0.4, false, "depth", false, 40],
    ]);
    await Promise.resolve();
    await Promise.resolve();
    expect(loads).toBe(1);
    expect(shownReferences(parts, null, (p) => images.get(p))[0]!.url).toBe("data:/a.png");
    expect(reads).toEqual(["/a.png"]);
  });
});
