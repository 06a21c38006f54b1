import { describe, expect, it } from "vitest";
import { annotationLabel, dimensionLabel, readScale, scaleLabel, sheetAfterDelete, sheetOfView, shownSheet, viewTitle } from "./labels";
import { bracketState } from "./fixture";

describe("scale labels and scale texts", () => {
  it.each([
    [0.5, "1:2"], [2, "2:1"], [1, "1:1"], [undefined, "1:1"], [0, "1:1"], [-2, "1:1"], [0.3, "1:3.333"], [2.5, "2.5:1"], [1 / 3, "1:3"],
  ])("scale %s is labelled %s", (s, label) => expect(scaleLabel(s)).toBe(label));

  it.each([
    ["1:2", 0.5], ["2 : 1", 2], [" 0.5 ", 0.5], ["1e2", 100], ["1.5:3", 0.5], ["1000", 1000],
    ["", null], ["0", null], ["1:0", null], ["abc", null], ["2000", null], ["-1", null], ["0x10", null], ["1:2:3", null], ["2abc", null],
  ])("scale text %j reads as %s", (text, value) => expect(readScale(text)).toBe(value));
});

describe("display labels", () => {
  it.each([
    [{ type: "detail", name: "B" }, "Detail B"], [{ type: "detail" }, "Detail"], [{ type: "section", name: "A-A" }, "Section A-A"],
    [{ type: "standard", orientation: "iso" }, "Isometric"], [{ type: "standard" }, "Front"], [{}, "Front"],
  ])("view %j is titled %s", (view, title) => expect(viewTitle(view)).toBe(title));

  it("labels dimensions by laid-out text, then value, then ?", () => {
    expect(dimensionLabel({ id: "d" }, { id: "d", text: "Ø10 THRU" })).toBe("Ø10 THRU");
    expect(dimensionLabel({ id: "d" }, { id: "d", text: "", value: 12.3456 })).toBe("12.35");
    expect(dimensionLabel({ id: "d", value: 7 }, undefined)).toBe("7");
    expect(dimensionLabel({ id: "d" }, undefined)).toBe("?");
  });

  it.each([
    [{ type: "note", text: "FIRST\nSECOND" }, "FIRST"], [{ type: "note", text: "" }, "Note"], [{ type: "datum", text: "B" }, "Datum B"],
    [{ type: "datum" }, "Datum"], [{ type: "feature_control_frame", characteristic: "position", diameter: true, tolerance: 0.05 }, "Position Ø0.05"],
    [{ type: "feature_control_frame", characteristic: "wobble", tolerance: 0.1 }, "Geometric tolerance 0.1"],
    [{ type: "surface_finish", text: "Ra 1.6" }, "Surface Ra 1.6"], [{ type: "balloon", text: "3" }, "Balloon 3"], [{ type: "balloon" }, "Balloon"],
    [{ type: "bom_table" }, "BOM table"], [{ type: "center_mark" }, "center mark"], [{ type: "hole_callout" }, "hole callout"],
  ])("annotation %j is labelled %s", (a, label) => expect(annotationLabel({ id: "a", ...a })).toBe(label));
});

describe("sheets", () => {
  it("puts a view without a sheet on the first listed sheet, or s1", () => {
    expect(sheetOfView({ sheets: [{ id: "x" }, { id: "y" }] }, {})).toBe("x");
    expect(sheetOfView({}, {})).toBe("s1");
    expect(sheetOfView({ sheets: [] }, {})).toBe("s1");
    expect(sheetOfView({ sheets: [{ id: "x" }] }, { sheet: "y" })).toBe("y");
  });

  it("shows the recorded sheet while it exists, else the first", () => {
    const state = bracketState();
    expect(shownSheet(state, "s2")?.id).toBe("s2");
    expect(shownSheet(state, "gone")?.id).toBe("s1");
    expect(shownSheet(state, undefined)?.id).toBe("s1");
  });

  it("shows the neighbour of a deleted sheet", () => {
    const sheets = ["a", "b", "c"].map((id, index) => ({ id, index, width: 1, height: 1, items: [], views: [], dimensions: [] }));
    expect(sheetAfterDelete(sheets, "a")).toBe("b");
    expect(sheetAfterDelete(sheets, "c")).toBe("b");
    expect(sheetAfterDelete(sheets, "b")).toBe("a");
  });
});
