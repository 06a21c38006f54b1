import { describe, expect, it } from "vitest";
import { customDensityOf, materialOptions, nearestTransition, recoveryLabel, settingsTabs, unitsHint, wheelHint } from "./settings";

describe("settings choices", () => {
  it("shows the keyboard tab only with a command list", () => {
    expect(settingsTabs(true, "keyboard")).toEqual({ tabs: ["general", "mouse", "keyboard"], open: "keyboard" });
    expect(settingsTabs(false, "keyboard")).toEqual({ tabs: ["general", "mouse"], open: "general" });
  });

  it.each([
    ["30", null],
    ["0.5", 0.5],
    ["0", null],
    ["25", 25],
    ["abc", null],
    ["1e1", 10],
    ["", null],
    ["-2", null],
  ])("a typed custom density %j stores %s", (text, value) => {
    expect(customDensityOf(text)).toBe(value);
  });

  it.each([[0, "Off"], [15, "Every 15 s"], [60, "Every 1 min"], [120, "Every 2 min"], [600, "Every 10 min"]])("recovery every %i s reads %s", (s, label) => {
    expect(recoveryLabel(s)).toBe(label);
  });

  it.each([[0.3, 0.2], [0.15, 0.1], [0.6, 0.4], [2, 0.8], [0.05, 0]])("a stored transition of %s shows the option %s", (v, shown) => {
    expect(nearestTransition(v)).toBe(shown);
  });

  it("writes the unit example, material list and wheel direction", () => {
    expect(unitsHint("in", 3)).toBe('Models are stored in millimetres. Number fields also accept a unit, e.g. " 1.5in " or " 20mm "; example: 25.4 mm = 1 in');
    expect(unitsHint("cm", 2).endsWith("= 2.54 cm")).toBe(true);
    expect(unitsHint("mm", 2).endsWith("example: 1 in = 25.4 mm")).toBe(true);
    expect(materialOptions()[0]).toEqual({ value: "steel", label: "Steel (carbon) · 7.85 g/cm³" });
    expect(materialOptions().at(-1)).toEqual({ value: "custom", label: "Custom density…" });
    expect(wheelHint("classic", "Classic")).toBe("Zoom centres on the pointer. Classic default: rolling the wheel forward zooms out; this option reverses it.");
    expect(wheelHint("shift-orbit", "Shift-orbit")).toContain("zooms in;");
  });
});
