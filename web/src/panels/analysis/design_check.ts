// The design-check panel's rules: processes and rule labels, the remembered
// process, staleness and the Inspect badge, issue value texts, heat-map
// colours and legend, and where an issue leads in the view. The runner keeps
// only the newest check and re-runs after edits.
import { formatLength, type DisplayFormat } from "../../units/display_units";

type V3 = [number, number, number];

export const kCheckProcesses: ReadonlyArray<{ id: string; label: string; hint: string; heatmap: "thickness" | "overhang" }> = [
  { id: "cnc", label: "CNC machining", hint: "Walls ≥ 0.8 mm, inside radii ≥ tool, pockets ≤ 4× width, no undercuts", heatmap: "thickness" },
  { id: "print_fdm", label: "3D print (FDM)", hint: "Walls ≥ 0.8 mm, overhangs ≤ 45°, holes ≥ 2 mm", heatmap: "overhang" },
  { id: "print_sla", label: "3D print (SLA)", hint: "Walls ≥ 0.6 mm, holes ≥ 0.5 mm, supports", heatmap: "overhang" },
  { id: "injection", label: "Injection molding", hint: "Walls 1.2–3.5 mm, draft ≥ 1°, no undercuts", heatmap: "thickness" },
  { id: "sheet_metal", label: "Sheet metal", hint: "Uniform thickness, bend radius ≥ t", heatmap: "thickness" },
  { id: "general", label: "General", hint: "Valid solid, tiny features, thin walls, holes", heatmap: "thickness" },
];

const kRuleLabels: Record<string, string> = {
  min_wall: "Thin wall",
  max_wall: "Thick section",
  small_hole: "Small hole",
  hole_standard_size: "Non-standard hole",
  hole_depth_ratio: "Deep hole",
  hole_edge_distance: "Hole near edge",
  hole_spacing: "Holes too close",
  hole_setup: "Extra setup",
  sharp_internal_corner: "Sharp inside corner",
  internal_corner_radius: "Inside radius < tool",
  deep_pocket: "Deep pocket",
  narrow_pocket: "Narrow pocket",
  undercut: "Undercut",
  overhang: "Overhang",
  bridge: "Bridge",
  draft: "No draft",
  sheet_thickness: "Sheet thickness",
  bend_radius: "Bend radius",
  build_volume: "Build volume",
  invalid_solid: "Invalid solid",
  tiny_edge: "Tiny edge",
  tiny_face: "Tiny face",
};

export function ruleLabel(rule: string): string {
  if (Object.hasOwn(kRuleLabels, rule)) return kRuleLabels[rule]!;
  const t = rule.replace(/_/g, " ");
  return t.charAt(0).toUpperCase() + t.slice(1);
}

export const kSeverityGroups = [
  { severity: "error", label: "Errors" },
  { severity: "warning", label: "Warnings" },
  { severity: "info", label: "Info" },
] as const;

export interface CheckIssue {
  id: string;
  rule: string;
  severity: "error" | "warning" | "info";
  message: string;
  suggestion?: string;
  value?: number;
  limit?: number | null;
  location: { bodyId: string; point: V3; size?: number; edgeId?: number; faceId?: number; faceIds?: number[] };
}

export interface CheckReport {
  process: string;
  processLabel: string;
  exact: boolean;
  revision?: number | null;
  summary: { errors: number; warnings: number; infos: number };
  issues: CheckIssue[];
  omitted?: Record<string, number>;
  stats?: { minWall?: number };
  holes?: Array<{ standard?: string | null }>;
  heatmap?: { kind: "thickness" | "overhang"; limit?: number | null; max: number; bodies: Array<{ bodyId: string; values: Array<number | null> }> } | null;
}

export const kProcessStorageKey = "vantorel.check.process";
const isProcess = (v: unknown): v is string => kCheckProcesses.some((p) => p.id === v);

export interface StorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export function rememberedProcess(storage: StorageLike | null): string | null {
  try {
    const v = storage?.getItem(kProcessStorageKey) ?? null;
    return isProcess(v) ? v : null;
  } catch {
    return null;
  }
}

export function rememberProcess(storage: StorageLike | null, process: string): void {
  try {
    storage?.setItem(kProcessStorageKey, process);
  } catch {
    // A full or refused storage only loses the remembered choice.
  }
}

export const initialProcess = (report: CheckReport | null | undefined, remembered: string | null) =>
  report && isProcess(report.process) ? report.process : remembered ?? "cnc";

export const defaultHeatmap = (process: string) => kCheckProcesses.find((p) => p.id === process)?.heatmap ?? "thickness";

export function isStale(report: CheckReport | null | undefined, revision: number | null | undefined): boolean {
  if (!report) return false;
  const r = report.revision;
  return typeof r === "number" && typeof revision === "number" && r !== revision;
}

/** The Inspect tab's count: errors and warnings of a current report. */
export const inspectBadge = (report: CheckReport | null | undefined, revision: number | null | undefined) =>
  !report || isStale(report, revision) ? 0 : report.summary.errors + report.summary.warnings;

const trimmed = (v: number, d: number) => String(Number(v.toFixed(d)));

/** The value shown at the right of an issue row. */
export function issueValueText(issue: Pick<CheckIssue, "rule" | "value" | "limit">, f: DisplayFormat): string | null {
  if (issue.value === undefined || issue.value === null || !Number.isFinite(issue.value)) return null;
  const r = issue.rule;
  let show: (v: number) => string;
  if (r === "overhang" || r === "draft") show = (v) => `${trimmed(v, 1)}°`;
  else if (r === "hole_depth_ratio" || r === "hole_edge_distance" || r === "deep_pocket") show = (v) => `${trimmed(v, 2)}×`;
  else if (r === "undercut") return `${trimmed(issue.value, 0)} % hidden`;
  else show = (v) => formatLength(v, f);
  const value = show(issue.value);
  if (issue.limit === undefined || issue.limit === null || !Number.isFinite(issue.limit)) return value;
  const word = ["max_wall", "hole_depth_ratio", "deep_pocket", "overhang"].includes(r) ? "max" : r === "sheet_thickness" ? "sheet" : "min";
  return `${value} (${word} ${show(issue.limit)})`;
}

// ---- heat map

const kRamp: Array<[number, V3]> = [
  [0, [0.86, 0.12, 0.12]],
  [0.2, [0.95, 0.3, 0.12]],
  [0.35, [0.97, 0.6, 0.12]],
  [0.55, [0.98, 0.86, 0.2]],
  [0.75, [0.3, 0.75, 0.35]],
  [1, [0.2, 0.45, 0.9]],
];
const kNoValue: V3 = [0.62, 0.64, 0.68];

export function rampColour(t: number): V3 {
  const s = Number.isFinite(t) ? Math.min(1, Math.max(0, t)) : 0;
  for (let i = 1; i < kRamp.length; i++) {
    const [p0, c0] = kRamp[i - 1]!;
    const [p1, c1] = kRamp[i]!;
    if (s <= p1) {
      const u = (s - p0) / (p1 - p0);
      return [c0[0] + (c1[0] - c0[0]) * u, c0[1] + (c1[1] - c0[1]) * u, c0[2] + (c1[2] - c0[2]) * u];
    }
  }
  return kRamp.at(-1)![1];
}

type Heat = NonNullable<CheckReport["heatmap"]>;

/** The top of the thickness ramp, or 90 for overhangs. */
export function heatScale(h: Heat): number {
  if (h.kind === "overhang") return 90;
  if (typeof h.limit === "number" && h.limit > 0) return 4 * h.limit;
  const known = h.bodies.flatMap((b) => b.values).filter((v): v is number => typeof v === "number" && Number.isFinite(v)).sort((a, b) => a - b);
  if (known.length === 0) return Math.max(Number.isFinite(h.max) ? h.max : 0, 1);
  return Math.max(0.001, known[Math.floor(0.95 * known.length)] ?? known.at(-1)!);
}

export function heatT(v: number, h: Heat, scale: number): number {
  if (h.kind === "overhang") {
    const d = Math.min(90, Math.max(0, v));
    const L = typeof h.limit === "number" && Number.isFinite(h.limit) ? h.limit : 45;
    return d <= L ? 1 - (0.5 * d) / L : 0.5 - (0.5 * (d - L)) / Math.max(90 - L, 1e-9);
  }
  const i = typeof h.limit === "number" && h.limit > 0 ? h.limit : Math.max(1e-9, scale / 4);
  const a = Math.max(scale, 1.01 * i);
  return v <= i ? (0.2 * v) / i : 0.2 + 0.8 * Math.min(1, (v - i) / (a - i));
}

/** Per-vertex colours of every body of the heat map, keyed by body key. */
export function heatColours(h: Heat, modelId: string): Map<string, Float32Array> {
  const scale = heatScale(h);
  const out = new Map<string, Float32Array>();
  for (const b of h.bodies) {
    const c = new Float32Array(b.values.length * 3);
    b.values.forEach((v, i) => c.set(typeof v === "number" && Number.isFinite(v) ? rampColour(heatT(v, h, scale)) : kNoValue, 3 * i));
    out.set(`${modelId}/${b.bodyId}`, c);
  }
  return out;
}

export function heatLegend(h: Heat, f: DisplayFormat): { caption: string; marks: Array<{ at: number; text: string }> } {
  if (h.kind === "overhang") {
    const L = typeof h.limit === "number" && Number.isFinite(h.limit) ? h.limit : 45;
    return { caption: "Overhang (° from vertical)", marks: [{ at: 0, text: "90°" }, { at: 0.5, text: `${trimmed(L, 1)}°` }, { at: 1, text: "0°" }] };
  }
  const s = heatScale(h);
  const min = typeof h.limit === "number" && h.limit > 0 ? h.limit : s / 4;
  return { caption: "Wall thickness", marks: [{ at: 0, text: "0" }, { at: 0.2, text: `${formatLength(min, f)} min` }, { at: 1, text: `≥ ${formatLength(s, f)}` }] };
}

// ---- going to an issue

export function issueTargets(issue: CheckIssue, modelId: string): Array<{ bodyId: string; kind: "edge" | "face"; id: number }> {
  const key = `${modelId}/${issue.location.bodyId}`;
  const out: Array<{ bodyId: string; kind: "edge" | "face"; id: number }> = [];
  const l = issue.location;
  if (typeof l.edgeId === "number") out.push({ bodyId: key, kind: "edge", id: l.edgeId });
  else if (typeof l.faceId === "number") out.push({ bodyId: key, kind: "face", id: l.faceId });
  for (const f of l.faceIds ?? []) if (!out.some((r) => r.kind === "face" && r.id === f)) out.push({ bodyId: key, kind: "face", id: f });
  return out;
}

/** The cube an issue is framed in: centred on its point, side max(1, size, 0.4 × the model diagonal). */
export function issueCube(issue: CheckIssue, modelBox: { min: V3; max: V3 } | null | undefined): { min: V3; max: V3 } {
  const diagonal = modelBox ? Math.hypot(modelBox.max[0] - modelBox.min[0], modelBox.max[1] - modelBox.min[1], modelBox.max[2] - modelBox.min[2]) : 50;
  const s = Math.max(1, Math.max(issue.location.size ?? 0, 0.4 * diagonal));
  const p = issue.location.point;
  return { min: [p[0] - s / 2, p[1] - s / 2, p[2] - s / 2], max: [p[0] + s / 2, p[1] + s / 2, p[2] + s / 2] };
}

export function holesText(holes: CheckReport["holes"]): string | null {
  if (!holes) return null;
  const n = holes.length;
  const k = holes.filter((h) => h.standard).length;
  return `${n} hole${n === 1 ? "" : "s"}${k > 0 ? ` · ${k} standard` : ""}`;
}

export const omittedText = (omitted: Record<string, number> | undefined) =>
  omitted && Object.keys(omitted).length ? `Not listed: ${Object.entries(omitted).map(([rule, n]) => `${n} × ${ruleLabel(rule)}`).join(", ")}` : null;

// ---- runs

export type CheckFunction = (modelId: string, options: { process: string; heatmap: string }) => Promise<CheckReport>;

/** Runs checks; only the newest answer is stored and only it clears the running mark. */
export class CheckRunner {
  private seq = 0;
  running = false;
  error: string | null = null;
  private timer: unknown = null;

  constructor(
    private readonly check: CheckFunction,
    private readonly store: (modelId: string, report: CheckReport) => void,
    private readonly changed: () => void,
    private readonly timers: { set: (fn: () => void, ms: number) => unknown; clear: (h: unknown) => void } = {
      set: (fn, ms) => setTimeout(fn, ms),
      clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    },
  ) {}

  async run(modelId: string, process: string, heatmap: string | null): Promise<void> {
    const mine = ++this.seq;
    this.running = true;
    this.error = null;
    this.changed();
    try {
      const report = await this.check(modelId, { process, heatmap: heatmap ?? "none" });
      if (mine !== this.seq) return;
      this.store(modelId, report);
    } catch (error) {
      if (mine !== this.seq) return;
      this.error = error instanceof Error ? error.message : String((error as { message?: unknown })?.message ?? error);
    } finally {
      if (mine === this.seq) {
        this.running = false;
        this.changed();
      }
    }
  }

  /** Re-runs 300 ms after the conditions last held: re-run on, the report stale and nothing running. */
  watch(conditions: { rerun: boolean; stale: boolean }, start: () => void): void {
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
    if (!conditions.rerun || !conditions.stale || this.running) return;
    this.timer = this.timers.set(() => {
      this.timer = null;
      start();
    }, 300);
  }

  dispose(): void {
    this.seq++;
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
  }
}

// ---- reading a report

const isObj = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);
const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const isPoint = (v: unknown): v is V3 => Array.isArray(v) && v.length === 3 && v.every(finite);

/** A check report as the panel may read it: wrong-typed members dropped or defaulted, never thrown on. */
export function readCheckReport(raw: unknown): CheckReport | null {
  if (!isObj(raw)) return null;
  const severity = (v: unknown) => (v === "error" || v === "info" || v === "warning" ? v : "warning");
  const issues: CheckIssue[] = (Array.isArray(raw.issues) ? raw.issues : []).filter(isObj).map((i, n) => {
    const l = isObj(i.location) ? i.location : {};
    const location: CheckIssue["location"] = { bodyId: typeof l.bodyId === "string" ? l.bodyId : "", point: isPoint(l.point) ? l.point : [0, 0, 0] };
    if (finite(l.size)) location.size = l.size;
    if (finite(l.edgeId)) location.edgeId = l.edgeId;
    if (finite(l.faceId)) location.faceId = l.faceId;
    if (Array.isArray(l.faceIds)) location.faceIds = l.faceIds.filter(finite);
    const issue: CheckIssue = { id: typeof i.id === "string" ? i.id : `issue-${n}`, rule: typeof i.rule === "string" ? i.rule : "issue", severity: severity(i.severity), message: typeof i.message === "string" ? i.message : "", location };
    if (typeof i.suggestion === "string") issue.suggestion = i.suggestion;
    if (finite(i.value)) issue.value = i.value;
    if (finite(i.limit)) issue.limit = i.limit;
    return issue;
  });
  const s = isObj(raw.summary) ? raw.summary : {};
  const count = (k: string, sev: string) => (finite(s[k]) ? (s[k] as number) : issues.filter((i) => i.severity === sev).length);
  const report: CheckReport = {
    process: typeof raw.process === "string" ? raw.process : "general",
    processLabel: typeof raw.processLabel === "string" ? raw.processLabel : "",
    exact: raw.exact !== false,
    revision: finite(raw.revision) ? raw.revision : null,
    summary: { errors: count("errors", "error"), warnings: count("warnings", "warning"), infos: count("infos", "info") },
    issues,
  };
  if (isObj(raw.omitted)) report.omitted = Object.fromEntries(Object.entries(raw.omitted).filter(([, v]) => finite(v))) as Record<string, number>;
  if (isObj(raw.stats)) report.stats = finite(raw.stats.minWall) ? { minWall: raw.stats.minWall } : {};
  if (Array.isArray(raw.holes)) report.holes = raw.holes.filter(isObj).map((h) => (typeof h.standard === "string" ? { standard: h.standard } : {}));
  const h = raw.heatmap;
  if (isObj(h) && (h.kind === "thickness" || h.kind === "overhang") && Array.isArray(h.bodies)) {
    report.heatmap = {
      kind: h.kind,
      ...(finite(h.limit) ? { limit: h.limit } : {}),
      max: finite(h.max) ? h.max : 0,
      bodies: h.bodies.filter(isObj).map((b) => ({ bodyId: typeof b.bodyId === "string" ? b.bodyId : "", values: (Array.isArray(b.values) ? b.values : []).map((v) => (finite(v) ? v : null)) })),
    };
  }
  return report;
}
