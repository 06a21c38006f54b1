import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  deleteEntry, dragPosition, dropOperation, externalNotice, featureMenu, footerText, massText, materialText, moveStep, newParameterName, parameterNameError,
  parameterValueText, renameOperation, rollbackKey, rollbackOperation, rollbackPosition, rowTooltip, sketchShown, SliderDrag, statusTag, drivenValueLine, usedBy,
} from "./history";
import type { PartDocument, PartReport } from "./part_state";

const features = [
  { id: "a", type: "sketch" },
  { id: "b", type: "extrude", sketch: "a", distance: "w * 2" },
  { id: "c", type: "fillet" },
  { id: "d", type: "chamfer" },
];
const doc = (rollback?: string | null): PartDocument => ({ features, rollback, parameters: [{ name: "w", value: 5 }, { name: "h", value: "w + 1" }, { name: "free", value: 1 }] });

describe("rollback bar", () => {
  it.each([
    [undefined, 4],
    ["@start", 0],
    ["b", 2],
    ["zz", 4],
  ])("rollback %s stands at %d", (r, p) => expect(rollbackPosition(doc(r))).toBe(p));

  it.each([
    [undefined, 0, { op: "set_rollback", to: "@start" }],
    ["b", 4, { op: "set_rollback" }],
    [undefined, 3, { op: "set_rollback", to: "c" }],
    [undefined, 9, null],
    ["b", 2, null],
  ])("from %s to %d sends %o", (r, p, op) => expect(rollbackOperation(doc(r), p)).toEqual(op));

  it("follows keys and the pointer", () => {
    expect([rollbackKey("ArrowUp", 0, 4), rollbackKey("ArrowDown", 4, 4), rollbackKey("Home", 3, 4), rollbackKey("End", 1, 4), rollbackKey("x", 1, 4)]).toEqual([0, 4, 0, 4, null]);
    expect(dragPosition([12, 36, 60, 84], 40)).toBe(2);
    expect(dragPosition([12, 36, 60, 84], 0)).toBe(0);
  });
});

describe("moving features", () => {
  it.each([
    ["b", -1, { op: "move_feature", id: "b" }],
    ["c", -1, { op: "move_feature", id: "c", after: "a" }],
    ["b", 1, { op: "move_feature", id: "b", after: "c" }],
    ["a", -1, null],
    ["d", 1, null],
  ] as const)("%s by %d", (id, step, op) => expect(moveStep(features, id, step)).toEqual(op));

  it.each([
    ["b", "c", true, null], // the top half of the row right below: same predecessor
    ["b", "c", false, { op: "move_feature", id: "b", after: "c" }],
    ["d", "a", true, { op: "move_feature", id: "d" }],
    ["a", "c", true, { op: "move_feature", id: "a", after: "b" }],
    ["a", "a", false, null],
  ])("dropping %s on %s (top %s)", (dragged, target, top, op) => expect(dropOperation(features, dragged, target, top)).toEqual(op));
});

describe("rows", () => {
  it.each([
    [{ id: "b", status: "error", message: "bad" }, { text: "error", label: "Error: bad" }, "Extrude 1 · Extrude — Error: bad"],
    [{ id: "b", status: "skipped", message: "rolled back" }, { text: "rolled back" }, "Extrude 1 · Extrude — Rolled back (below the rollback bar; drag the bar down to rebuild it)"],
    [{ id: "b", status: "skipped" }, { text: "skipped" }, "Extrude 1 · Extrude — Skipped (an earlier feature failed)"],
    [{ id: "b", status: "suppressed" }, { text: "suppressed" }, "Extrude 1 · Extrude — Suppressed"],
    [{ id: "b", status: "ok", message: "2 faces", ms: 3.25 }, null, "Extrude 1 · Extrude — 2 faces (3.3 ms)"],
    [
      { id: "b", status: "ok", message: "20 instances added; 8 of 20 instances cut nothing: they lie off the body", ms: 1 },
      { text: "warning", label: "Warning: 8 of 20 instances cut nothing: they lie off the body" },
      "Extrude 1 · Extrude — 20 instances added; 8 of 20 instances cut nothing: they lie off the body (1.0 ms)",
    ],
    [undefined, null, "Extrude 1 · Extrude"],
    [
      { id: "b", status: "ok", message: "filleted 3 edge(s): [4, 6, 9] (selection [4, 6] extended along its tangent chain)" },
      null,
      "Extrude 1 · Extrude — filleted 3 edge(s): Edge 4, Edge 6, Edge 9 (selection Edge 4, Edge 6 extended along its tangent chain)",
    ],
    [
      { id: "b", status: "error", message: "face(s) [12] are not planar; the edge selector matched only tangent-continuous edges [3, 5] (e.g. cylinder seams)" },
      { text: "error", label: "Error: face(s) Face 12 are not planar; the edge selector matched only tangent-continuous edges Edge 3, Edge 5 (e.g. cylinder seams)" },
      "Extrude 1 · Extrude — Error: face(s) Face 12 are not planar; the edge selector matched only tangent-continuous edges Edge 3, Edge 5 (e.g. cylinder seams)",
    ],
    [{ id: "b", status: "error", message: "unknown sketch id 'a'" }, { text: "error", label: "Error: unknown sketch Sketch 1" }, "Extrude 1 · Extrude — Error: unknown sketch Sketch 1"],
    [{ id: "b", status: "error", message: "unknown sketch id 'gone'" }, { text: "error", label: "Error: the sketch it uses no longer exists" }, "Extrude 1 · Extrude — Error: the sketch it uses no longer exists"],
    [
      { id: "b", status: "ok", message: "2 instances added; 'c' is suppressed and was skipped; main piece 6 faces, volume 8.00 mm3" },
      null,
      "Extrude 1 · Extrude — 2 instances added; Fillet 1 is suppressed and was skipped; main piece 6 faces, volume 8.00 mm³",
    ],
  ])("%o", (record, tag, tooltip) => {
    expect(statusTag(features[1]!, record, features)).toEqual(tag);
    expect(rowTooltip(features, features[1]!, record)).toBe(tooltip);
  });

  it("shows a consumed sketch only once asked, and again when its consumer is suppressed", () => {
    expect(sketchShown(features, features[0]!, {}, "p")).toBe(false);
    expect(sketchShown(features, features[0]!, { "p:a": true }, "p")).toBe(true);
    const suppressed = [features[0]!, { ...features[1]!, suppressed: true }];
    expect(sketchShown(suppressed, features[0]!, {}, "p")).toBe(true);
    expect(sketchShown(features, { id: "a", type: "sketch", suppressed: true }, {}, "p")).toBeNull();
  });

  it("builds the context menu with the entries that apply", () => {
    const labels = (m: ReturnType<typeof featureMenu>) => m.map((e) => (e === "-" ? "-" : `${e.label}${e.disabled ? " (off)" : ""}`));
    expect(labels(featureMenu(doc("b"), features[0]!, true, false))).toEqual([
      "Edit Sketch…", "Rename", "Suppress", "Show sketch", "-", "Move up (off)", "Move down", "-",
      "Roll back to here", "Roll back above this", "Roll to end", "-", "Export sketch as DXF…", "-", "Delete…",
    ]);
    expect(labels(featureMenu(doc(), features[3]!, true, null))).toEqual([
      "Edit Chamfer…", "Rename", "Suppress", "-", "Move up", "Move down (off)", "-", "Roll back to here (off)", "Roll back above this", "-", "Delete…",
    ]);
  });

  it("renames to null when emptied and sends nothing for the same name", () => {
    expect(renameOperation({ id: "b", name: "Boss" }, "  ")).toEqual({ op: "update_feature", id: "b", patch: { name: null } });
    expect(renameOperation({ id: "b", name: "Boss" }, " Boss ")).toBeNull();
    expect(renameOperation({ id: "b" }, "")).toBeNull();
  });
});

describe("part summary lines", () => {
  const body = (name: string | null, mass: number | null) => ({ bodyId: "x", name: "x", meshPath: "", material: name ? { name, density: 1 } : null, mass, volume: mass === null ? null : 1 });
  it.each([
    [[body("PLA", 12.345)], "PLA", "12.3 g"],
    [[body("PLA", 4), body("ABS", 5)], "Mixed materials", "9.00 g"],
    [[body("PLA", 700), body("PLA", 812)], "PLA", "1.512 kg"],
    [[body(null, null)], "Aluminium 6061-T6", null],
  ])("bodies %#", (bodies, material, mass) => {
    const report = { revision: 1, bodies } as PartReport;
    expect(materialText({ material: "aluminium_6061" }, report)).toBe(material);
    expect(massText(report)).toBe(mass);
  });

  it("shows the error count instead of the rebuild time", () => {
    const ok = { revision: 1, features: [{ id: "a", status: "ok", ms: 400 }, { id: "b", status: "ok", ms: 700 }] } as PartReport;
    expect(footerText(doc(), ok)).toEqual({ count: "4 features", errors: null, time: "rebuilt in 1.10 s" });
    const restored = { revision: 2, regenMs: 212.4, features: [{ id: "a", status: "ok", ms: 0 }, { id: "b", status: "ok", ms: 0.01 }] } as PartReport;
    expect(footerText(doc(), restored).time).toBe("rebuilt in 212.4 ms");
    const bad = { revision: 1, features: [{ id: "a", status: "error" }, { id: "b", status: "error" }] } as PartReport;
    expect(footerText(doc(), bad)).toEqual({ count: "4 features", errors: "2 errors", time: null });
  });

  it("notices an outside edit for 15 s", () => {
    expect(externalNotice({ author: "Claude", summary: "w = 3", at: 1000 }, 15999)).toEqual({ author: "Claude", text: "· w = 3" });
    expect(externalNotice({ author: "Claude", summary: "", at: 1000 }, 2000)).toEqual({ author: "Claude", text: "updated the part" });
    expect(externalNotice({ author: "Claude", at: 1000 }, 16000)).toBeNull();
  });
});

describe("parameters", () => {
  it.each([
    ["", "Name required"],
    ["2x", "Letters, digits and _ only"],
    ["a-b", "Letters, digits and _ only"],
    ["sqrt", "Reserved name"],
    ["h", "Already exists"],
    ["w", null],
    ["_ok2", null],
  ])("name %s", (name, error) => expect(parameterNameError(name, doc().parameters!, "w")).toBe(error));

  it("counts users, disables deleting a used parameter, and names new ones", () => {
    expect(usedBy(doc(), "w")).toBe(2);
    expect(deleteEntry(usedBy(doc(), "h"))).toEqual({ label: "Delete", disabled: false });
    expect(deleteEntry(1)).toEqual({ label: "Delete (used by 1)", disabled: true });
    expect(newParameterName([{ name: "p2", value: 1 }, { name: "p3", value: 1 }])).toBe("p4");
    expect(parameterValueText(25.4, "mm", "in", "en")).toBe("1 in");
    expect(parameterValueText(12.34567, "deg", "mm", "en")).toBe("12.346°");
    expect(parameterValueText(undefined, "", "mm", "en")).toBe("—");
    expect(drivenValueLine(50.8, undefined, "in")).toBe("= 2 in · driven by an expression");
    expect(drivenValueLine(1 / 3, "deg", "in")).toBe("= 0.3333 ° · driven by an expression");
  });
});

describe("slider drag", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());
  const make = (stored: number) => {
    const log: string[] = [];
    const frames: Array<() => void> = [];
    const drag = new SliderDrag(() => stored, {
      preview: (v) => log.push(`preview ${v}`),
      apply: (v) => log.push(`apply ${v}`),
      endPreview: () => log.push("end"),
      requestFrame: (fn) => frames.push(fn),
      cancelFrame: () => undefined,
    });
    return { drag, log, frames };
  };
  it("previews once per frame and applies 450 ms after release", () => {
    const { drag, log, frames } = make(5);
    drag.pointerDown();
    drag.change(6);
    drag.change(7);
    frames.shift()!();
    vi.advanceTimersByTime(1000); // still pressed
    drag.change(8);
    drag.pointerUp();
    vi.advanceTimersByTime(449);
    expect(log).toEqual(["preview 7"]);
    vi.advanceTimersByTime(1);
    expect(log).toEqual(["preview 7", "apply 8"]);
  });
  it("ends the preview without applying when released on the stored value", () => {
    const { drag, log } = make(5);
    drag.change(6);
    drag.change(5);
    drag.finish();
    expect(log).toEqual(["end"]);
  });
});
