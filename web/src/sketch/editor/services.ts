// What the sketch session needs of the rest of the page: solving, the shell's
// sketch edits (absent in a browser) and applying the finished sketch. The
// answers come from the shell, so they are read member by member.
import type { Parameter } from "../../expr/parameters";
import type { P2, P3, PlaneFrame, SketchEntity, TextOutlines } from "../geometry";
import { solveSketchInPage } from "../solve_fallback";
import type { DragRequest } from "../solver";
import type { SketchItem } from "./content";

export interface SketchRecord {
  type: "sketch";
  id?: string;
  plane: unknown;
  profiles: unknown[];
  entities: SketchEntity[];
  constraints: SketchItem[];
  dimensions: SketchItem[];
}

export interface SketchServices {
  solve(sketch: SketchRecord, dragged: DragRequest | null): Promise<unknown>;
  /** The shell's sketch edits; null when the page has no shell to run them. */
  edit: ((sketch: SketchRecord, edits: Array<Record<string, unknown>>) => Promise<unknown>) | null;
  /** Applies one operation list through the part controller, strict and quiet; answers the new part state. */
  apply(ops: Array<Record<string, unknown>>): Promise<unknown>;
}

export type Status = "fully_constrained" | "under_constrained" | "over_constrained" | "failed";

export interface Report {
  solved: boolean;
  status: Status;
  dof: number;
  message: string | null;
  redundant: string[];
  conflicting: string[];
  underConstrained: string[];
}

export interface SolveAnswer {
  entities: SketchEntity[] | null;
  report: Report;
  regions: number;
  openSegments: string[];
  /** Entities inside an outline (dividing it, or drawn over its edge): not used as profiles. */
  innerSegments: string[];
  profileError: string | null;
  frame: PlaneFrame | null;
  outlines: TextOutlines;
}

export interface EditAnswer extends SolveAnswer {
  constraints: SketchItem[] | null;
  dimensions: SketchItem[] | null;
  created: string[];
  notes: string[];
}

const isObject = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === "object" && !Array.isArray(v);
const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);
const unquote = (s: string) => (s.length >= 2 && s.startsWith("'") && s.endsWith("'") ? s.slice(1, -1) : s);
const vec3 = (v: unknown): P3 | null =>
  Array.isArray(v) && v.length === 3 && v.every((x) => typeof x === "number" && Number.isFinite(x)) ? [v[0], v[1], v[2]] : null;
const point2 = (v: unknown): P2 | null =>
  Array.isArray(v) && v.length >= 2 && typeof v[0] === "number" && typeof v[1] === "number" && Number.isFinite(v[0]) && Number.isFinite(v[1]) ? [v[0], v[1]] : null;

/** A frame {origin, uAxis, vAxis, normal}; null unless all four are finite 3-vectors. */
export function readFrame(v: unknown): PlaneFrame | null {
  if (!isObject(v)) return null;
  const origin = vec3(v.origin);
  const u = vec3(v.uAxis);
  const vv = vec3(v.vAxis);
  const normal = vec3(v.normal);
  return origin && u && vv && normal ? { origin, u, v: vv, normal } : null;
}

const kStatuses: readonly Status[] = ["fully_constrained", "under_constrained", "over_constrained", "failed"];

/** Reads a solve answer; members of the wrong shape count as absent. */
export function readSolveAnswer(v: unknown): SolveAnswer {
  const a = isObject(v) ? v : {};
  const status = kStatuses.includes(a.status as Status) ? (a.status as Status) : "failed";
  const entities = Array.isArray(a.entities)
    ? (a.entities.filter((e) => isObject(e) && typeof e.id === "string" && typeof e.type === "string") as SketchEntity[])
    : null;
  const outlines: TextOutlines = {};
  if (Array.isArray(a.outlines)) {
    for (const o of a.outlines) {
      if (!isObject(o) || typeof o.id !== "string" || !Array.isArray(o.loops)) continue;
      outlines[o.id] = o.loops.filter(Array.isArray).map((loop: unknown[]) => loop.map(point2).filter((p): p is P2 => p !== null));
    }
  }
  return {
    entities,
    report: {
      solved: a.solved === true,
      status,
      dof: typeof a.dof === "number" && Number.isFinite(a.dof) ? a.dof : 0,
      message: typeof a.message === "string" ? a.message : null,
      redundant: texts(a.redundant).map(unquote),
      conflicting: texts(a.conflicting).map(unquote),
      underConstrained: texts(a.underConstrained),
    },
    regions: typeof a.regions === "number" && Number.isFinite(a.regions) && a.regions >= 0 ? a.regions : 0,
    openSegments: texts(a.openSegments),
    innerSegments: texts(a.innerSegments),
    profileError: typeof a.profileError === "string" ? a.profileError : null,
    frame: readFrame(a.frame),
    outlines,
  };
}

export function readEditAnswer(v: unknown): EditAnswer {
  const a = isObject(v) ? v : {};
  const items = (x: unknown) =>
    Array.isArray(x)
      ? x.filter(isObject).map((r) => ({ ...r, type: String(r.type ?? ""), refs: texts(r.refs) }) as SketchItem)
      : null;
  return {
    ...readSolveAnswer(v),
    constraints: items(a.constraints),
    dimensions: items(a.dimensions),
    created: texts(a.created),
    notes: texts(a.notes),
  };
}

/** The shell's answers through its commands; `apply` is the part controller's commit. */
export function shellServices(
  source: {
    solveSketch(modelId: string, sketch: unknown, dragged?: unknown): Promise<unknown>;
    editSketch?(modelId: string, sketch: unknown, edits: unknown[]): Promise<unknown>;
  },
  modelId: string,
  apply: SketchServices["apply"],
): SketchServices {
  return {
    solve: (sketch, dragged) => source.solveSketch(modelId, sketch, dragged),
    edit: typeof source.editSketch === "function" ? (sketch, edits) => source.editSketch!(modelId, sketch, edits) : null,
    apply,
  };
}

/** Solving in the page with the part's parameters; no sketch edits. */
export function pageServices(parameters: () => Parameter[], apply: SketchServices["apply"]): SketchServices {
  return {
    solve: async (sketch, dragged) => solveSketchInPage(parameters(), sketch, dragged),
    edit: null,
    apply,
  };
}
