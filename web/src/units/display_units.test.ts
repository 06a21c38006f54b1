import { describe, expect, it } from "vitest";
import { copyText, formatAngle, formatArea, formatLength, formatMass, formatNumber, formatVolume, parseLengthEntry, showInField } from "./display_units";

describe("display formatting", () => {
  it.each([
    [() => formatLength(12.5, { unit: "mm", decimals: 2 }, "en-US"), "12.5 mm"],
    [() => formatLength(25.4, { unit: "in", decimals: 3 }, "en-US"), "1 in"],
    [() => formatLength(12345.678, { unit: "mm", decimals: 1 }, "en-US"), "12,345.7 mm"],
    [() => formatLength(-0.0001, { unit: "mm", decimals: 2 }, "en-US"), "0 mm"],
    [() => formatLength(NaN, { unit: "mm", decimals: 2 }), "—"],
    [() => formatArea(100, { unit: "cm", decimals: 2 }, "en-US"), "1 cm²"],
    [() => formatVolume(1e9, { unit: "m", decimals: 3 }, "en-US"), "1 m³"],
    [() => formatAngle(89.999, "en-US"), "90°"],
    [() => formatNumber(1.23456, 12, "en-US"), "1.23456"],
    [() => formatNumber(2.5, 0, "de-DE"), "3"],
    [() => formatNumber(1234.5, 1, "de-DE"), "1.234,5"],
    [() => formatMass(999.994), "999.99 g"],
    [() => formatMass(1500), "1.500 kg"],
    [() => formatMass(undefined), "—"],
    [() => copyText(12.5, { unit: "mm", decimals: 2 }), "12.5 mm"],
    [() => copyText(10, { unit: "in", decimals: 2 }), "0.3937 in"],
    [() => copyText(100, { unit: "cm", decimals: 0 }, 2), "1 cm²"],
  ])("%#: %s", (format, text) => {
    expect(format()).toBe(text);
  });
});

describe("unit-aware entry", () => {
  it.each([
    ["", "mm", { ok: false, error: "Value required" }],
    ["12", "mm", { ok: true, mm: 12 }],
    ["1.5", "in", { ok: true, mm: 38.1 }],
    ["1.5in", "mm", { ok: true, mm: 38.1 }],
    [" 20 MM ", "in", { ok: true, mm: 20 }],
    ['2"', "mm", { ok: true, mm: 50.8 }],
    ["1'", "mm", { ok: true, mm: 304.8 }],
    ["-3 cm", "mm", { ok: true, mm: -30 }],
    ["0.1 m", "mm", { ok: true, mm: 100 }],
    ["5 furlongs", "mm", { ok: false, error: 'Unknown unit "furlongs" (use mm, cm, m, in or ft)' }],
    ["w/2 + 1in", "mm", { ok: true, expression: "w/2 + 25.4" }],
    ["2in*width", "mm", { ok: true, expression: "50.8*width" }],
    ["x1in + 3mm", "mm", { ok: true, expression: "x1in + 3" }],
    ["height - 1.5cm", "cm", { ok: true, expression: "height - 15" }],
  ] as const)("%j in %s", (text, unit, entry) => {
    expect(parseLengthEntry(text, unit)).toEqual(entry);
  });

  it("shows millimetres in a field with 12 or 7 significant digits", () => {
    expect(showInField(0.1 + 0.2, "mm")).toBe("0.3");
    expect(showInField(10, "in")).toBe("0.3937008");
    // With the Settings' places: rounded as other texts are, never to a bare 0.
    expect([showInField(1, "in", 2), showInField(25.4, "in", 2), showInField(0.1, "in", 2), showInField(12.345, "cm", 1), showInField(1, "mm", 2)]).toEqual(["0.04", "1", "0.00394", "1.2", "1"]);
  });
});
