import { describe, expect, it } from "vitest";
import { pick, seededRandom } from "../testing/fuzz";
import { normalizeZebra } from "./overlay_math";
import { captureSize, captureViews, renderSettings } from "./render_settings";

const kSentences = [/^capture: unknown view ".*" \(expected front, back, left, right, top, bottom, iso\)$/s, /^capture: a custom view needs a non-zero finite direction `from: \[x, y, z\]`$/, /^(width|height) must be between 16 and 4096 pixels$/];

function value(random: () => number, depth: number): unknown {
  const leaves = ["iso", "front", "nope", "", 0, 10, 4096, 4097, -5, 1e9, Number.NaN, Infinity, null, true, [1, 0, 0], [0, 0, 0], [1, Number.NaN, 2]];
  if (depth <= 0 || random() < 0.4) return pick(random, leaves);
  if (random() < 0.4) return Array.from({ length: Math.floor(random() * 4) }, () => value(random, depth - 1));
  const out: Record<string, unknown> = {};
  for (const k of ["from", "name", "width", "height", "count", "direction", "invert", "environment", "exposure"]) if (random() < 0.4) out[k] = value(random, depth - 1);
  return out;
}

describe("capture and display arguments under random input", () => {
  it("are accepted within bounds or refused with their sentence", () => {
    const random = seededRandom(164);
    for (let i = 0; i < 4000; i++) {
      const v = value(random, 3);
      try {
        const views = captureViews(Array.isArray(v) ? v : [v]);
        for (const view of views) expect(view.direction.every(Number.isFinite)).toBe(true);
      } catch (error) {
        expect(kSentences.some((s) => s.test((error as Error).message))).toBe(true);
      }
      try {
        const size = captureSize(v);
        expect(size.width >= 16 && size.width <= 4096 && size.height >= 16 && size.height <= 4096).toBe(true);
      } catch (error) {
        expect(kSentences.some((s) => s.test((error as Error).message))).toBe(true);
      }
      const z = normalizeZebra(v);
      expect(z.count >= 4 && z.count <= 96 && z.width >= 0.1 && z.width <= 0.9).toBe(true);
      expect(Number.isFinite(renderSettings(v).exposure)).toBe(true);
    }
  });
});
