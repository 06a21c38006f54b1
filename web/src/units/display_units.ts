// Display units of the page: every length, area, volume and angle shown is
// converted from millimetres and formatted with the user's decimals, and
// unit-aware fields read a number with a unit word or an expression.

export type DisplayUnit = "mm" | "cm" | "m" | "in";
export interface DisplayFormat {
  unit: DisplayUnit;
  decimals: number;
}

export const kUnitFactors: Record<DisplayUnit, number> = { mm: 1, cm: 10, m: 1000, in: 25.4 };
export const kUnitLabels: Record<DisplayUnit, string> = { mm: "Millimeters (mm)", cm: "Centimeters (cm)", m: "Meters (m)", in: "Inches (in)" };

const kEntryUnits: Record<string, number> = {
  mm: 1, millimeter: 1, millimeters: 1,
  cm: 10, centimeter: 10, centimeters: 10,
  m: 1000, meter: 1000, meters: 1000,
  in: 25.4, inch: 25.4, inches: 25.4, '"': 25.4,
  ft: 304.8, foot: 304.8, feet: 304.8, "'": 304.8,
};

/** Locale text with at most d fraction digits; "—" when not finite; never "-0". */
export function formatNumber(value: number | null | undefined, decimals: number, locale?: string): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return "—";
  const d = Math.min(8, Math.max(0, Math.round(decimals)));
  const rounded = Number(value.toFixed(d));
  const v = rounded === 0 ? 0 : value;
  return new Intl.NumberFormat(locale, { minimumFractionDigits: 0, maximumFractionDigits: d }).format(v);
}

export function formatFixed(value: number, decimals: number): string {
  if (!Number.isFinite(value)) return "—";
  const text = value.toFixed(Math.min(8, Math.max(0, decimals)));
  return Number(text) === 0 ? (0).toFixed(Math.min(8, Math.max(0, decimals))) : text;
}

export const formatLength = (mm: number | null | undefined, f: DisplayFormat, locale?: string) =>
  mm === null || mm === undefined || !Number.isFinite(mm) ? "—" : `${formatNumber(mm / kUnitFactors[f.unit], f.decimals, locale)} ${f.unit}`;
export const formatArea = (mm2: number | null | undefined, f: DisplayFormat, locale?: string) =>
  mm2 === null || mm2 === undefined || !Number.isFinite(mm2) ? "—" : `${formatNumber(mm2 / kUnitFactors[f.unit] ** 2, f.decimals, locale)} ${f.unit}²`;
export const formatVolume = (mm3: number | null | undefined, f: DisplayFormat, locale?: string) =>
  mm3 === null || mm3 === undefined || !Number.isFinite(mm3) ? "—" : `${formatNumber(mm3 / kUnitFactors[f.unit] ** 3, f.decimals, locale)} ${f.unit}³`;
export const formatAngle = (deg: number | null | undefined, locale?: string) =>
  deg === null || deg === undefined || !Number.isFinite(deg) ? "—" : `${formatNumber(deg, 2, locale)}°`;

/** The text copied for a value: two more decimals (at most 8), trailing zeros dropped, then the unit. */
export function copyText(mmValue: number, f: DisplayFormat, power: 1 | 2 | 3 = 1): string {
  const v = mmValue / kUnitFactors[f.unit] ** power;
  const text = formatFixed(v, Math.min(8, f.decimals + 2)).replace(/(\.\d*?)0+$/, "$1").replace(/\.$/, "");
  return `${text} ${f.unit}${power === 2 ? "²" : power === 3 ? "³" : ""}`;
}

export function formatMass(grams: number | null | undefined): string {
  if (grams === null || grams === undefined || !Number.isFinite(grams)) return "—";
  return grams >= 1000 ? `${(grams / 1000).toFixed(3)} kg` : `${grams.toFixed(2)} g`;
}

const sig12 = (v: number) => Number(v.toPrecision(12));

export type Entry = { ok: true; mm: number } | { ok: true; expression: string } | { ok: false; error: string };

/** Reads a field: a number with an optional unit word, or an expression with unit words turned into millimetres. */
export function parseLengthEntry(text: string, unit: DisplayUnit): Entry {
  const t = text.trim();
  if (t === "") return { ok: false, error: "Value required" };
  const m = /^([+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?)\s*([A-Za-z]+|"|')?$/.exec(t);
  if (m) {
    const n = Number(m[1]);
    if (m[2] === undefined) return { ok: true, mm: sig12(n * kUnitFactors[unit]) };
    const factor = kEntryUnits[m[2].toLowerCase()];
    if (factor === undefined) return { ok: false, error: `Unknown unit "${m[2]}" (use mm, cm, m, in or ft)` };
    return { ok: true, mm: sig12(n * factor) };
  }
  const expression = t.replace(/(?<![A-Za-z0-9_.])((?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?)\s*(millimeters|millimeter|centimeters|centimeter|meters|meter|inches|inch|feet|foot|mm|cm|in|ft|m|"|')(?![A-Za-z0-9_.])/gi, (_all, num: string, word: string) =>
    String(sig12(Number(num) * kEntryUnits[word.toLowerCase()]!)),
  );
  return { ok: true, expression };
}

/** A millimetre value as a field shows it. */
/**
 * A length as a field shows it. With `decimals` (the Settings' places) a
 * length in another unit than millimetres is rounded to them, as every other
 * text shows it; a length those places would show as 0 keeps 3 significant
 * digits. The field writes back only what the user types.
 */
export function showInField(mm: number, unit: DisplayUnit, decimals?: number): string {
  if (unit === "mm") return String(Number(mm.toPrecision(12)));
  const value = mm / kUnitFactors[unit];
  if (decimals === undefined || !Number.isInteger(decimals) || decimals < 0) return String(Number(value.toPrecision(7)));
  const rounded = Number(value.toFixed(Math.min(decimals, 12)));
  return String(rounded === 0 && value !== 0 ? Number(value.toPrecision(3)) : rounded);
}
