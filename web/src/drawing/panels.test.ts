import { describe, expect, it } from "vitest";
import { bracketState } from "./fixture";
import {
  bomColumnsPatch, canCreate, decimalsPatch, dimensionLine, dimensionTitle, edgeLines, explodePatch, fcfTolerancePatch, initialNewDrawingForm,
  newDrawingRequest, noteHeightPatch, titleBlockOp, toggleView, toleranceKindPatch, toleranceMemberPatch, treeGroups, treeHeader, viewFlags,
  viewScalePatch, warningLines, sheetTabs, sheetOwnName,
} from "./panels";

describe("drawing tree", () => {
  it("lists sheets with their view counts and views prefixed by their sheet when there are several", () => {
    const state = bracketState();
    expect(treeHeader(state)).toBe("A3 landscape · 1:1 · first angle");
    const groups = treeGroups(state, { kind: "view", id: "v2" }, "s2");
    expect(groups.map((g) => g.title)).toEqual(["Sheets", "Views", "Dimensions", "Annotations"]);
    expect(groups[0]!.rows.map((r) => [r.label, r.meta, r.selected, r.removeTitle])).toEqual([
      ["Sheet 1", "2 views", false, "Could not delete the sheet"],
      ["Details", "1 view", true, "Could not delete the sheet"],
    ]);
    expect(groups[1]!.rows.map((r) => [r.label, r.meta, r.selected])).toEqual([
      ["Front", "Sheet 1 · 1:1", false], ["Top", "Sheet 1 · 1:2", true], ["Isometric", "Details · 1:1", false],
    ]);
    expect(groups[2]!.rows.map((r) => [r.label, r.meta, r.select, r.remove])).toEqual([
      ["40", "Front", { kind: "dimension", id: "d1", view: "v1" }, { op: "remove_dimension", id: "d1" }],
    ]);
    expect(groups[3]!.rows.map((r) => r.label)).toEqual(["BREAK ALL EDGES", "Datum A"]);
  });

  it("has no sheets group with one sheet, shows the scale alone and marks dimensions with errors", () => {
    const state = bracketState((r) => {
      r.sheets = [r.sheets[0]];
      r.sheets[0].dimensions = [{ id: "d1", text: "", error: "edge gone" }];
      r.document.sheet.scale = 0.5;
      r.document.sheet.projection = "third-angle";
    });
    const groups = treeGroups(state, null, "s1");
    expect(groups.map((g) => g.title)).toEqual(["Views", "Dimensions", "Annotations"]);
    expect(groups[0]!.rows.map((r) => r.meta)).toEqual(["1:2", "1:2", "1:2"]);
    expect(groups[1]!.rows[0]).toMatchObject({ label: "40", warning: true });
    expect(treeHeader(state)).toBe("A3 landscape · 1:2 · third angle");
  });
});

describe("inspector fields", () => {
  it.each([
    ["view scale", viewScalePatch, [["", { scale: null }], ["1:2", { scale: 0.5 }], ["abc", null]]],
    ["explode", explodePatch, [["12", { explode: null }], ["abc", { explode: null }], ["", { explode: null }], ["2.5", { explode: 2.5 }], ["10", { explode: 10 }], ["0", { explode: null }]]],
    ["decimals", decimalsPatch, [["2.5", { decimals: null }], ["7", { decimals: null }], ["-1", { decimals: null }], ["0", { decimals: 0 }], ["6", { decimals: 6 }]]],
    ["note height", noteHeightPatch, [["50", { height: null }], ["0", { height: null }], ["3.5", { height: 3.5 }]]],
    ["frame tolerance", fcfTolerancePatch, [["0.02", { tolerance: 0.02 }], ["-1", null], ["x", null]]],
  ] as const)("%s", (_, patch, cases) => {
    for (const [text, expected] of cases) expect((patch as (t: string) => unknown)(text), text).toEqual(expected);
  });

  it("sends null for cleared nullable title-block fields and an empty text for the others", () => {
    expect(titleBlockOp("company", "")).toEqual({ op: "update_title_block", patch: { company: null } });
    expect(titleBlockOp("title", "")).toEqual({ op: "update_title_block", patch: { title: "" } });
    expect(titleBlockOp("author", " R. Kim ")).toEqual({ op: "update_title_block", patch: { author: " R. Kim " } });
  });

  it("ticks and unticks BOM columns from the default columns, adding steel's density with mass", () => {
    const bom = { id: "t", type: "bom_table" };
    expect(bomColumnsPatch(bom, "mass", true)).toEqual({ columns: ["item", "name", "quantity", "mass"], density: 7.85 });
    expect(bomColumnsPatch({ ...bom, density: 2.7 }, "mass", true)).toEqual({ columns: ["item", "name", "quantity", "mass"] });
    expect(bomColumnsPatch({ ...bom, columns: [] }, "file", false)).toEqual({ columns: ["item", "name", "quantity"] });
    expect(bomColumnsPatch({ ...bom, columns: ["item", "file"] }, "file", false)).toEqual({ columns: ["item"] });
  });

  it("sets a tolerance kind's initial record and changes one member only for readable text", () => {
    expect(toleranceKindPatch("limits")).toEqual({ tolerance: { type: "limits", upper: 0.1, lower: -0.1 } });
    expect(toleranceKindPatch("")).toEqual({ tolerance: null });
    const limits = { type: "limits", upper: 0.1, lower: -0.1 };
    expect(toleranceMemberPatch(limits, "upper", "abc")).toBeNull();
    expect(toleranceMemberPatch(limits, "upper", "0.2")).toEqual({ tolerance: { type: "limits", upper: 0.2, lower: -0.1 } });
    expect(toleranceMemberPatch({ type: "fit", fit: "H7" }, "fit", " g6 ")).toEqual({ tolerance: { type: "fit", fit: "g6" } });
    expect(toleranceMemberPatch({ type: "fit", fit: "H7" }, "fit", "  ")).toBeNull();
  });

  it("defaults the view check boxes by orientation", () => {
    expect(viewFlags({ id: "v", orientation: "iso" })).toEqual({ showHidden: false, showTangent: true, showCenterlines: false });
    expect(viewFlags({ id: "v" })).toEqual({ showHidden: true, showTangent: false, showCenterlines: true });
    expect(viewFlags({ id: "v", orientation: "iso", showHidden: true })).toMatchObject({ showHidden: true });
  });

  it("describes dimensions and edges", () => {
    const state = bracketState();
    expect(dimensionLine({ id: "d1", kind: "horizontal" }, state)).toBe("horizontal · 40 mm");
    expect(dimensionLine({ id: "dx", kind: "angle", value: 30.12345 }, state)).toBe("angle · 30.123°");
    expect(dimensionLine({ id: "dx", kind: "radius" }, state)).toBe("radius · not measured");
    expect(dimensionTitle({ id: "d1" }, state)).toBe("Dimension · 40");
    expect(dimensionTitle({ id: "dx" }, state)).toBe("Dimension · dx");
    const edges = state.views[0]!.edges;
    expect(edgeLines(edges.find((e) => e.id === "b0:e5"))).toEqual(["circle · R5 · hole Ø10 THRU", "visible"]);
    expect(edgeLines(edges.find((e) => e.id === "b0:e6"))).toEqual(["arc · R3", "hidden"]);
    expect(edgeLines(undefined)).toEqual(["not referenceable"]);
  });
});

describe("new drawing dialog", () => {
  it("sends the pressed views in orientation order and the sheet members given", () => {
    let form = initialNewDrawingForm();
    form = toggleView(toggleView(toggleView(toggleView(form, "front"), "top"), "right"), "iso");
    expect(canCreate(form)).toBe(false);
    form = toggleView(toggleView(form, "iso"), "front");
    expect(newDrawingRequest(form, "m2", "part")).toEqual({
      source: "m2", sheet: { orientation: "landscape", projection: "first-angle" }, views: ["front", "iso"], autoDimension: true,
    });
    const assembly = newDrawingRequest({ ...form, size: "A2", scale: "1:5", orientation: "portrait", bomTable: false }, "m3", "assembly");
    expect(assembly).toEqual({
      source: "m3", sheet: { orientation: "portrait", projection: "first-angle", size: "A2", scale: 0.2 }, views: ["front", "iso"],
      autoDimension: true, bomTable: false, balloons: true,
    });
    expect(canCreate({ ...form, scale: "1:0" })).toBe(false);
    expect(canCreate({ ...form, scale: "   " })).toBe(true);
  });
});

describe("workspace", () => {
  it("shows at most three warnings and counts the rest", () => {
    expect(warningLines(["a", "b", "c"])).toEqual(["a", "b", "c"]);
    expect(warningLines(["a", "b", "c", "d", "e"])).toEqual(["a", "b", "c", "… 2 more"]);
  });

  it("puts the move and delete controls on the shown tab only, disabling moves at the ends", () => {
    const three = bracketState((r) => r.sheets.push({ ...r.sheets[1], id: "s3", name: undefined, index: 2 }));
    expect(sheetTabs(three, "s1").map((t) => [t.label, t.selected, t.controls])).toEqual([
      ["Sheet 1", true, { left: false, right: true }], ["Details", false, null], ["Sheet 3", false, null],
    ]);
    expect(sheetTabs(three, "s3")[2]!.controls).toEqual({ left: true, right: false });
    expect(sheetTabs(three, "gone")[0]!.selected).toBe(true);
    const one = bracketState((r) => (r.sheets = [r.sheets[0]]));
    expect(sheetTabs(one, "s1")[0]!.controls).toBeNull();
    expect([sheetOwnName(three, "s2"), sheetOwnName(three, "s1")]).toEqual(["Details", ""]);
  });
});
