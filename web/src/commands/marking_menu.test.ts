import { describe, expect, it } from "vitest";
import { dragSector, gestureSlots, gesturesEnabled, slotOffset } from "./marking_menu";

describe("gesture and marking menus", () => {
  it.each([
    ["marking-menu", 0, "Repeat", 8, false],
    ["classic", 8, "Top", 8, true],
    ["classic", 4, "Top", 4, true],
    ["classic", 0, "Repeat", 8, false],
    ["shift-orbit", 4, "Repeat", 8, false],
  ] as const)("%s with %i gestures starts with %s in %i slots", (preset, n, first, count, gestureMode) => {
    const m = gestureSlots(preset, n);
    expect([m.slots[0]!.label, m.slots.length, m.gestureMode]).toEqual([first, count, gestureMode]);
  });

  it("opens menus only where the preset asks for them", () => {
    expect([gesturesEnabled("marking-menu", 0), gesturesEnabled("classic", 4), gesturesEnabled("classic", 0), gesturesEnabled("right-drag-orbit", 8)]).toEqual([true, true, false, false]);
  });

  it.each([
    [0, -40, 8, 0],
    [40, 0, 8, 2],
    [0, 40, 8, 4],
    [-40, 0, 8, 6],
    [30, -30, 8, 1],
    [-30, -30, 8, 7],
    [10, -10, 8, null],
    [40, 0, 4, 1],
    [-40, 1, 4, 3],
  ])("a drag of (%i, %i) in %i slots points at %s", (dx, dy, n, sector) => {
    expect(dragSector(dx, dy, n)).toBe(sector);
  });

  it("puts slot pills on the ring in their direction", () => {
    expect(slotOffset(0, 8)).toEqual({ x: 0, y: -86 });
    expect(slotOffset(2, 8)).toEqual({ x: 86, y: 0 });
    expect(slotOffset(1, 4)).toEqual({ x: 86, y: 0 });
  });
});
