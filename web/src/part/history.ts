// The history tree's logic: rollback position and the operations that move
// the bar or a feature, status tags and tooltips, sketch visibility, the
// material and mass line, the footer, and the parameter list's names,
// values and edits.
import { kReservedNames } from "../expr/expressions";
import { parameterReferences, renameParameterOps, type Parameter } from "../expr/parameters";
import { renameInExpression } from "../expr/expressions";
import { durationText, plural } from "../flows/flows";
import { formatNumber, kUnitFactors, type DisplayUnit } from "../units/display_units";
import { displayName, kindLabel, unnamedName, windowWords, type FeatureLike } from "./catalogue";
import { isConsumed } from "./feature_editor";
import { featureWarnings, reportBodies, reportFeatures, type FeatureStatus, type PartDocument, type PartReport } from "./part_state";
import { materialLabel } from "../store/materials";

export function rollbackPosition(doc: PartDocument): number {
  const features = Array.isArray(doc.features) ? doc.features : [];
  const r = doc.rollback;
  if (r === undefined || r === null) return features.length;
  if (r === "@start") return 0;
  const at = features.findIndex((f) => f.id === r);
  return at < 0 ? features.length : at + 1;
}

/** The operation that puts the bar at position p, or null when it is there already. */
export function rollbackOperation(doc: PartDocument, p: number): Record<string, unknown> | null {
  const features = Array.isArray(doc.features) ? doc.features : [];
  const target = Math.max(0, Math.min(features.length, Math.round(p)));
  if (target === rollbackPosition(doc)) return null;
  if (target === features.length) return { op: "set_rollback" };
  if (target === 0) return { op: "set_rollback", to: "@start" };
  return { op: "set_rollback", to: features[target - 1]!.id };
}

/** Keys on the focused bar. */
export function rollbackKey(key: string, position: number, count: number): number | null {
  const clamp = (v: number) => Math.max(0, Math.min(count, v));
  if (key === "ArrowUp") return clamp(position - 1);
  if (key === "ArrowDown") return clamp(position + 1);
  if (key === "Home") return 0;
  if (key === "End") return count;
  return null;
}

/** While dragging: the rows whose middle lies above the pointer. */
export function dragPosition(rowMiddles: number[], pointerY: number): number {
  return rowMiddles.filter((m) => m < pointerY).length;
}

export const rollbackValueText = (position: number, count: number) => (position >= count ? "All features" : `${position} of ${count} features`);
export const rollbackTooltip = (position: number, count: number) =>
  position >= count ? "Rollback bar — drag up to roll back" : "Rollback bar — features below are rolled back";
export const rollbackDragText = (target: number, current: number) => `release to roll ${target < current ? "back" : "forward"}`;

/** Moving one step up or down; null outside the list. */
export function moveStep(features: FeatureLike[], id: string, step: -1 | 1): Record<string, unknown> | null {
  const index = features.findIndex((f) => f.id === id);
  const to = index + step;
  if (index < 0 || to < 0 || to >= features.length) return null;
  if (step < 0) {
    const after = features[index - 2]?.id;
    return after ? { op: "move_feature", id, after } : { op: "move_feature", id };
  }
  return { op: "move_feature", id, after: features[index + 1]!.id };
}

/** A dropped row: the feature placed before (top half) or after the target row, if that changes its predecessor. */
export function dropOperation(features: FeatureLike[], dragged: string, target: string, top: boolean): Record<string, unknown> | null {
  if (dragged === target) return null;
  const index = features.findIndex((f) => f.id === dragged);
  if (index < 0) return null;
  const current = features[index - 1]?.id;
  const rest = features.filter((f) => f.id !== dragged);
  const at = rest.findIndex((f) => f.id === target);
  if (at < 0) return null;
  const predecessor = top ? rest[at - 1]?.id : target;
  if (predecessor === current) return null;
  return predecessor ? { op: "move_feature", id: dragged, after: predecessor } : { op: "move_feature", id: dragged };
}

export const kFeatureDragType = "application/x-vantorel-feature";

export type StatusTag = { text: "error" | "warning"; label: string } | { text: "rolled back" | "skipped" | "suppressed" } | null;

export function statusTag(feature: FeatureLike, record: FeatureStatus | undefined, features: readonly FeatureLike[] = []): StatusTag {
  if (!record) return null;
  if (record.status === "error") return { text: "error", label: `Error: ${windowWords(record.message ?? "", features)}` };
  if (record.status === "skipped") return { text: record.message === "rolled back" ? "rolled back" : "skipped" };
  if (record.status === "suppressed" || feature.suppressed) return { text: "suppressed" };
  // A feature that ran but left a warning (copies that cut nothing, a body in pieces) is marked too.
  const warnings = record.status === "ok" ? featureWarnings(record.message) : [];
  if (warnings.length > 0) return { text: "warning", label: `Warning: ${windowWords(warnings.join("; "), features)}` };
  return null;
}

export function rowTooltip(features: FeatureLike[], feature: FeatureLike, record: FeatureStatus | undefined): string {
  const base = `${displayName(features, feature)} · ${kindLabel(feature.type ?? "")}`;
  if (!record) return base;
  switch (record.status) {
    case "error":
      return `${base} — Error: ${record.message ? windowWords(record.message, features) : "failed"}`;
    case "skipped":
      if (record.message === "rolled back") return `${base} — Rolled back (below the rollback bar; drag the bar down to rebuild it)`;
      return record.message ? `${base} — Skipped: ${record.message}` : `${base} — Skipped (an earlier feature failed)`;
    case "suppressed":
      return `${base} — Suppressed`;
    default:
      if (feature.suppressed) return `${base} — Suppressed`;
      return `${base}${record.message ? ` — ${windowWords(record.message, features)}` : ""}${typeof record.ms === "number" ? ` (${durationText(record.ms)})` : ""}`;
  }
}

/** Whether a sketch row is shown: none for suppressed sketches; the stored choice, else unconsumed ones. */
export function sketchShown(features: FeatureLike[], sketch: FeatureLike, visibility: Record<string, boolean>, modelId: string): boolean | null {
  if (sketch.suppressed) return null;
  const stored = visibility[`${modelId}:${sketch.id}`];
  return stored !== undefined ? stored : !isConsumed(features, sketch.id);
}

export function materialText(doc: PartDocument, report: PartReport | null | undefined): string {
  const names = [...new Set(reportBodies(report).map((b) => b.material?.name).filter((n): n is string => typeof n === "string" && n !== ""))];
  if (names.length === 1) return names[0]!;
  if (names.length > 1) return "Mixed materials";
  return materialLabel(doc.material);
}

export function materialTooltip(doc: PartDocument): string {
  const n = (Array.isArray(doc.bodyStyles) ? doc.bodyStyles : []).filter((s) => s && s.material !== undefined && s.material !== null).length;
  return n > 0 ? `${n} body override${n === 1 ? "" : "s"}` : "Material and appearance";
}

/** The total mass when every body has material, mass and volume. */
export function massText(report: PartReport | null | undefined): string | null {
  const bodies = reportBodies(report);
  if (bodies.length === 0 || !bodies.every((b) => b.material && typeof b.mass === "number" && typeof b.volume === "number")) return null;
  const g = bodies.reduce((s, b) => s + (b.mass as number), 0);
  if (g >= 1000) return `${(g / 1000).toFixed(3)} kg`;
  return `${g.toFixed(g < 10 ? 2 : 1)} g`;
}

export function footerText(doc: PartDocument, report: PartReport | null | undefined): { count: string; errors: string | null; time: string | null } {
  const n = Array.isArray(doc.features) ? doc.features.length : 0;
  const records = reportFeatures(report);
  const errors = records.filter((f) => f.status === "error").length;
  const timed = records.filter((f) => typeof f.ms === "number");
  // Features restored from an earlier regeneration report no time of their
  // own, so their sum can read 0.0 ms after real work: the regeneration's own
  // time, where the report has it, is what the rebuild took.
  const whole = typeof report?.regenMs === "number" && Number.isFinite(report.regenMs) ? report.regenMs : null;
  const total = whole ?? (timed.length ? timed.reduce((s, f) => s + (f.ms as number), 0) : null);
  return {
    count: plural(n, "feature", "features"),
    errors: errors ? plural(errors, "error", "errors") : null,
    time: errors ? null : `rebuilt in ${durationText(total)}`,
  };
}

export interface MenuEntry {
  label: string;
  action: string;
  disabled?: boolean;
  shortcut?: string;
  danger?: boolean;
}

/** The context menu of a feature row, separators as "-". */
export function featureMenu(doc: PartDocument, feature: FeatureLike, sketchExport: boolean, shown: boolean | null): Array<MenuEntry | "-"> {
  const features = Array.isArray(doc.features) ? doc.features : [];
  const index = features.findIndex((f) => f.id === feature.id);
  const position = rollbackPosition(doc);
  const out: Array<MenuEntry | "-"> = [
    { label: `Edit ${kindLabel(feature.type ?? "")}…`, action: "edit", shortcut: "Enter" },
    { label: "Rename", action: "rename", shortcut: "F2" },
    { label: feature.suppressed ? "Unsuppress" : "Suppress", action: "suppress" },
  ];
  if (feature.type === "sketch" && !feature.suppressed) out.push({ label: shown ? "Hide sketch" : "Show sketch", action: "toggle-sketch" });
  out.push("-");
  out.push({ label: "Move up", action: "move-up", disabled: index <= 0 });
  out.push({ label: "Move down", action: "move-down", disabled: index >= features.length - 1 });
  out.push("-");
  out.push({ label: "Roll back to here", action: "rollback-here", disabled: position === index + 1 });
  out.push({ label: "Roll back above this", action: "rollback-above", disabled: position === index });
  if (position < features.length) out.push({ label: "Roll to end", action: "rollback-end" });
  if (feature.type === "sketch" && sketchExport) out.push("-", { label: "Export sketch as DXF…", action: "export-dxf" });
  out.push("-", { label: "Delete…", action: "delete", shortcut: "Delete", danger: true });
  return out;
}

/** The rename of a feature: null when the submitted text equals the stored name. */
export function renameOperation(feature: FeatureLike, text: string): Record<string, unknown> | null {
  const t = text.trim();
  const stored = typeof feature.name === "string" ? feature.name : "";
  if (t === stored) return null;
  return { op: "update_feature", id: feature.id, patch: { name: t === "" ? null : t } };
}

export const renamePlaceholder = (features: FeatureLike[], feature: FeatureLike) => unnamedName(features, feature);

export function partRenameOperation(current: string, text: string): Record<string, unknown> | null {
  const t = text.trim();
  return t !== "" && t !== current ? { op: "rename_part", name: t } : null;
}

// ---- Parameters ----------------------------------------------------------

export function parameterNameError(name: string, parameters: Parameter[], own?: string): string | null {
  if (name === "") return "Name required";
  if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(name)) return "Letters, digits and _ only";
  if ((kReservedNames as readonly string[]).includes(name)) return "Reserved name";
  if (parameters.some((p) => p.name === name && p.name !== own)) return "Already exists";
  return null;
}

export function newParameterName(parameters: Parameter[]): string {
  let n = parameters.length + 1;
  while (parameters.some((p) => p.name === `p${n}`)) n++;
  return `p${n}`;
}

export const renameParameter = (doc: PartDocument, oldName: string, newName: string) => renameParameterOps(doc, oldName, newName, renameInExpression);

export function usedBy(doc: PartDocument, name: string): number {
  const refs = parameterReferences(doc as never, name);
  return refs.features.length + refs.parameters.length;
}

export const deleteEntry = (used: number) => (used > 0 ? { label: `Delete (used by ${used})`, disabled: true } : { label: "Delete", disabled: false });

/** A parameter's value in the tree: at most 3 decimals, lengths in the display unit. */
export function parameterValueText(value: number | undefined, unit: string | undefined, display: DisplayUnit, locale?: string): string {
  const u = unit ?? "mm";
  if (value === undefined || !Number.isFinite(value)) return "—";
  if (u === "deg") return `${formatNumber(value, 3, locale)}°`;
  if (u === "") return formatNumber(value, 3, locale);
  return `${formatNumber(value / kUnitFactors[display], 3, locale)} ${display}`;
}

/** The value text beside a slider: 2 decimals (3 for lengths not in mm). */
export function sliderValueText(value: number | undefined, unit: string | undefined, display: DisplayUnit): string {
  const u = unit ?? "mm";
  if (value === undefined || !Number.isFinite(value)) return "—";
  if (u === "deg") return `${value.toFixed(2)}°`;
  if (u === "") return value.toFixed(2);
  return `${(value / kUnitFactors[display]).toFixed(display === "mm" ? 2 : 3)} ${display}`;
}

/** The line under a value driven by an expression: at most 4 decimals, a length in the display unit. */
export function drivenValueLine(value: number | undefined, unit: string | undefined, display: DisplayUnit): string {
  const length = unit !== "deg" && unit !== "";
  const shown = value === undefined || !Number.isFinite(value) ? "—" : String(Number((length ? value / kUnitFactors[display] : value).toFixed(4)));
  return `= ${shown} ${length ? display : unit === "deg" ? "°" : ""} · driven by an expression`;
}

/**
 * The slider drag: changes preview once per frame; the drag ends when the
 * 450 ms timer fires with the pointer up, on a completed change or blur;
 * the end applies the value unless it equals the stored one.
 */
export class SliderDrag {
  private live: number | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private frame: number | null = null;
  private pressed = false;

  constructor(
    private stored: () => number | undefined,
    private deps: {
      preview(value: number): void;
      apply(value: number): void;
      endPreview(): void;
      requestFrame(fn: () => void): number;
      cancelFrame(id: number): void;
      onLive?(value: number | null): void;
    },
  ) {}

  get liveValue(): number | null {
    return this.live;
  }

  change(value: number): void {
    this.live = value;
    this.deps.onLive?.(value);
    if (this.frame === null) {
      this.frame = this.deps.requestFrame(() => {
        this.frame = null;
        if (this.live !== null) this.deps.preview(this.live);
      });
    }
    this.restart();
  }

  pointerDown(): void {
    this.pressed = true;
  }

  pointerUp(): void {
    this.pressed = false;
    this.restart();
  }

  /** A completed change or leaving the slider. */
  finish(): void {
    this.end();
  }

  private restart(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      if (!this.pressed) this.end();
    }, 450);
  }

  private end(): void {
    if (this.live === null) return;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    if (this.frame !== null) this.deps.cancelFrame(this.frame);
    this.frame = null;
    const value = this.live;
    this.live = null;
    this.deps.onLive?.(null);
    if (value === this.stored()) this.deps.endPreview();
    else this.deps.apply(value);
  }
}

/** The external-edit notice while it is younger than 15 s. */
export function externalNotice(edit: Record<string, unknown> | null, now: number): { author: string; text: string } | null {
  if (!edit || typeof edit.at !== "number" || now - edit.at >= 15000) return null;
  const summary = typeof edit.summary === "string" && edit.summary ? `· ${edit.summary}` : "updated the part";
  return { author: String(edit.author ?? ""), text: summary };
}
