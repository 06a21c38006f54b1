import { describe, expect, it } from "vitest";
import { magnifierStep, mouseBinding, pinchFactor } from "./bindings";

const none = { ctrl: false, shift: false, alt: false };
describe("mouse bindings", () => {
  it.each([
    ["classic", "middle", none, "rotate"],
    ["classic", "middle", { ...none, ctrl: true }, "pan"],
    ["classic", "middle", { ...none, shift: true }, "zoom"],
    ["classic", "right", none, "none"],
    ["classic", "left", { ...none, alt: true }, "rotate"],
    ["classic", "left", { ...none, alt: true, shift: true }, "pan"],
    ["classic", "left", none, "none"],
    ["marking-menu", "middle", none, "pan"],
    ["marking-menu", "middle", { ...none, shift: true }, "rotate"],
    ["marking-menu", "middle", { ...none, shift: true, ctrl: true }, "zoom"],
    ["right-drag-orbit", "right", none, "rotate"],
    ["right-drag-orbit", "right", { ...none, ctrl: true }, "pan"],
    ["right-drag-orbit", "middle", none, "pan"],
    ["shift-orbit", "middle", { ...none, shift: true }, "rotate"],
    ["right-drag-shift-pan", "right", { ...none, shift: true }, "pan"],
    ["right-drag-shift-pan", "right", none, "rotate"],
  ] as const)("%s %s %j → %s", (preset, button, mods, gesture) => {
    expect(mouseBinding(preset, button, mods)).toBe(gesture);
  });

  it("bounds pinch and magnifier steps", () => {
    expect(pinchFactor(-3, 0)).toBeCloseTo(Math.exp(0.03), 12);
    expect(pinchFactor(5, 2)).toBeCloseTo(Math.exp(-0.3), 12);
    expect(magnifierStep(3, true)).toBe(3.75);
    expect(magnifierStep(11, true)).toBe(12);
    expect(magnifierStep(1.6, false)).toBe(1.5);
  });
});
