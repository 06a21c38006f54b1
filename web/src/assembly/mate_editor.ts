// The mate editor's form: entity slots filled from the viewport selection,
// the types the shell suggests for the first two, the value or limits, and
// the one add_mate or update_mate operation it sends on apply.
import type { KdmMesh } from "../mesh/kdm";
import { splitBodyKey } from "../store/body_keys";
import type { EntityRef, UiStore } from "../store/ui_store";
import type { Vec3 } from "../viewport/scene_math";
import type { AssemblyController } from "./controller";
import { round4 } from "./matrix";
import { mateLabel, type AsmMate, type MateRef } from "./types";

export type Slot = "a" | "b" | "c" | "d";

export interface EntityDescription {
  kind: string;
  surface: string;
  radius?: number;
}
export interface MateOptionsAnswer {
  types: string[];
  a?: EntityDescription;
  b?: EntityDescription;
}

export const kDefaultTypes = ["coincident", "concentric", "distance", "parallel", "perpendicular", "angle", "tangent"];
const kMoreTypes = ["gear", "rack_pinion", "cam", "symmetric", "width", "lock", "fixed"];

export const kTwoComponents = "Pick entities on at least two different components.";
export const kMateFailed = "The mate could not be added";

export function slotsOf(type: string | null): Slot[] {
  if (type === "fixed") return ["a"];
  if (type === "symmetric") return ["a", "b", "c"];
  if (type === "width") return ["a", "b", "c", "d"];
  return ["a", "b"];
}

const kPrompts: Record<string, Partial<Record<Slot, string>>> = {
  gear: { a: "First gear axis", b: "Second gear axis" },
  rack_pinion: { a: "Pinion axis", b: "Rack direction (straight edge)" },
  cam: { a: "Cam face", b: "Follower point, sphere or circle" },
  symmetric: { c: "Symmetry plane" },
  width: { a: "Slot face 1", b: "Slot face 2", c: "Tab face 1", d: "Tab face 2" },
};
export const slotPrompt = (type: string | null, slot: Slot) => (type && kPrompts[type]?.[slot]) || "Pick a face or edge";

/** The answer's types (else the common ones), then the remaining types not yet listed. */
export function offeredTypes(answer: MateOptionsAnswer | null): string[] {
  const first = answer && answer.types.length > 0 ? answer.types : kDefaultTypes;
  const out = [...new Set(first)];
  for (const t of kMoreTypes) if (!out.includes(t)) out.push(t);
  return out;
}

export const unitOf = (type: string | null): "mm" | "°" | null => (type === "distance" || type === "rack_pinion" ? "mm" : type === "angle" ? "°" : null);
export const takesLimit = (type: string | null) => type === "distance" || type === "angle";

export function valueField(type: string): { label: string; placeholder: string; aria: string } {
  if (type === "angle") return { label: "Angle", placeholder: "90", aria: "Angle (degrees)" };
  if (type === "rack_pinion") return { label: "Travel / turn", placeholder: "62.832", aria: "Rack travel per pinion revolution (mm)" };
  return { label: "Distance", placeholder: "10", aria: "Distance (mm)" };
}

const kFlipLabels: Record<string, string> = {
  tangent: "Other side / inside",
  gear: "Same direction (internal gear, belt)",
  rack_pinion: "Reverse direction",
  cam: "Follower inside",
  coincident: "Flip alignment",
  distance: "Flip alignment",
  angle: "Flip alignment",
};
export const flipLabel = (type: string | null) => (type ? (kFlipLabels[type] ?? null) : null);

/** Blank → absent; a finite number → that number; else the trimmed text (an expression). */
export function readNumber(text: string): number | string | undefined {
  const t = text.trim();
  if (t === "") return undefined;
  const n = Number(t);
  return Number.isFinite(n) ? n : t;
}

/** What a slot's reference points at. */
export function refWhat(ref: MateRef): string {
  if (ref.face) return "face";
  if (ref.edge) return "edge";
  if (ref.vertex) return "vertex";
  if (ref.point) return "point";
  if (ref.axis) return `${typeof ref.axis === "string" ? ref.axis : String((ref.axis as { name?: unknown }).name ?? "")} axis`;
  if (ref.plane) return `${typeof ref.plane === "string" ? ref.plane : String((ref.plane as { name?: unknown }).name ?? "")} plane`;
  return "component";
}

const kRecordedSurfaces = new Set(["plane", "cylinder", "sphere"]);

/**
 * A face picked by one point, with the kind and size of the face it was
 * picked on as the options answer describes it: the mate then keeps that
 * face, and breaks saying where the point lands rather than taking another
 * face the point comes nearer to when the part changes. Anything else is
 * returned unchanged.
 */
export function recordedPick(ref: MateRef, described: EntityDescription | undefined): MateRef {
  const face = ref.face;
  if (!face || !described || !kRecordedSurfaces.has(described.surface)) return ref;
  if (Object.keys(face).length !== 1 || !Array.isArray(face.near) || face.near.length !== 1) return ref;
  const recorded: NonNullable<MateRef["face"]> = { near: face.near, surface: described.surface };
  if (described.surface !== "plane" && typeof described.radius === "number" && Number.isFinite(described.radius)) recorded.radius = round4(described.radius);
  return { ...ref, face: recorded };
}

export function describeEntity(d: EntityDescription): string {
  const base = d.surface === "datum" ? `datum ${d.kind}` : d.surface;
  return typeof d.radius === "number" ? `${base} · r ${d.radius.toFixed(2)} mm` : base;
}

// ---- sample points on display meshes

function faceIndex(mesh: KdmMesh, id: number): number {
  const at = Array.prototype.indexOf.call(mesh.faceIds, id) as number;
  return at >= 0 ? at : id < mesh.faceCount ? id : -1;
}

/** The centroid of the face's largest triangle. */
export function faceSamplePoint(mesh: KdmMesh, id: number): Vec3 | null {
  const f = faceIndex(mesh, id);
  if (f < 0) return null;
  const start = mesh.faceRanges[2 * f]!;
  const end = start + mesh.faceRanges[2 * f + 1]!;
  const p = (i: number): Vec3 => [mesh.positions[3 * i]!, mesh.positions[3 * i + 1]!, mesh.positions[3 * i + 2]!];
  let best: Vec3 | null = null;
  let bestArea = -1;
  for (let k = start; k + 2 < end; k += 3) {
    const a = p(mesh.indices[k]!);
    const b = p(mesh.indices[k + 1]!);
    const c = p(mesh.indices[k + 2]!);
    const u = [b[0] - a[0], b[1] - a[1], b[2] - a[2]];
    const v = [c[0] - a[0], c[1] - a[1], c[2] - a[2]];
    const area = Math.hypot(u[1]! * v[2]! - u[2]! * v[1]!, u[2]! * v[0]! - u[0]! * v[2]!, u[0]! * v[1]! - u[1]! * v[0]!);
    if (area > bestArea) {
      bestArea = area;
      best = [(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3];
    }
  }
  return best;
}

/** The point halfway along the edge's polyline by length. */
export function edgeMidPoint(mesh: KdmMesh, id: number): Vec3 | null {
  let e = Array.prototype.indexOf.call(mesh.edgeIds, id) as number;
  if (e < 0) e = id < mesh.edgeCount ? id : -1;
  if (e < 0) return null;
  const start = mesh.edgeRanges[2 * e]!;
  const count = mesh.edgeRanges[2 * e + 1]!;
  if (count === 0) return null;
  const p = (i: number): Vec3 => [mesh.edgePoints[3 * i]!, mesh.edgePoints[3 * i + 1]!, mesh.edgePoints[3 * i + 2]!];
  const lengths: number[] = [];
  let total = 0;
  for (let k = 1; k < count; k++) {
    const a = p(start + k - 1);
    const b = p(start + k);
    const l = Math.hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    lengths.push(l);
    total += l;
  }
  let left = total / 2;
  for (let k = 1; k < count; k++) {
    const l = lengths[k - 1]!;
    if (left <= l && l > 0) {
      const a = p(start + k - 1);
      const b = p(start + k);
      const t = left / l;
      return [a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])];
    }
    left -= l;
  }
  return p(start + count - 1);
}

// ---- the form

export interface MateForm {
  slots: Partial<Record<Slot, MateRef>>;
  active: Slot;
  type: string | null;
  value: string;
  limit: boolean;
  min: string;
  max: string;
  ratio: string;
  flip: boolean;
  options: MateOptionsAnswer | null;
  error: string | null;
  busy: boolean;
}

export interface MateEditorRequest {
  modelId: string;
  mateId?: string | null;
  type?: string | null;
}

const text = (v: unknown) => (v === undefined || v === null ? "" : String(v));

export function initialForm(request: MateEditorRequest, mate: AsmMate | null): MateForm {
  if (!mate) {
    return { slots: {}, active: "a", type: request.type ?? null, value: "", limit: false, min: "", max: "", ratio: "1", flip: false, options: null, error: null, busy: false };
  }
  const slots: Partial<Record<Slot, MateRef>> = {};
  for (const s of ["a", "b", "c", "d"] as const) if (mate[s]) slots[s] = mate[s];
  return {
    slots,
    active: "a",
    type: mate.type,
    value: text(mate.value),
    limit: mate.min !== undefined && mate.min !== null ? true : mate.max !== undefined && mate.max !== null,
    min: text(mate.min),
    max: text(mate.max),
    ratio: mate.ratio === undefined || mate.ratio === null ? "1" : String(mate.ratio),
    flip: mate.flip === true,
    options: null,
    error: null,
    busy: false,
  };
}

/** True when every slot is filled and they name fewer than two components. */
export function needsTwoComponents(form: MateForm): boolean {
  const slots = slotsOf(form.type);
  if (slots.length < 2 || !slots.every((s) => form.slots[s])) return false;
  return new Set(slots.map((s) => form.slots[s]!.component)).size < 2;
}

export function canApply(form: MateForm, hasController: boolean): boolean {
  if (!hasController || !form.type || form.busy) return false;
  const slots = slotsOf(form.type);
  if (!slots.every((s) => form.slots[s]) || needsTwoComponents(form)) return false;
  if (unitOf(form.type)) {
    if (form.limit && takesLimit(form.type)) {
      if (form.min.trim() === "" && form.max.trim() === "") return false;
    } else if (form.value.trim() === "") return false;
  }
  if (form.type === "gear") {
    const r = Number(form.ratio.trim());
    if (form.ratio.trim() === "" || !Number.isFinite(r) || r <= 0) return false;
  }
  return true;
}

/** The mate record of a complete form. */
export function buildMate(form: MateForm): Record<string, unknown> {
  const type = form.type!;
  const slots = slotsOf(type);
  const componentOnly = (r: MateRef) => ({ component: r.component });
  const mate: Record<string, unknown> = { type };
  mate.a = type === "fixed" || type === "lock" ? componentOnly(form.slots.a!) : form.slots.a;
  if (slots.includes("b")) mate.b = type === "lock" ? componentOnly(form.slots.b!) : form.slots.b;
  for (const s of ["c", "d"] as const) if (slots.includes(s) && form.slots[s]) mate[s] = form.slots[s];
  const limit = form.limit && takesLimit(type);
  if (unitOf(type) && !limit) {
    const v = readNumber(form.value);
    if (v !== undefined) mate.value = v;
  }
  if (limit) {
    const min = readNumber(form.min);
    const max = readNumber(form.max);
    if (min !== undefined) mate.min = min;
    if (max !== undefined) mate.max = max;
  }
  if (type === "gear") mate.ratio = readNumber(form.ratio) ?? 1;
  if (form.flip && flipLabel(type)) mate.flip = true;
  return mate;
}

/** The update patch: the mate plus null for every member the new form no longer has. */
export function buildPatch(form: MateForm): Record<string, unknown> {
  const mate = buildMate(form);
  const slots = slotsOf(form.type);
  const patch: Record<string, unknown> = { ...mate };
  for (const k of ["value", "min", "max"]) if (!(k in mate)) patch[k] = null;
  if (form.type !== "gear") patch.ratio = null;
  if (!("flip" in mate)) patch.flip = null;
  for (const s of ["b", "c", "d"] as const) if (!slots.includes(s)) patch[s] = null;
  return patch;
}

/** After filling `slot`: the next empty slot after it, else the first empty one, else the one after it. */
export function nextActive(form: MateForm, slot: Slot): Slot {
  const slots = slotsOf(form.type);
  const at = Math.max(0, slots.indexOf(slot));
  for (let i = at + 1; i < slots.length; i++) if (!form.slots[slots[i]!]) return slots[i]!;
  const empty = slots.find((s) => !form.slots[s]);
  return empty ?? slots[(at + 1) % slots.length]!;
}

export interface MateEditorDeps {
  store: UiStore;
  controller: Pick<AssemblyController, "refForPick" | "mateOptions" | "apply" | "state"> | null;
  /** The display mesh of a body, for the sample point of a picked face or edge. */
  meshOf(bodyKey: string): KdmMesh | null;
  onChange?(form: MateForm): void;
}

const entityKey = (e: EntityRef) => `${e.bodyId}\u0000${e.kind}\u0000${e.id ?? ""}`;

/** One open editor: its form, the selection items it has taken, and its requests in order. */
export class MateEditorSession {
  form: MateForm;
  readonly mate: AsmMate | null;
  private seen = new Set<string>();
  private optionsRequest = 0;
  private stop: (() => void) | null = null;

  constructor(
    readonly request: MateEditorRequest,
    private deps: MateEditorDeps,
  ) {
    const mates = deps.controller?.state(request.modelId)?.document.mates ?? [];
    this.mate = request.mateId ? (mates.find((m) => m.id === request.mateId) ?? null) : null;
    this.form = initialForm(request, this.mate);
    // What is selected when the editor opens was chosen before it: take it too.
    this.takeSelection(deps.store.getState().selection);
    let last = deps.store.getState().selection;
    this.stop = deps.store.subscribe((s) => {
      if (s.selection === last) return;
      last = s.selection;
      this.takeSelection(s.selection);
    });
    if (this.form.slots.a && this.form.slots.b) void this.askOptions();
  }

  get title(): string {
    return this.mate ? `Edit ${this.mate.id}` : "Mate";
  }
  get dialogLabel(): string {
    return this.mate ? "Edit mate" : "New mate";
  }
  get applyLabel(): string {
    return this.mate ? "Update" : "Add mate";
  }
  get enabled(): boolean {
    return canApply(this.form, !!this.deps.controller);
  }

  dispose(): void {
    this.stop?.();
    this.stop = null;
  }

  private set(patch: Partial<MateForm>): void {
    this.form = { ...this.form, ...patch };
    this.deps.onChange?.(this.form);
  }

  takeSelection(selection: EntityRef[]): void {
    const ctl = this.deps.controller;
    if (!ctl) return;
    for (const e of selection) {
      const key = entityKey(e);
      if (this.seen.has(key)) continue;
      this.seen.add(key);
      if (e.kind !== "face" && e.kind !== "edge") continue;
      if (splitBodyKey(e.bodyId).modelId !== this.request.modelId || e.id === undefined) continue;
      const mesh = this.deps.meshOf(e.bodyId);
      const point = mesh && (e.kind === "face" ? faceSamplePoint(mesh, e.id) : edgeMidPoint(mesh, e.id));
      if (!point) continue;
      const ref = ctl.refForPick(this.request.modelId, e.bodyId, e.kind, point);
      if (!ref) continue;
      this.fill(this.form.active, ref);
    }
  }

  fill(slot: Slot, ref: MateRef): void {
    const slots = { ...this.form.slots, [slot]: ref };
    const pairChanged = slot === "a" || slot === "b";
    this.set({ slots, error: null });
    this.set({ active: nextActive(this.form, slot) });
    if (pairChanged && slots.a && slots.b) void this.askOptions();
  }

  clear(slot: Slot): void {
    const slots = { ...this.form.slots };
    delete slots[slot];
    this.set({ slots, active: slot });
  }

  activate(slot: Slot): void {
    this.set({ active: slot });
  }

  chooseType(type: string): void {
    this.set({ type, active: slotsOf(type).includes(this.form.active) ? this.form.active : "a" });
  }

  edit(patch: Partial<Pick<MateForm, "value" | "limit" | "min" | "max" | "ratio" | "flip">>): void {
    this.set(patch);
  }

  private async askOptions(): Promise<void> {
    const ctl = this.deps.controller;
    const { a, b } = this.form.slots;
    if (!ctl || !a || !b) return;
    const ticket = ++this.optionsRequest;
    const answer = (await ctl.mateOptions(this.request.modelId, a, b)) as MateOptionsAnswer | null;
    if (ticket !== this.optionsRequest || !answer || !Array.isArray(answer.types)) return;
    const options = { ...answer, types: answer.types.filter((t): t is string => typeof t === "string") };
    const slots = { ...this.form.slots };
    for (const [s, sent] of [["a", a], ["b", b]] as const) if (slots[s] === sent) slots[s] = recordedPick(sent, options[s]);
    this.set({ options, slots, type: this.form.type ?? options.types[0] ?? null });
  }

  /** Sends the mate; true when the editor should close. */
  async apply(): Promise<boolean> {
    const ctl = this.deps.controller;
    if (!ctl || !this.enabled) return false;
    this.set({ busy: true });
    const ops = this.mate ? [{ op: "update_mate", id: this.mate.id, patch: buildPatch(this.form) }] : [{ op: "add_mate", mate: buildMate(this.form) }];
    const result = await ctl.apply(this.request.modelId, ops, { quiet: true });
    if (result.ok) {
      this.deps.store.getState().setSelection([]);
      this.set({ busy: false });
      this.dispose();
      return true;
    }
    this.set({ busy: false, error: result.error.message || kMateFailed });
    return false;
  }

  /** The slot's text: "<component> · <what>" when set, else its prompt; with a second line from the options answer for a and b. */
  slotText(slot: Slot): { text: string; detail: string | null } {
    const ref = this.form.slots[slot];
    if (!ref) return { text: slotPrompt(this.form.type, slot), detail: null };
    const state = this.deps.controller?.state(this.request.modelId);
    const name = state?.report.components.find((c) => c.id === ref.component)?.name || state?.document.components.find((c) => c.id === ref.component)?.name || ref.component;
    const described = (slot === "a" || slot === "b") && this.form.options ? this.form.options[slot] : undefined;
    return { text: `${name} · ${refWhat(ref)}`, detail: described ? describeEntity(described) : null };
  }

  suggestion(): string | null {
    const o = this.form.options;
    if (!o || o.types.length === 0 || !o.a || !o.b) return null;
    return `Suggested for ${o.a.kind} + ${o.b.kind}: ${mateLabel(o.types[0]!)}`;
  }
}
