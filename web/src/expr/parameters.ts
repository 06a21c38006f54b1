// A part's parameter table evaluated in dependency order, with cycles named,
// and the parameter-level edits built on the expression functions.
import { evaluateValue, ExprError, type StoredValue } from "./expressions";

export interface Parameter {
  name: string;
  value: StoredValue;
  min?: number;
  max?: number;
  unit?: string;
  description?: string;
}

/**
 * What one set_parameter operation changes: the value (a new parameter's
 * unit, range and description may come with it), the unit alone, or the
 * slider range alone.
 */
export type ParameterChange =
  | { value: StoredValue; unit?: string; min?: number; max?: number; description?: string }
  | { unit: string }
  | { min: number; max: number };

/** The part operation that sets a parameter: every caller builds it here. */
export function setParameterOp(name: string, change: ParameterChange): Record<string, unknown> {
  return { op: "set_parameter", name, ...change };
}

export interface EvaluatedParameters {
  values: Map<string, number>;
  errors: Map<string, string>;
}

export function evaluateParameters(parameters: Parameter[]): EvaluatedParameters {
  const byName = new Map<string, Parameter>();
  for (const p of parameters) byName.set(p.name, p);
  const values = new Map<string, number>();
  const errors = new Map<string, string>();
  const visiting = new Set<string>();
  const done = new Set<string>();

  // undefined: unknown (not a parameter, or failed)
  const evaluate = (name: string, path: string[]): number | undefined => {
    if (values.has(name)) return values.get(name);
    if (errors.has(name) || done.has(name)) return undefined;
    const p = byName.get(name);
    if (!p) return undefined;
    if (visiting.has(name)) {
      const from = path.indexOf(name);
      const cycle = [...path.slice(from), name].join(" → ");
      for (const n of path.slice(from)) if (!errors.has(n)) errors.set(n, `Circular reference: ${cycle}`);
      return undefined;
    }
    visiting.add(name);
    const inner = [...path, name];
    try {
      const v = evaluateValue(p.value, (m) => {
        if (m === "pi") return undefined; // constants never reach the resolver
        if (!byName.has(m)) return undefined;
        const r = evaluate(m, inner);
        if (r !== undefined) return r;
        const own = errors.get(name);
        if (own !== undefined) throw new ExprError(own);
        const theirs = errors.get(m) ?? "";
        throw new ExprError(theirs.startsWith("Circular") ? theirs : `Depends on "${m}", which has an error`);
      });
      if (!errors.has(name)) values.set(name, v);
    } catch (error) {
      if (!errors.has(name)) errors.set(name, error instanceof Error ? error.message : String(error));
    }
    visiting.delete(name);
    done.add(name);
    return values.get(name);
  };

  for (const p of parameters) if (!values.has(p.name) && !errors.has(p.name)) evaluate(p.name, []);
  // A later duplicate's result is the name's result; the table holds each name once.
  return { values, errors };
}

/** Whether a text names `name` as a whole word (and not after a "." or inside a number). */
export function textReferences(text: string, name: string): boolean {
  if (name === "") return false;
  let from = 0;
  for (;;) {
    const at = text.indexOf(name, from);
    if (at < 0) return false;
    const before = at > 0 ? text[at - 1]! : "";
    const after = text[at + name.length] ?? "";
    if (!/[A-Za-z0-9_.]/.test(before) && !/[A-Za-z0-9_]/.test(after)) return true;
    from = at + 1;
  }
}

const kSkippedMembers = new Set([
  "id", "type", "name", "kind", "sketch", "target", "operation", "direction_mode", "axis_name", "features",
  "sections", "orientation", "pull", "plane_kind", "suppressed", "description", "standard", "fit", "thread",
  "threadClass",
]);

// Members that hold a keyword as a text and expressions otherwise: a plane's
// "base": "XY" but a cylinder's "base": ["bx", 0, 8], a face's "normal": "+Z"
// but a plane's "normal": [0, 0, "n"].
const kKeywordTexts = new Set(["endCondition", "size", "base", "normal"]);

function skipped(key: string, value: unknown): boolean {
  if (kSkippedMembers.has(key)) return true;
  return kKeywordTexts.has(key) && typeof value === "string";
}

/** The record with every referencing text passed through `map`. */
function mapTexts(value: unknown, map: (text: string) => string): unknown {
  if (typeof value === "string") return map(value);
  if (Array.isArray(value)) return value.map((v) => mapTexts(v, map));
  if (value && typeof value === "object") {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value)) out[k] = skipped(k, v) ? v : mapTexts(v, map);
    return out;
  }
  return value;
}

function featureReferences(feature: unknown, name: string): boolean {
  let found = false;
  mapTexts(feature, (t) => {
    if (textReferences(t, name)) found = true;
    return t;
  });
  return found;
}

export interface PartDocumentLike {
  parameters?: Parameter[];
  features?: Array<{ id: string; type?: string } & Record<string, unknown>>;
}

export function parameterReferences(doc: PartDocumentLike, name: string): { features: string[]; parameters: string[] } {
  return {
    features: (doc.features ?? []).filter((f) => featureReferences(f, name)).map((f) => f.id),
    parameters: (doc.parameters ?? [])
      .filter((p) => p.name !== name && typeof p.value === "string" && textReferences(p.value, name))
      .map((p) => p.name),
  };
}

export type Renamer = (value: StoredValue, oldName: string, newName: string) => StoredValue;

export function renameParameterOps(doc: PartDocumentLike, oldName: string, newName: string, renamer: Renamer): Array<Record<string, unknown>> {
  const old = (doc.parameters ?? []).find((p) => p.name === oldName);
  if (!old) return [];
  const ops: Array<Record<string, unknown>> = [];
  const { min, max, unit, description } = old;
  const kept = Object.fromEntries(Object.entries({ min, max, unit, description }).filter(([, v]) => v !== undefined));
  ops.push(setParameterOp(newName, { value: typeof old.value === "string" ? renamer(old.value, oldName, newName) : old.value, ...kept }));
  const refs = parameterReferences(doc, oldName);
  for (const name of refs.parameters) {
    const p = doc.parameters!.find((q) => q.name === name)!;
    ops.push(setParameterOp(name, { value: renamer(p.value, oldName, newName) }));
  }
  for (const id of refs.features) {
    const f = doc.features!.find((g) => g.id === id)!;
    const renamed = mapTexts(f, (t) => (textReferences(t, oldName) ? String(renamer(t, oldName, newName)) : t)) as Record<string, unknown>;
    const patch: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(renamed)) {
      if (k === "id" || k === "type") continue;
      if (JSON.stringify(v) !== JSON.stringify(f[k])) patch[k] = v;
    }
    ops.push({ op: "update_feature", id, patch });
  }
  ops.push({ op: "delete_parameter", name: oldName });
  return ops;
}

export function sliderRange(v: number, p: Pick<Parameter, "min" | "max" | "unit">): { min: number; max: number; step: number } {
  const unitless = p.unit === "";
  const half = Math.max(Math.abs(v) * 0.5, unitless ? 3 : 10);
  let min = p.min ?? v - half;
  let max = p.max ?? v + half;
  if (p.min === undefined && v >= 0 && min < 0) min = unitless ? Math.min(1, v) : 0;
  if (max <= min) max = min + 1;
  const s = max - min;
  const step = unitless ? 1 : s <= 2 ? 0.01 : s <= 20 ? 0.1 : s <= 200 ? 0.5 : 1;
  return { min, max, step };
}
