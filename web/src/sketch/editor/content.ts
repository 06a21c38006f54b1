// The working content of a sketch session and the rule that names new items.
import type { P2, SketchEntity } from "../geometry";

export interface SketchItem {
  id: string;
  type: string;
  refs: string[];
  value?: number | string;
  reference?: boolean;
  label?: P2;
  [member: string]: unknown;
}

export interface Content {
  entities: SketchEntity[];
  constraints: SketchItem[];
  dimensions: SketchItem[];
}

export const emptyContent = (): Content => ({ entities: [], constraints: [], dimensions: [] });

/** Hands out "<prefix><n>" ids: n is 1 + the largest number already used after that prefix. */
export class IdAllocator {
  private used: string[];

  constructor(content: Content, extra: readonly string[] = []) {
    this.used = [
      ...content.entities.map((e) => e.id),
      ...content.constraints.map((c) => c.id),
      ...content.dimensions.map((d) => d.id),
      ...extra,
    ].filter((id): id is string => typeof id === "string");
  }

  next(prefix: string): string {
    let max = 0;
    for (const id of this.used) {
      if (!id.startsWith(prefix)) continue;
      const rest = id.slice(prefix.length);
      if (/^\d+$/.test(rest)) max = Math.max(max, Number(rest));
    }
    const id = `${prefix}${max + 1}`;
    this.used.push(id);
    return id;
  }
}

/** Reads a sketch's lists as stored; constraints and dimensions without an id get "k<n>" and "d<n>". */
export function contentFromFeature(sketch: Record<string, unknown> | null | undefined): Content {
  const list = (v: unknown) =>
    Array.isArray(v) ? (v.filter((x) => x !== null && typeof x === "object" && !Array.isArray(x)) as Array<Record<string, unknown>>) : [];
  const entities = list(sketch?.entities).map((e) => structuredClone(e)) as SketchEntity[];
  const item = (r: Record<string, unknown>): SketchItem => {
    const copy = structuredClone(r) as SketchItem;
    copy.refs = Array.isArray(r.refs) ? r.refs.map(String) : [];
    copy.type = String(r.type ?? "");
    return copy;
  };
  const constraints = list(sketch?.constraints).map(item);
  const dimensions = list(sketch?.dimensions).map(item);
  const content: Content = { entities, constraints, dimensions };
  const ids = new IdAllocator(content);
  for (const c of constraints) if (typeof c.id !== "string" || c.id === "") c.id = ids.next("k");
  for (const d of dimensions) if (typeof d.id !== "string" || d.id === "") d.id = ids.next("d");
  return content;
}

/** The entity id of a reference: the part before the dot. */
export const entityOfRef = (ref: string): string => {
  const dot = ref.indexOf(".");
  return dot < 0 ? ref : ref.slice(0, dot);
};

export const cloneContent = (c: Content): Content => structuredClone(c);
