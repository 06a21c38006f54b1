// The assembly records the interface reads: the document as the shell keeps
// it and the report of its last regeneration.
import type { BodyRecord } from "../bridge/model_source";
import type { Vec3 } from "../viewport/scene_math";

export interface Box {
  min: Vec3;
  max: Vec3;
}

export type ComponentSource = { model: string } | { step: string } | { path: string };

export interface AsmComponent {
  id: string;
  name?: string;
  source: ComponentSource | Record<string, unknown>;
  transform?: unknown;
  fixed?: boolean;
  suppressed?: boolean;
  color?: string;
}

export interface MateRef {
  component: string;
  body?: string;
  // A pick keeps the kind and size of the face it was picked on.
  face?: { near: Vec3[]; surface?: string; radius?: number };
  edge?: { near: Vec3[] };
  [other: string]: unknown;
}

export interface AsmMate {
  id: string;
  name?: string;
  type: string;
  a: MateRef;
  b?: MateRef;
  c?: MateRef;
  d?: MateRef;
  value?: number | string;
  min?: number | string;
  max?: number | string;
  ratio?: number | string;
  flip?: boolean;
  suppressed?: boolean;
}

export interface AsmDocument {
  name: string;
  components: AsmComponent[];
  mates: AsmMate[];
}

export interface SolveRecord {
  status: string;
  dof: number;
  message?: string;
  conflicting?: string[];
}

export interface ComponentReport {
  id: string;
  name: string;
  status: string;
  message?: string;
  fixed: boolean;
  dof: number;
  bbox?: Box | null;
  matrix: number[];
  definition?: string;
}

/** A placed body: the shell's body record, always with its component. */
export interface BodyReport extends Omit<BodyRecord, "name" | "componentId"> {
  componentId: string;
  name?: string;
}

export interface MateReport {
  id: string;
  status: string;
  message?: string;
}

export interface AsmReport {
  revision: number;
  errors: number;
  regenMs?: number;
  solve?: SolveRecord | null;
  components: ComponentReport[];
  bodies: BodyReport[];
  mates: MateReport[];
}

export interface AssemblyState {
  document: AsmDocument;
  report: AsmReport;
}

export const kMateLabels: Record<string, string> = {
  coincident: "Coincident",
  concentric: "Concentric",
  distance: "Distance",
  angle: "Angle",
  parallel: "Parallel",
  perpendicular: "Perpendicular",
  tangent: "Tangent",
  fixed: "Fixed",
  lock: "Lock",
  gear: "Gear",
  rack_pinion: "Rack & pinion",
  cam: "Cam",
  symmetric: "Symmetric",
  width: "Width",
};

export const mateLabel = (type: string) => kMateLabels[type] ?? type;

/** "<n> <noun>" with an "s" when n is not 1. */
export const counted = (n: number, noun: string) => `${n} ${noun}${n === 1 ? "" : "s"}`;

/** A stored value as an assembly state, or null when it is not one. */
export function asAssemblyState(value: unknown): AssemblyState | null {
  if (!value || typeof value !== "object") return null;
  const v = value as { document?: unknown; report?: unknown };
  if (!v.document || typeof v.document !== "object" || !v.report || typeof v.report !== "object") return null;
  const d = v.document as Partial<AsmDocument>;
  const r = v.report as Partial<AsmReport>;
  return {
    document: { ...d, name: typeof d.name === "string" ? d.name : "", components: Array.isArray(d.components) ? d.components : [], mates: Array.isArray(d.mates) ? d.mates : [] },
    report: {
      ...r,
      revision: typeof r.revision === "number" ? r.revision : 0,
      errors: typeof r.errors === "number" ? r.errors : 0,
      components: Array.isArray(r.components) ? r.components : [],
      bodies: Array.isArray(r.bodies) ? r.bodies : [],
      mates: Array.isArray(r.mates) ? r.mates : [],
    },
  };
}
