// Small assemblies and a recording viewport for the assembly tests.
import { fixtureBytes } from "../mesh/kdm_fixtures";
import type { KdmMesh } from "../mesh/kdm";
import type { AssemblyViewport } from "./controller";
import { identity, translation } from "./matrix";
import type { AsmMate, AssemblyState, ComponentReport } from "./types";
import type { Vec3 } from "../viewport/scene_math";

export interface ComponentShape {
  id: string;
  name?: string;
  fixed?: boolean;
  dof?: number;
  status?: string;
  message?: string;
  at?: Vec3;
  size?: number;
  suppressed?: boolean;
  bodies?: number;
  definition?: string;
}

/** An assembly of unit-boxed components, each one body "<id>/b0" (more as "<id>/b1"…). */
export function assembly(
  components: ComponentShape[],
  options: { revision?: number; name?: string; mates?: AsmMate[]; mateStatus?: Record<string, { status: string; message?: string }>; solve?: AssemblyState["report"]["solve"]; errors?: number } = {},
): AssemblyState {
  const reports: ComponentReport[] = components.map((c) => {
    const at = c.at ?? [0, 0, 0];
    const size = c.size ?? 10;
    return {
      id: c.id,
      name: c.name ?? c.id.toUpperCase(),
      status: c.status ?? "ok",
      message: c.message,
      fixed: c.fixed ?? false,
      dof: c.dof ?? 6,
      bbox: { min: at, max: [at[0] + size, at[1] + size, at[2] + size] },
      matrix: c.at ? translation(c.at) : identity(),
      definition: c.definition ?? `def-${c.id}`,
    };
  });
  const mates = options.mates ?? [];
  return {
    document: {
      name: options.name ?? "Box",
      components: components.map((c) => ({ id: c.id, name: c.name, source: { path: `/p/${c.id}.vtpt` }, fixed: c.fixed, suppressed: c.suppressed })),
      mates,
    },
    report: {
      revision: options.revision ?? 1,
      errors: options.errors ?? 0,
      regenMs: 3,
      solve: options.solve === undefined ? { status: "under_constrained", dof: 6 } : options.solve,
      components: reports,
      bodies: components.flatMap((c, i) =>
        Array.from({ length: c.bodies ?? 1 }, (_, k) => ({
          bodyId: `${c.id}/b${k}`,
          componentId: c.id,
          meshPath: `/m/${c.definition ?? c.id}-${k}.kdm`,
          transform: reports[i]!.matrix,
          bbox: reports[i]!.bbox,
        })),
      ),
      mates: mates.map((m) => ({ id: m.id, status: "ok", ...options.mateStatus?.[m.id] })),
    },
  };
}

export class RecordingViewport implements AssemblyViewport {
  isDisposed = false;
  bodies = new Map<string, { mesh: KdmMesh; color?: string; visible?: boolean }>();
  transforms = new Map<string, number[]>();
  loads: string[] = [];
  fits = 0;
  fitted: string[] = [];
  loadBody(key: string, mesh: KdmMesh, o: { color?: string; visible?: boolean }) {
    this.loads.push(key);
    this.bodies.set(key, { mesh, ...o });
  }
  removeBody(key: string) {
    this.bodies.delete(key);
  }
  hasBody(key: string) {
    return this.bodies.has(key);
  }
  bodyIds() {
    return [...this.bodies.keys()];
  }
  batchBodies<T>(fn: () => T) {
    return fn();
  }
  setBodyAppearance() {}
  setBodyTransform(key: string, m: ArrayLike<number> | null) {
    if (m === null) this.transforms.delete(key);
    else this.transforms.set(key, Array.from(m));
  }
  /** The translation of a body's display transform (given column-major), or null without one. */
  shift(key: string): Vec3 | null {
    const m = this.transforms.get(key);
    return m ? [m[12]!, m[13]!, m[14]!] : null;
  }
  getStats() {
    return { bodies: this.bodies.size, triangles: 0, faces: 0, edges: 0 };
  }
  fitAll() {
    this.fits++;
  }
  fitBody(key: string) {
    this.fitted.push(key);
  }
}

export const meshBytes = () => fixtureBytes("tetrahedron");
