import { describe, expect, it } from "vitest";
import { layoutTextWidth } from "./text_metrics";

describe("layoutTextWidth", () => {
  it("gives the layout's widths, so runs laid out one after another meet", () => {
    // (778 + 556 + 556) / 1000 em at 3.5 / 0.718 mm per em: where the layout puts " THRU" after "Ø10".
    expect(layoutTextWidth("Ø10", 3.5)).toBeCloseTo(9.213092, 6);
    expect(layoutTextWidth(" THRU", 3.5)).toBeCloseTo(((278 + 611 + 722 + 722 + 722) / 1000) * (3.5 / 0.718), 9);
    expect(layoutTextWidth("Ø10 THRU", 3.5)).toBeCloseTo(layoutTextWidth("Ø10", 3.5) + layoutTextWidth(" THRU", 3.5), 9);
  });
  it("takes the bold advances, the symbols and a fallback for any other character", () => {
    expect(layoutTextWidth("b", 0.718, true)).toBeCloseTo(0.611, 12);
    expect(layoutTextWidth("b", 0.718)).toBeCloseTo(0.556, 12);
    expect(layoutTextWidth("±", 0.718)).toBeCloseTo(0.584, 12);
    expect(layoutTextWidth("⌴", 0.718)).toBeCloseTo(0.556, 12);
    expect(layoutTextWidth("", 3.5)).toBe(0);
  });
});
