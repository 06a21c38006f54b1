// The page's copy of the ISO metric and unified inch size tables: they drive
// size lists, callout previews and form defaults; regenerated geometry uses
// the core's own tables.

export const kInch = 25.4;

export interface MetricRow {
  name: string;
  d: number;
  coarse: number;
  fine: number[];
  clearance: [number, number, number]; // close, normal, loose
  tapDrill: number;
  counterbore?: [number, number];
  countersink?: number;
}

const fineOf = (name: string): number[] => {
  const d = Number(name.slice(1));
  if (d <= 1.6) return [0.2];
  if (d === 2) return [0.25];
  if (d <= 3.5) return [0.35];
  if (d <= 5) return [0.5];
  if (d === 6) return [0.75];
  if (d === 8) return [1, 0.75];
  if (d === 10) return [1.25, 1, 0.75];
  if (d <= 14) return [1.5, 1.25, 1];
  if (d === 16) return [1.5, 1];
  if (d <= 27) return [2, 1.5, 1];
  if (d === 30) return [3, 2, 1.5, 1];
  if (d <= 36) return [3, 2, 1.5];
  return [4, 3, 2, 1.5];
};

const metric: Array<[string, number, [number, number, number]]> = [
  ["M1", 0.25, [1.1, 1.2, 1.3]], ["M1.2", 0.25, [1.3, 1.4, 1.5]], ["M1.4", 0.3, [1.5, 1.6, 1.8]], ["M1.6", 0.35, [1.7, 1.8, 2]],
  ["M2", 0.4, [2.2, 2.4, 2.6]], ["M2.5", 0.45, [2.7, 2.9, 3.1]], ["M3", 0.5, [3.2, 3.4, 3.6]], ["M3.5", 0.6, [3.7, 3.9, 4.2]],
  ["M4", 0.7, [4.3, 4.5, 4.8]], ["M5", 0.8, [5.3, 5.5, 5.8]], ["M6", 1, [6.4, 6.6, 7]], ["M8", 1.25, [8.4, 9, 10]],
  ["M10", 1.5, [10.5, 11, 12]], ["M12", 1.75, [13, 13.5, 14.5]], ["M14", 2, [15, 15.5, 16.5]], ["M16", 2, [17, 17.5, 18.5]],
  ["M18", 2.5, [19, 20, 21]], ["M20", 2.5, [21, 22, 24]], ["M22", 2.5, [23, 24, 26]], ["M24", 3, [25, 26, 28]],
  ["M27", 3, [28, 30, 32]], ["M30", 3.5, [31, 33, 35]], ["M33", 3.5, [34, 36, 38]], ["M36", 4, [37, 39, 42]],
  ["M42", 4.5, [43, 45, 48]], ["M48", 5, [50, 52, 56]], ["M56", 5.5, [58, 62, 66]], ["M64", 6, [66, 70, 74]],
];
const metricCounterbores: Record<string, [number, number]> = {
  "M1.6": [3.3, 1.8], M2: [4.4, 2.3], "M2.5": [5.5, 2.8], M3: [6.5, 3.3], M4: [8, 4.4], M5: [9.5, 5.4], M6: [11, 6.5],
  M8: [14, 8.6], M10: [17.5, 10.8], M12: [20, 13], M14: [23, 15.2], M16: [26, 17.5], M20: [32, 21.5], M24: [39, 25.5],
  M30: [48, 32], M36: [57, 38],
};
const metricCountersinks: Record<string, number> = {
  M2: 4.4, "M2.5": 5.5, M3: 6.72, M4: 8.96, M5: 11.2, M6: 13.44, M8: 17.92, M10: 22.4, M12: 26.88, M14: 30.8, M16: 33.6, M20: 40.32,
};
// Tap drills are d − coarse pitch, rounded to 0.01 against binary noise, but for the two sizes the table differs on.
const tapExceptions: Record<string, number> = { M8: 6.8, M12: 10.2 };

export const kMetricRows: MetricRow[] = metric.map(([name, coarse, clearance]) => {
  const d = Number(name.slice(1));
  return {
    name,
    d,
    coarse,
    fine: fineOf(name),
    clearance,
    tapDrill: tapExceptions[name] ?? Math.round((d - coarse) * 100) / 100,
    ...(metricCounterbores[name] ? { counterbore: metricCounterbores[name] } : {}),
    ...(metricCountersinks[name] ? { countersink: metricCountersinks[name] } : {}),
  };
});

export interface InchRow {
  name: string;
  d: number; // inches
  unc: number | null;
  unf: number;
  tapUnc: number | null;
  tapUnf: number;
  counterbore: [number, number] | null;
  countersink: number | null;
}

const inch: Array<[string, number, number | null, number, number | null, number, [number, number] | null, number | null]> = [
  ["#0", 0.06, null, 80, null, 0.0469, [0.125, 0.06], 0.119],
  ["#1", 0.073, 64, 72, 0.0595, 0.0595, [0.156, 0.073], 0.146],
  ["#2", 0.086, 56, 64, 0.07, 0.07, [0.188, 0.086], 0.172],
  ["#3", 0.099, 48, 56, 0.0785, 0.082, [0.219, 0.099], 0.199],
  ["#4", 0.112, 40, 48, 0.089, 0.0935, [0.219, 0.112], 0.225],
  ["#5", 0.125, 40, 44, 0.1015, 0.104, [0.25, 0.125], 0.252],
  ["#6", 0.138, 32, 40, 0.1065, 0.113, [0.281, 0.138], 0.279],
  ["#8", 0.164, 32, 36, 0.136, 0.136, [0.312, 0.164], 0.332],
  ["#10", 0.19, 24, 32, 0.1495, 0.159, [0.375, 0.19], 0.385],
  ["#12", 0.216, 24, 28, 0.177, 0.182, null, 0.438],
  ["1/4", 0.25, 20, 28, 0.201, 0.213, [0.438, 0.25], 0.507],
  ["5/16", 0.3125, 18, 24, 0.257, 0.272, [0.531, 0.3125], 0.635],
  ["3/8", 0.375, 16, 24, 0.3125, 0.332, [0.625, 0.375], 0.762],
  ["7/16", 0.4375, 14, 20, 0.368, 0.3906, [0.719, 0.4375], 0.812],
  ["1/2", 0.5, 13, 20, 0.4219, 0.4531, [0.812, 0.5], 0.875],
  ["9/16", 0.5625, 12, 18, 0.4844, 0.5156, null, 1],
  ["5/8", 0.625, 11, 18, 0.5312, 0.5781, [1, 0.625], 1.125],
  ["3/4", 0.75, 10, 16, 0.6562, 0.6875, [1.188, 0.75], 1.375],
  ["7/8", 0.875, 9, 14, 0.7656, 0.8125, [1.375, 0.875], null],
  ["1", 1, 8, 12, 0.875, 0.9219, [1.625, 1], null],
];
export const kInchRows: InchRow[] = inch.map(([name, d, unc, unf, tapUnc, tapUnf, counterbore, countersink]) => ({ name, d, unc, unf, tapUnc, tapUnf, counterbore, countersink }));

export type Standard = "iso" | "ansi";

export interface ThreadSize {
  standard: Standard;
  nominal: string;
  major: number;
  pitch: number;
  fine: boolean;
  designation: string;
}

/** A pitch as the tables print it: "1.0" for whole numbers. */
const pitchText = (p: number) => (Number.isInteger(p) ? p.toFixed(1) : String(p));

export const standardOf = (size: unknown, standard?: string | null): Standard =>
  standard === "iso" || standard === "ansi" ? standard : typeof size === "string" && !/^m/i.test(size) ? "ansi" : "iso";

export function parseSize(text: string, standard?: Standard | null): ThreadSize | null {
  const std = standard ?? (/^m/i.test(text) ? "iso" : "ansi");
  if (std === "iso") {
    const m = /^m(\d+(?:\.\d+)?)(?:[x×](\d+(?:\.\d+)?))?$/i.exec(text.replace(/\s+/g, ""));
    if (!m) return null;
    const row = kMetricRows.find((r) => r.name.toLowerCase() === `m${m[1]}`);
    if (!row) return null;
    const pitch = m[2] !== undefined ? Number(m[2]) : row.coarse;
    if (pitch !== row.coarse && !row.fine.includes(pitch)) return null;
    return { standard: "iso", nominal: row.name, major: row.d, pitch, fine: pitch !== row.coarse, designation: `${row.name}x${pitchText(pitch)}` };
  }
  let t = text.toUpperCase().trim();
  let asked: "UNC" | "UNF" | null = null;
  const series = /(UNF|UNC)$/.exec(t);
  if (series) {
    asked = series[1] as "UNC" | "UNF";
    t = t.slice(0, -3).trim();
  }
  t = t.replace(/-$/, "");
  const [rawSize, rawTpi] = t.split("-").map((s) => s.trim());
  let size = rawSize ?? "";
  if (/^\d{1,2}$/.test(size) && size !== "1") size = `#${size}`;
  const row = kInchRows.find((r) => r.name === size);
  if (!row) return null;
  let tpi: number;
  if (rawTpi !== undefined && rawTpi !== "") {
    if (!/^\d+$/.test(rawTpi)) return null;
    tpi = Number(rawTpi);
  } else tpi = asked === "UNF" ? row.unf : (row.unc ?? row.unf);
  if (tpi !== row.unc && tpi !== row.unf) return null;
  const fine = tpi === row.unf && tpi !== row.unc;
  return { standard: "ansi", nominal: row.name, major: row.d * kInch, pitch: kInch / tpi, fine, designation: `${row.name}-${tpi} ${fine ? "UNF" : "UNC"}` };
}

export type HoleKind = "clearance" | "tapped" | "counterbore" | "countersink" | "counterdrill" | "simple";

export function sizeList(standard: Standard, kind: HoleKind): string[] {
  if (standard === "iso") {
    return kind === "tapped" ? kMetricRows.flatMap((r) => [r.name, ...r.fine.map((p) => `${r.name}x${pitchText(p)}`)]) : kMetricRows.map((r) => r.name);
  }
  return kind === "tapped"
    ? kInchRows.flatMap((r) => [...(r.unc !== null ? [`${r.name}-${r.unc} UNC`] : []), `${r.name}-${r.unf} UNF`])
    : kInchRows.map((r) => r.name);
}

export function tapDrill(size: ThreadSize): number {
  if (size.standard === "iso") {
    const row = kMetricRows.find((r) => r.name === size.nominal)!;
    if (!size.fine) return row.tapDrill;
    const v = row.d - size.pitch;
    return row.d >= 3 ? Math.ceil(10 * v - 1e-6) / 10 : Math.round(v / 0.05) * 0.05;
  }
  const row = kInchRows.find((r) => r.name === size.nominal)!;
  return (size.fine ? row.tapUnf : (row.tapUnc ?? row.tapUnf)) * kInch;
}

export type Fit = "close" | "normal" | "loose";

export function clearanceDiameter(size: ThreadSize, fit: Fit = "normal"): number {
  const i = fit === "close" ? 0 : fit === "normal" ? 1 : 2;
  if (size.standard === "iso") return kMetricRows.find((r) => r.name === size.nominal)!.clearance[i];
  const dIn = size.major / kInch;
  const extra = dIn <= 0.437500001 ? [1 / 64, 1 / 32, 3 / 64] : [1 / 32, 1 / 16, 3 / 32];
  return (Math.round((dIn + extra[i]!) * 1000) / 1000) * kInch;
}

export function counterboreOf(size: ThreadSize): [number, number] | null {
  if (size.standard === "iso") return kMetricRows.find((r) => r.name === size.nominal)!.counterbore ?? null;
  const c = kInchRows.find((r) => r.name === size.nominal)!.counterbore;
  return c ? [c[0] * kInch, c[1] * kInch] : null;
}

export function countersinkOf(size: ThreadSize): { diameter: number; angle: number } | null {
  if (size.standard === "iso") {
    const d = kMetricRows.find((r) => r.name === size.nominal)!.countersink;
    return d ? { diameter: d, angle: 90 } : null;
  }
  const d = kInchRows.find((r) => r.name === size.nominal)!.countersink;
  return d ? { diameter: d * kInch, angle: 82 } : null;
}

export const defaultThreadClass = (standard: Standard, internal = true) =>
  standard === "iso" ? (internal ? "6H" : "6g") : internal ? "2B" : "2A";

/** Rounded to 0.01 and printed without trailing zeros. */
const mm = (v: number) => String(Math.round(v * 100) / 100);

export function calloutLine(draft: { kind?: HoleKind; size: string; standard?: Standard; fit?: Fit; threadClass?: string }): string {
  const standard = standardOf(draft.size, draft.standard);
  const size = parseSize(draft.size, standard);
  if (!size) return standard === "iso" ? `Unknown ISO metric size "${draft.size}"` : `Unknown inch size "${draft.size}"`;
  const kind = draft.kind ?? "clearance";
  const fit = draft.fit ?? "normal";
  const clear = mm(clearanceDiameter(size, fit));
  switch (kind) {
    case "tapped":
      return `Tap drill Ø${mm(tapDrill(size))} · ${size.designation} - ${draft.threadClass || defaultThreadClass(standard)}`;
    case "clearance":
      return `Clearance Ø${clear} (${fit} fit)`;
    case "counterbore": {
      const c = counterboreOf(size);
      return c ? `Ø${clear} · counterbore Ø${mm(c[0])} × ${mm(c[1])} deep` : `Ø${clear} · counterbore (no table value: set it below)`;
    }
    case "countersink": {
      const c = countersinkOf(size);
      return c ? `Ø${clear} · countersink Ø${mm(c.diameter)} × ${c.angle}°` : `Ø${clear} · countersink (no table value: set it below)`;
    }
    case "counterdrill":
      return `Ø${clear} · counterdrill Ø${Math.round(15 * size.major) / 10} × ${Math.round(5 * size.major) / 10} deep, 118°`;
    case "simple":
      return `Drill Ø${mm(size.major)}`;
  }
}

type Draft = Record<string, unknown>;
const without = (d: Draft, ...keys: string[]) => Object.fromEntries(Object.entries(d).filter(([k]) => !keys.includes(k)));

/** The hole draft after choosing kind k. */
export function changeHoleKind(draft: Draft, k: HoleKind): Draft {
  const standard = standardOf(draft.size, draft.standard as string | undefined);
  let d: Draft = { ...draft, kind: k };
  if (typeof d.size !== "string" || d.size === "") d.size = standard === "iso" ? "M6" : "1/4-20 UNC";
  else {
    const parsed = parseSize(d.size as string, standard);
    if (k !== "tapped" && /[x-]/i.test(d.size as string)) {
      if (parsed) d.size = parsed.nominal;
    } else if (k === "tapped" && parsed) {
      d.size = parsed.standard === "iso" && !parsed.fine ? parsed.nominal : parsed.designation;
    }
  }
  if (k !== "tapped") d = without(d, "threadDepth", "thread", "threadClass", "leftHand");
  if (!["clearance", "counterbore", "countersink", "counterdrill"].includes(k)) d = without(d, "fit");
  if (k !== "counterbore") d = without(d, "counterbore");
  if (k !== "countersink" && k !== "tapped") d = without(d, "countersink");
  if (k !== "counterdrill") d = without(d, "counterdrill");
  if (k === "simple" && d.diameter === undefined) d.diameter = 5;
  return d;
}

export function changeHoleStandard(draft: Draft, standard: Standard, kind: HoleKind): Draft {
  const list = sizeList(standard, kind);
  const preferred = list.find((s) => (standard === "iso" ? s === "M6" : s.startsWith("1/4"))) ?? list[0];
  return { ...draft, standard, size: preferred };
}

export function changeHoleEnd(draft: Draft, end: "blind" | "through_all" | "up_to_face", kind: HoleKind): Draft {
  let d = without(draft, "through");
  d = end === "blind" ? without(d, "endCondition") : { ...d, endCondition: end };
  if (end === "up_to_face") d = d.upTo === undefined ? { ...d, upTo: { plane: "min_z" } } : d;
  else d = without(d, "upTo");
  if (end === "blind" && d.depth === undefined && kind !== "tapped") d.depth = 10;
  if (end !== "blind") d = without(d, "depth");
  return d;
}

export interface ThreadRecord {
  origin: [number, number, number];
  axis: [number, number, number];
  major: number;
  minor: number;
  pitch: number;
  length: number;
  internal: boolean;
  leftHand?: boolean;
  modeled?: boolean;
}

/** Cosmetic helix polylines, one per thread record that is not modeled. */
export function threadLines(records: ThreadRecord[]): Array<Array<[number, number, number]>> {
  const out: Array<Array<[number, number, number]>> = [];
  for (const r of records) {
    if (r.modeled || !(r.length > 0) || !(r.pitch > 0)) continue;
    const al = Math.hypot(...r.axis);
    const a = r.axis.map((v) => v / al) as [number, number, number];
    const ref: [number, number, number] = Math.abs(a[0]) >= 0.9 ? [0, 1, 0] : [1, 0, 0];
    const dotRA = ref[0] * a[0] + ref[1] * a[1] + ref[2] * a[2];
    const up = [ref[0] - dotRA * a[0], ref[1] - dotRA * a[1], ref[2] - dotRA * a[2]];
    const ul = Math.hypot(...up);
    const u = up.map((v) => v / ul) as [number, number, number];
    const w: [number, number, number] = [a[1] * u[2] - a[2] * u[1], a[2] * u[0] - a[0] * u[2], a[0] * u[1] - a[1] * u[0]];
    const radius = r.internal ? (r.minor / 2) * 0.99 : (r.major / 2) * 1.006;
    const turns = r.length / r.pitch;
    const pitch = turns > 160 ? r.length / 160 : r.pitch;
    const count = Math.max(2, Math.ceil((r.length / pitch) * 24));
    const sign = r.leftHand ? -1 : 1;
    const line: Array<[number, number, number]> = [];
    for (let i = 0; i <= count; i++) {
      const d = (i / count) * r.length;
      const phi = ((sign * d) / pitch) * 2 * Math.PI;
      const c = Math.cos(phi) * radius;
      const s = Math.sin(phi) * radius;
      line.push([0, 1, 2].map((k) => r.origin[k]! + a[k]! * d + u[k]! * c + w[k]! * s) as [number, number, number]);
    }
    out.push(line);
  }
  return out;
}
