// Fetching, decoding and showing body meshes. Only the latest load of a
// model reaches the viewport (a generation number per model); a failed
// fetch leaves the previous meshes shown. A model's meshes are made ready
// for the view in slices of the page's time, so that a large one does not
// hold the page; they reach the view together once all are ready, so the
// view shows the model whole, the revision before it until then.
import { errorText } from "../bridge/errors";
import type { BodyRecord, ModelSummary } from "../bridge/model_source";
import { bodyKey } from "../store/body_keys";
import type { UiStore } from "../store/ui_store";
import { kBodyPalette } from "./scene_math";
import type { Appearance, FaceAppearance } from "./appearance";
import { readKdmMesh, type KdmMesh } from "../mesh/kdm";
import { meshPreparationSteps } from "./body_meshes";
import type { PreparedMesh } from "./engine_types";
import { pageClock, runInSlices, type SliceClock } from "./stepped_work";

/** What loading needs of the viewport. */
export interface MeshViewport {
  readonly isDisposed: boolean;
  loadBody(key: string, mesh: KdmMesh, options: { color?: string; visible?: boolean; prepared?: PreparedMesh }): void;
  removeBody(key: string): void;
  hasBody(key: string): boolean;
  bodyIds(): string[];
  batchBodies<T>(fn: () => T): T;
  setBodyAppearance(key: string, appearance: Appearance | null, faces?: FaceAppearance[], fallback?: string | null): void;
  setBodyTransform?(key: string, matrix: ArrayLike<number> | null): void;
  getStats(modelId?: string | null): { bodies: number; triangles: number; faces: number; edges: number };
  /** The one model the view draws, or null when it draws every model. */
  getShownModel?(): string | null;
  /** Draws now the frame that was asked for, so that the display's next take shows it. */
  drawPending?(): void;
  fitAll(animate?: boolean): void;
}

/** The figures the status line shows: those of the bodies the view draws, the shown document's alone. */
export function viewStats(vp: Pick<MeshViewport, "getStats" | "getShownModel">) {
  return vp.getStats(vp.getShownModel?.() ?? null);
}

export interface MeshFetcher {
  fetchMesh(meshPath: string): Promise<ArrayBuffer>;
}

/** One palette walk for the whole page, shared by every loader. */
export class BodyPalette {
  private next = 0;
  take(): string {
    const colour = kBodyPalette[this.next % kBodyPalette.length]!;
    this.next++;
    return colour;
  }
}

function colourFor(store: UiStore, palette: BodyPalette, key: string): string {
  const recorded = store.getState().bodyColors[key];
  if (recorded) return recorded;
  const colour = palette.take();
  store.getState().setBodyColor(key, colour);
  return colour;
}

const lookOf = (b: BodyRecord): { appearance: Appearance | null; faces: FaceAppearance[] } => ({
  appearance: b.appearance ?? null,
  faces: Array.isArray(b.faceAppearances) ? b.faceAppearances : [],
});

/** A fetched mesh decoded and made ready for the view. */
interface ReadyMesh {
  mesh: KdmMesh;
  prepared: PreparedMesh;
}

/** Decodes the fetched meshes and makes them ready in slices; null once `cancelled` held between two slices. */
function prepareInSlices(buffers: ArrayBuffer[], cancelled: () => boolean, clock: SliceClock): Promise<ReadyMesh[] | null> {
  function* steps(): Generator<number, ReadyMesh[]> {
    const ready: ReadyMesh[] = [];
    for (const buffer of buffers) {
      const mesh = readKdmMesh(buffer);
      ready.push({ mesh, prepared: yield* meshPreparationSteps(mesh) });
    }
    return ready;
  }
  return runInSlices(steps(), cancelled, clock);
}

export interface FirstLoadOptions {
  /** A newer load of the model (or its close) took the place of this one: nothing of it is shown. */
  cancelled?: () => boolean;
  clock?: SliceClock;
}

/** The first load of an opened model: every body, in parallel, with the next palette colours. */
export async function firstLoad(
  summary: ModelSummary,
  source: MeshFetcher,
  viewport: () => MeshViewport | null,
  store: UiStore,
  palette: BodyPalette,
  options: FirstLoadOptions = {},
): Promise<void> {
  const cancelled = options.cancelled ?? (() => false);
  const buffers = await Promise.all(summary.bodies.map((b) => source.fetchMesh(b.meshPath)));
  const ready = await prepareInSlices(buffers, cancelled, options.clock ?? pageClock);
  const vp = viewport();
  if (!ready || cancelled() || !vp || vp.isDisposed) return;
  vp.batchBodies(() => {
    summary.bodies.forEach((b, i) => {
      const key = bodyKey(summary.modelId, b.bodyId);
      const { mesh, prepared } = ready[i]!;
      const colour = palette.take();
      store.getState().setBodyColor(key, colour);
      vp.loadBody(key, mesh, { color: colour, visible: !store.getState().hiddenBodies[key], prepared });
      const look = lookOf(b);
      if (look.appearance || look.faces.length) vp.setBodyAppearance(key, look.appearance, look.faces, colour);
    });
  });
  store.getState().setShownMeshes(summary.bodies.map((b) => [bodyKey(summary.modelId, b.bodyId), b.meshPath]));
  store.getState().setStats(viewStats(vp));
}

/** Takes every body of a model out of the viewport (its selection and hover go with them); answers how many. */
export function removeModelBodies(vp: MeshViewport, modelId: string): number {
  const prefix = `${modelId}/`;
  const gone = vp.bodyIds().filter((k) => k.startsWith(prefix));
  if (gone.length) vp.batchBodies(() => gone.forEach((k) => vp.removeBody(k)));
  return gone.length;
}

export interface PartLoadOptions {
  force?: boolean;
  quiet?: boolean;
  fit?: boolean;
  /** Runs once the new bodies are in the view, before their first frame (what it changes is drawn in that frame). */
  beforeDraw?: () => void;
}

export class PartMeshLoader {
  private generations = new Map<string, number>();

  constructor(
    private source: MeshFetcher | null,
    private viewport: () => MeshViewport | null,
    private store: UiStore,
    private palette: BodyPalette,
    private clock: SliceClock = pageClock,
  ) {}

  /** A closed model: a load still on its way for it never reaches the viewport. */
  forget(modelId: string): void {
    this.generations.set(modelId, (this.generations.get(modelId) ?? 0) + 1);
  }

  /** Whether a load of the model began, or the model closed, since this call: a first load ends then. */
  supersededFrom(modelId: string): () => boolean {
    const generation = this.generations.get(modelId) ?? 0;
    return () => (this.generations.get(modelId) ?? 0) !== generation;
  }

  async loadPartMeshes(modelId: string, bodies: BodyRecord[], options: PartLoadOptions = {}): Promise<boolean> {
    const vp = this.viewport();
    if (!this.source || !vp || vp.isDisposed) return false;
    const generation = (this.generations.get(modelId) ?? 0) + 1;
    this.generations.set(modelId, generation);
    const latest = () => this.generations.get(modelId) === generation;

    const shown = this.store.getState().shownMeshes;
    const toFetch = bodies.filter((b) => {
      const key = bodyKey(modelId, b.bodyId);
      return options.force || shown[key] !== b.meshPath || !vp.hasBody(key);
    });
    let buffers: ArrayBuffer[];
    try {
      buffers = await Promise.all(toFetch.map((b) => this.source!.fetchMesh(b.meshPath)));
    } catch (error) {
      if (!options.quiet && latest()) {
        this.store.getState().setStatus({ state: "error", message: `Mesh reload failed: ${errorText(error)}` });
      }
      return false;
    }
    if (!latest()) return false;
    const ready = await prepareInSlices(buffers, () => !latest(), this.clock);
    const now = this.viewport();
    if (!ready || !now || now.isDisposed || !latest()) return false;

    const hidden = this.store.getState().hiddenBodies;
    now.batchBodies(() => {
      toFetch.forEach((b, i) => {
        const key = bodyKey(modelId, b.bodyId);
        const colour = colourFor(this.store, this.palette, key);
        const { mesh, prepared } = ready[i]!;
        now.loadBody(key, mesh, { color: colour, visible: !hidden[key], prepared });
      });
      for (const b of bodies) {
        const key = bodyKey(modelId, b.bodyId);
        const look = lookOf(b);
        now.setBodyAppearance(key, look.appearance, look.faces, this.store.getState().bodyColors[key] ?? null);
      }
    });
    const listed = new Set(bodies.map((b) => bodyKey(modelId, b.bodyId)));
    const prefix = `${modelId}/`;
    const gone = now.bodyIds().filter((k) => k.startsWith(prefix) && !listed.has(k));
    now.batchBodies(() => gone.forEach((k) => now.removeBody(k)));
    options.beforeDraw?.();
    // The new revision is drawn before the page's other work on it (the
    // figures, the panels that follow them), which can wait a frame; a fit
    // moves the camera first, so its frame waits for the move.
    if (!options.fit) now.drawPending?.();
    this.store.getState().setShownMeshes([
      ...bodies.map((b): [string, string] => [bodyKey(modelId, b.bodyId), b.meshPath]),
      ...gone.map((k): [string, null] => [k, null]),
    ]);
    this.store.getState().setStats(viewStats(now));
    if (options.fit) now.fitAll();
    return true;
  }
}

/** "I" for no transform, else the 16 entries (tiny ones as 0) rounded to 9 decimals. */
export function transformKey(transform: ArrayLike<number> | null | undefined): string {
  if (!transform) return "I";
  return Array.from(transform)
    .slice(0, 16)
    .map((v) => {
      const x = Math.abs(v) < 1e-12 ? 0 : v;
      const r = Math.round(x * 1e9) / 1e9;
      return String(Object.is(r, -0) ? 0 : r);
    })
    .join(",");
}

/** Whether every entry of a 4 × 4 row-major transform is within 1e-12 of the identity. */
export function isIdentity(transform: ArrayLike<number> | null | undefined): boolean {
  if (!transform) return true;
  for (let i = 0; i < 16; i++) if (Math.abs((transform[i] ?? NaN) - (i % 5 === 0 ? 1 : 0)) > 1e-12) return false;
  return true;
}

/** A copy of the mesh moved by a row-major 4 × 4 transform; normals by its 3 × 3 part, not renormalised. */
export function transformedMesh(mesh: KdmMesh, t: ArrayLike<number>): KdmMesh {
  const point = (src: Float32Array, withTranslation: boolean) => {
    const out = new Float32Array(src.length);
    for (let i = 0; i < src.length; i += 3) {
      const [x, y, z] = [src[i]!, src[i + 1]!, src[i + 2]!];
      for (let r = 0; r < 3; r++) {
        out[i + r] = t[4 * r]! * x + t[4 * r + 1]! * y + t[4 * r + 2]! * z + (withTranslation ? t[4 * r + 3]! : 0);
      }
    }
    return out;
  };
  return { ...mesh, positions: point(mesh.positions, true), normals: point(mesh.normals, false), edgePoints: point(mesh.edgePoints, true) };
}

export interface AssemblyBodyRecord extends BodyRecord {
  componentId: string;
  transform?: number[] | null;
  definition?: string | null;
  /** The component's own colour from the assembly document, when it has one. */
  componentColor?: string | null;
}

/**
 * Assembly reloads: decoded meshes are cached by meshPath across all
 * assemblies, so each is fetched once however many instances use it; an
 * instance is the cached mesh moved by its transform.
 */
export class AssemblyMeshLoader {
  private generations = new Map<string, number>();
  private cache = new Map<string, KdmMesh>();
  private shown = new Map<string, string>(); // body key → meshPath@transform key
  private definitionColours = new Map<string, string>();
  private listed = new Map<string, Set<string>>(); // assembly → meshPaths its report lists

  constructor(
    private source: MeshFetcher | null,
    private viewport: () => MeshViewport | null,
    private store: UiStore,
    private palette: BodyPalette,
    private afterLoad: (modelId: string) => void = () => undefined,
    private clock: SliceClock = pageClock,
  ) {}

  cachedPaths(): string[] {
    return [...this.cache.keys()];
  }

  async loadAssemblyMeshes(modelId: string, bodies: AssemblyBodyRecord[], options: { fit?: boolean } = {}): Promise<boolean> {
    const vp = this.viewport();
    if (!this.source || !vp || vp.isDisposed) return false;
    const generation = (this.generations.get(modelId) ?? 0) + 1;
    this.generations.set(modelId, generation);
    const latest = () => this.generations.get(modelId) === generation;
    const missing = [...new Set(bodies.map((b) => b.meshPath).filter((p) => !this.cache.has(p)))];
    try {
      const decoded = await Promise.all(missing.map(async (p) => [p, readKdmMesh(await this.source!.fetchMesh(p))] as const));
      for (const [p, mesh] of decoded) this.cache.set(p, mesh);
    } catch (error) {
      if (latest()) this.store.getState().setStatus({ state: "error", message: `Mesh reload failed: ${errorText(error)}` });
      return false;
    }
    if (!latest()) return false;

    // The instances the view does not show as they are now are moved and made ready in slices of the page's time
    // first, then reach the view together: fifty faceted components (a face and three edges per triangle) made
    // ready at once held the page for seconds. The meshes are taken from the cache before the first slice, so a
    // load of another assembly that prunes it meanwhile takes nothing from this one.
    const changed = bodies
      .map((b) => ({ b, key: bodyKey(modelId, b.bodyId), current: `${b.meshPath}@${transformKey(b.transform)}`, cached: this.cache.get(b.meshPath)! }))
      .filter(({ key, current }) => {
        const vp = this.viewport();
        return this.shown.get(key) !== current || !vp?.hasBody(key);
      });
    function* steps(): Generator<number, Map<string, ReadyMesh>> {
      const ready = new Map<string, ReadyMesh>();
      for (const { b, key, cached } of changed) {
        const mesh = isIdentity(b.transform) ? cached : transformedMesh(cached, b.transform!);
        yield 0;
        ready.set(key, { mesh, prepared: yield* meshPreparationSteps(mesh) });
      }
      return ready;
    }
    const ready = await runInSlices(steps(), () => !latest(), this.clock);
    const now = this.viewport();
    if (!ready || !now || now.isDisposed || !latest()) return false;

    const hidden = this.store.getState().hiddenBodies;
    const keys = new Set<string>();
    now.batchBodies(() => {
      for (const b of bodies) {
        const key = bodyKey(modelId, b.bodyId);
        keys.add(key);
        const current = `${b.meshPath}@${transformKey(b.transform)}`;
        const definition = b.definition ?? b.meshPath;
        const colour =
          b.componentColor ??
          this.definitionColours.get(definition) ??
          this.store.getState().bodyColors[key] ??
          this.palette.take();
        this.definitionColours.set(definition, colour);
        if (this.store.getState().bodyColors[key] !== colour) this.store.getState().setBodyColor(key, colour);
        const made = ready.get(key);
        if (made) {
          now.loadBody(key, made.mesh, { color: colour, visible: !hidden[key], prepared: made.prepared });
          this.shown.set(key, current);
        } else if (this.shown.get(key) !== current || !now.hasBody(key)) {
          // Taken out of the view while its instances were made ready: made ready now.
          const cached = this.cache.get(b.meshPath)!;
          now.loadBody(key, isIdentity(b.transform) ? cached : transformedMesh(cached, b.transform!), { color: colour, visible: !hidden[key] });
          this.shown.set(key, current);
        }
        const look = lookOf(b);
        const appearance = b.componentColor ? { ...(look.appearance ?? {}), color: b.componentColor } : look.appearance;
        now.setBodyAppearance(key, appearance, look.faces, colour);
      }
    });
    const prefix = `${modelId}/`;
    const gone = now.bodyIds().filter((k) => k.startsWith(prefix) && !keys.has(k));
    now.batchBodies(() => gone.forEach((k) => now.removeBody(k)));
    for (const k of gone) this.shown.delete(k);
    this.store.getState().setShownMeshes([...bodies.map((b): [string, string] => [bodyKey(modelId, b.bodyId), b.meshPath]), ...gone.map((k): [string, null] => [k, null])]);
    this.listed.set(modelId, new Set(bodies.map((b) => b.meshPath)));
    const stillListed = new Set([...this.listed.values()].flatMap((s) => [...s]));
    for (const p of [...this.cache.keys()]) if (!stillListed.has(p)) this.cache.delete(p);
    this.store.getState().setStats(viewStats(now));
    this.afterLoad(modelId);
    if (options.fit) now.fitAll();
    return true;
  }

  /** A closed assembly no longer keeps meshes in the cache. */
  forget(modelId: string): void {
    this.listed.delete(modelId);
    this.generations.delete(modelId);
    for (const k of [...this.shown.keys()]) if (k.startsWith(`${modelId}/`)) this.shown.delete(k);
  }
}
