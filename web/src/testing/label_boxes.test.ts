import { describe, expect, it } from "vitest";
import { clipBox, overlappingLabels, solid, type Box, type LabelBox } from "./label_boxes";

const label = (text: string, box: Box, node: number, layer: LabelBox["layer"] = "page"): LabelBox => ({ text, box, node, layer });

describe("label boxes", () => {
  it.each<[string, LabelBox[], Array<[string, string]>]>([
    ["side by side", [label("Centerline", [0, 0, 50, 12], 0), label("Corner", [52, 0, 90, 12], 1)], []],
    ["one over the other", [label("Centerline", [0, 0, 62, 12], 0), label("Corner", [44, 0, 90, 12], 1)], [["Centerline", "Corner"]]],
    ["touching within a pixel", [label("Model", [0, 100, 40, 112], 0), label("Ready", [0, 111.5, 40, 124], 1)], []],
    ["two lines of one text", [label("Edit as", [0, 0, 40, 12], 0), label("Edit as", [0, 11, 40, 24], 0)], []],
    ["a menu over the page", [label("Fillet", [0, 0, 40, 12], 0), label("Export STEP", [0, 0, 80, 12], 1, "float")], []],
  ])("%s", (_what, boxes, pairs) => {
    expect(overlappingLabels(boxes)).toEqual(pairs);
  });

  it.each([
    ["rgb(255, 255, 255)", true],
    ["rgba(0, 0, 0, 0)", false],
    ["rgba(255, 255, 255, 0.95)", true],
    ["rgba(255, 255, 255, 0.5)", false],
    ["transparent", false],
  ])("takes the background %s for solid: %s", (colour, hides) => {
    expect(solid(colour)).toBe(hides);
  });

  it("cuts a box to its clipping container, dropping what is scrolled away", () => {
    expect(clipBox([0, 90, 40, 110], [0, 0, 100, 100])).toEqual([0, 90, 40, 100]);
    expect(clipBox([0, 120, 40, 130], [0, 0, 100, 100])).toBeNull();
  });
});
