import { describe, expect, it } from "vitest";
import type { EntityRef } from "../store/ui_store";
import { contextMenu, cubeCell, cubeCellLabel, elapsedText, filterAfterKey, folderOf, progressLines, recentShown, type MenuContext } from "./controls";

describe("view cube", () => {
  it.each([
    ["front", 2, 0, { direction: [1, -1, 1] }],
    ["front", 1, 1, { view: "front" }],
    ["top", 0, 2, { direction: [-1, -1, 1] }],
    ["back", 1, 2, { direction: [0, 1, -1] }],
  ] as const)("%s cell (%s, %s)", (face, c, r, out) => {
    expect(cubeCell(face, c, r)).toEqual(out);
  });

  it("labels centre cells by the face and others with their row and column", () => {
    expect(cubeCellLabel("front", 1, 1)).toBe("Front view");
    expect(cubeCellLabel("left", 2, 0)).toBe("Left view (02)");
  });
});

describe("selection-filter bar", () => {
  it.each([
    ["any", "ArrowRight", "face"],
    ["body", "ArrowDown", "any"],
    ["any", "ArrowLeft", "body"],
    ["edge", "ArrowUp", "face"],
    ["edge", "Enter", null],
  ] as const)("%s + %s → %s", (from, key, to) => {
    expect(filterAfterKey(from, key)).toBe(to);
  });
});

describe("context menu", () => {
  const base: MenuContext = {
    ref: null,
    filter: "any",
    selection: [],
    bodyName: () => "Body 1",
    canSketchOn: () => true,
    planarFace: () => true,
    bodyHidden: () => false,
    anyHidden: false,
    candidates: 1,
    displayModes: [
      { id: "shaded-edges", label: "Shaded with edges", checked: true, disabled: false },
      { id: "wireframe", label: "Wireframe", checked: false, disabled: false },
    ],
  };
  const labels = (c: MenuContext) => contextMenu(c).map((e) => (e.type === "separator" ? "—" : e.label));

  it("over empty space with nothing selected or hidden ends with the display modes", () => {
    expect(labels(base)).toEqual(["View", "Zoom to fit", "Previous view", "Normal to (nearest view)", "Front", "Right", "Top", "Isometric", "—", "Display", "Shaded with edges", "Wireframe"]);
    expect(labels({ ...base, selection: [{ bodyId: "m/b", kind: "body" }], anyHidden: true }).slice(-2)).toEqual(["Clear selection", "Show all bodies"]);
  });

  it("over a planar face offers sketching, select other, selection and body entries", () => {
    const face: EntityRef = { bodyId: "m/b", kind: "face", id: 6 };
    expect(labels({ ...base, ref: face, candidates: 3, selection: [{ bodyId: "m/b", kind: "edge", id: 1 }] })).toEqual([
      "Face 6 · Body 1",
      "Sketch on face",
      "—",
      "Select other… (3)",
      "Select",
      "Add to selection",
      "Select body",
      "—",
      "Normal to",
      "Zoom to body",
      "Hide body",
      "Isolate body",
      "—",
      "Zoom to fit all",
    ]);
    expect(labels({ ...base, ref: face, filter: "body", selection: [{ bodyId: "m/b", kind: "body" }], bodyHidden: () => true, anyHidden: true })).toEqual([
      "Body 1",
      "Remove from selection",
      "—",
      "Zoom to body",
      "Show body",
      "Isolate body",
      "Show all bodies",
      "—",
      "Zoom to fit all",
    ]);
  });
});

describe("start screen and progress texts", () => {
  it("lists the six newest recent files and their folders", () => {
    const files = Array.from({ length: 12 }, (_, i) => ({ path: `/w/p${i}.step`, name: `p${i}`, openedAt: (i * 7) % 12 }));
    expect(recentShown(files).map((f) => f.openedAt)).toEqual([11, 10, 9, 8, 7, 6]);
    expect([folderOf("/home/a/b.step"), folderOf("C:\\x\\y.stp"), folderOf("b.step")]).toEqual(["/home/a", "C:\\x", "b.step"]);
  });

  it.each([
    [4.6, null],
    [5, "5 s"],
    [59.4, "59 s"],
    [65.4, "1 min 05 s"],
  ])("elapsed %s → %s", (s, text) => {
    expect(elapsedText(s)).toBe(text);
  });

  it("titles progress by what is known", () => {
    expect(progressLines({})).toEqual({ title: "Waiting for a file…", name: "Choose a STEP file in the dialog", stage: null });
    expect(progressLines({ name: "a.step", stage: "Meshing", elapsedS: 12 })).toEqual({ title: "Opening model…", name: "a.step", stage: "Meshing · 12 s" });
  });
});

describe("view toolbar", () => {
  it("lists the commands it finds, in order, with the projection toggle labelled by the current projection", async () => {
    const { viewToolbar, toolbarTitle } = await import("./controls");
    const known = ["view.fit", "view.previous", "view.tool.roll", "view.front", "view.iso", "display.wireframe", "display.shaded-edges", "view.toggleProjection", "view.section"];
    const lookup = (id: string) => (known.includes(id) ? { id, title: id, run() {} } : undefined);
    const items = viewToolbar(lookup, { navToolActive: "roll", displayLabel: "Wireframe", perspective: true });
    expect(items.map((i) => (i.type === "button" ? i.command.title : `${i.label} [${i.items.map((c) => c.id).join(" ")}]${i.highlighted ? " *" : ""}`))).toEqual([
      "view.fit",
      "view.previous",
      "More navigation: zoom, roll, zoom to selection [view.tool.roll] *",
      "Standard views [view.front view.iso]",
      "Display style: Wireframe [display.shaded-edges display.wireframe]",
      "Perspective (click for orthographic)",
      "view.section",
    ]);
    expect([toolbarTitle({ id: "a", title: "Fit", hint: "All bodies", run() {} }), toolbarTitle({ id: "a", title: "Fit", run() {} })]).toEqual(["Fit — All bodies", "Fit"]);
  });
});
