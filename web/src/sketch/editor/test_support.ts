// Shared fixtures of the sketch editor's tests: a controller over the page's
// own solver, with the applied operation lists and edit requests recorded.
import { baseFrame, type P2 } from "../geometry";
import { SketchController, type PointerSample } from "./controller";
import { pageServices, type SketchServices } from "./services";

export interface Harness {
  controller: SketchController;
  applied: Array<Array<Record<string, unknown>>>;
  edits: Array<Array<Record<string, unknown>>>;
  solves: number;
}

export function harness(
  feature: Record<string, unknown> | null = null,
  overrides: Partial<SketchServices> = {},
): Harness {
  const h: Harness = { controller: null as unknown as SketchController, applied: [], edits: [], solves: 0 };
  const page = pageServices(() => [], async (ops) => {
    h.applied.push(ops);
    return { document: { features: [] } };
  });
  const services: SketchServices = {
    ...page,
    ...overrides,
    solve: (sketch, dragged) => {
      h.solves++;
      return (overrides.solve ?? page.solve)(sketch, dragged);
    },
  };
  if (overrides.edit) {
    const edit = overrides.edit;
    services.edit = (sketch, edits) => {
      h.edits.push(edits);
      return edit(sketch, edits);
    };
  }
  h.controller = new SketchController({ services, feature, plane: { base: "XY" }, frame: baseFrame("XY") });
  return h;
}

export const sample = (at: P2, extra: Partial<PointerSample> = {}): PointerSample => ({ at, tol: 1, shift: false, grid: 1, ...extra });

/** A press and release at one spot, waiting until the controller is idle. */
export async function click(c: SketchController, at: P2, extra: Partial<PointerSample> = {}): Promise<void> {
  c.pointerDown(sample(at, extra));
  await c.pointerUp(sample(at, extra));
  await c.idle();
}

export async function clicks(c: SketchController, points: P2[]): Promise<void> {
  for (const p of points) await click(c, p);
}
