// Answers to the assistants' view requests that the shell forwards to the
// page: every request is answered exactly once through `ui_response`, and
// every refused argument has its code and sentence and changes nothing of
// the step that refused it.
import { assistantActivated, assistantClosedActive } from "../flows/assistant_switch";
import { noteKeptOnClose } from "../flows/flows";
import { errorText, isErrorBody, type ErrorBody } from "../bridge/errors";
import type { HostApi, Unlisten } from "../bridge/host";
import { callCommand, callPlain } from "../bridge/invoke";
import type { ModelSummary } from "../bridge/model_source";
import { closedText } from "../flows/flows";
import { bodyKey, splitBodyKey } from "../store/body_keys";
import { hasChangedSketch, type DisplayMode, type EntityRef, type UiStore } from "../store/ui_store";

export class UiRequestError extends Error {
  readonly body: ErrorBody;
  constructor(code: string, message: string, hint?: string) {
    super(message);
    this.name = "UiRequestError";
    this.body = hint ? { code, message, hint } : { code, message };
  }
}

const bad = (message: string, hint?: string) => new UiRequestError("bad_request", message, hint);

type Triple = [number, number, number];
interface Box {
  min: Triple;
  max: Triple;
}

export const kViewNames = ["front", "back", "left", "right", "top", "bottom", "iso"] as const;
export const kDisplayModes: DisplayMode[] = ["shaded-edges", "shaded", "wireframe", "hidden-lines", "zebra", "curvature"];
const kCurvatureKinds = ["gaussian", "mean", "max", "min", "maxAbs"];
export const kMinImageSide = 16;
export const kMaxImageSide = 4096;

/** What the handler needs of the viewport. */
export interface RequestViewport {
  getProjection(): "ortho" | "persp";
  fitAll(): void;
  fitBox(box: Box): void;
  setView(name: string, options: { fit: boolean; fitBox?: Box }): void;
  setViewDirection(direction: Triple, options: { fit: boolean; fitBox?: Box }): void;
  sectionPlane(axis: "x" | "y" | "z", offset: number | undefined, flip: boolean): { normal: Triple; offset: number; flip: boolean };
  removeBody(key: string): void;
  bodiesBox(keys: string[]): Box | null;
  setSelection(refs: EntityRef[]): number;
  getSelection(): Array<EntityRef & { area?: number; length?: number; point?: Triple }>;
  setDisplayMode(mode: DisplayMode): void;
  isCurvatureDisplay(): boolean;
  hasCurvatureColours(keys: string[], kind: string): boolean;
  getEnvironment(): string;
  capture(views: Array<{ name: string; direction?: Triple }>, options: CaptureOptions): Promise<string[]>;
}

export interface CaptureOptions {
  projection: "ortho" | "persp";
  width: number;
  height: number;
  quality: "render" | "standard";
  background: string;
  environment: string;
  section: "off" | "window" | { normal: Triple; offset: number; flip: boolean };
  includeReferences: boolean;
  bodies: string[] | null;
}

export interface RequestDeps {
  host: HostApi;
  store: UiStore;
  viewport: () => RequestViewport | null;
  sleep?: (ms: number) => Promise<void>;
  now?: () => number;
}

const isTriple = (v: unknown): v is Triple => Array.isArray(v) && v.length === 3 && v.every((x) => typeof x === "number" && Number.isFinite(x));
const nonZero = (v: Triple) => v.some((x) => x !== 0);
const validBox = (b: unknown): b is Box => {
  const box = b as Box | null;
  return !!box && isTriple(box.min) && isTriple(box.max) && box.min.every((v, i) => v <= box.max[i]!);
};

function openModel(store: UiStore, id: unknown, hint?: string): ModelSummary {
  const model = store.getState().models.find((m) => m.modelId === String(id));
  if (!model) throw new UiRequestError("not_found", `no open model with id '${String(id)}'`, hint);
  return model;
}

function modelBounds(model: ModelSummary, vp: RequestViewport): Box | null {
  if (validBox(model.bbox)) return model.bbox as Box;
  const box = vp.bodiesBox(model.bodies.map((b) => bodyKey(model.modelId, b.bodyId)));
  return validBox(box) ? box : null;
}

function sectionArgument(value: unknown, vp: RequestViewport) {
  const s = value as { axis?: unknown; offset?: unknown; flip?: unknown };
  if (s.axis !== "x" && s.axis !== "y" && s.axis !== "z") throw bad('section axis must be "x", "y" or "z"');
  return vp.sectionPlane(s.axis, typeof s.offset === "number" ? s.offset : undefined, !!s.flip);
}

/** The image side an assistant asks for: finite and within the sizes the renderer can make. */
function imageSide(value: unknown, fallback: number, name: string): number {
  const n = value === undefined || value === null ? fallback : Number(value);
  if (!Number.isFinite(n) || n < kMinImageSide || n > kMaxImageSide) {
    throw bad(`${name} must be between ${kMinImageSide} and ${kMaxImageSide} pixels`);
  }
  return Math.round(n);
}

export function renderBodies(store: UiStore, params: Record<string, unknown>): string[] | null {
  const scene = params.scene === true;
  const given = (k: string) => params[k] !== undefined && params[k] !== null;
  const modelId = typeof params.modelId === "string" ? params.modelId : undefined;
  if (scene) {
    if (modelId !== undefined || given("isolate") || given("hide")) {
      throw bad("scene: true renders every open model; do not combine it with modelId, isolate or hide");
    }
    return null;
  }
  const id = modelId ?? store.getState().activeModelId;
  if (id === null || id === undefined) {
    if (given("isolate") || given("hide")) throw bad("no model is open to isolate or hide bodies of");
    return null;
  }
  const model = openModel(store, id, "model ids come from list_models or vantorel_status");
  const ids = new Set(model.bodies.map((b) => b.bodyId));
  const bodyHint = "body ids come from get_model_info (bodies[].id)";
  const checkIds = (list: string[], what: string) => {
    const unknown = list.filter((b) => !ids.has(b));
    if (unknown.length) throw new UiRequestError("not_found", `model ${model.modelId} has no body ${unknown.map((u) => `'${u}'`).join(", ")} (${what})`, bodyHint);
  };
  const stringList = (v: unknown) => Array.isArray(v) && v.every((s) => typeof s === "string" && s !== "");
  let list: string[];
  if (given("isolate")) {
    const iso = params.isolate as { bodies?: unknown };
    if (typeof iso !== "object" || Array.isArray(iso)) throw bad("isolate must be {bodies: [...]}");
    if (!stringList(iso.bodies)) throw bad("isolate.bodies must be an array of body ids", bodyHint);
    const bodies = iso.bodies as string[];
    checkIds(bodies, "isolate");
    if (bodies.length === 0) throw bad("isolate.bodies must name at least one body");
    list = bodies;
  } else {
    const hidden = store.getState().hiddenBodies;
    list = model.bodies.map((b) => b.bodyId).filter((b) => !hidden[bodyKey(model.modelId, b)]);
  }
  if (given("hide")) {
    if (!stringList(params.hide)) throw bad("hide must be an array of body ids", bodyHint);
    const hide = params.hide as string[];
    checkIds(hide, "hide");
    list = list.filter((b) => !hide.includes(b));
  }
  if (list.length === 0 && model.bodies.length > 0) {
    throw bad(`nothing of model ${model.modelId} is left to render`, "hide fewer bodies, or isolate the ones you want to see");
  }
  return list.map((b) => bodyKey(model.modelId, b));
}

export function createUiRequestHandler(deps: RequestDeps) {
  const sleep = deps.sleep ?? ((ms) => new Promise<void>((r) => setTimeout(r, ms)));
  const now = deps.now ?? (() => Date.now());
  const { host, store } = deps;

  // The view draws the active document alone, so a request about another one shows it: said so with the way
  // back, and the user's next undo or delete is held as after any model an assistant makes active.
  const showModel = (modelId: string) => {
    const previous = store.getState().activeModelId;
    if (previous === modelId) return;
    store.getState().setActiveModel(modelId);
    const name = store.getState().models.find((m) => m.modelId === modelId)?.name ?? modelId;
    assistantActivated(store, modelId, previous, "The assistant", { title: `The assistant showed ${name}` });
  };

  const curvatureWait = async (vp: RequestViewport) => {
    const active = store.getState().models.find((m) => m.modelId === store.getState().activeModelId);
    if (!vp.isCurvatureDisplay() || !active || active.bodies.length === 0) return;
    const keys = active.bodies.map((b) => bodyKey(active.modelId, b.bodyId));
    await sleep(80);
    const deadline = now() + 9000;
    for (;;) {
      const error = store.getState().curvatureError;
      if (error) throw new UiRequestError("internal", `curvature map unavailable: ${error}`, "switch back with set_display_mode shaded-edges");
      if (vp.hasCurvatureColours(keys, store.getState().analysis.curvature.kind)) return;
      if (now() >= deadline) throw new UiRequestError("internal", "the curvature map did not finish computing in time", "it keeps computing in the background: retry in a moment");
      await sleep(50);
    }
  };

  // Waits, bounded, until the window shows the meshes the shell lists for the parts (all, or those named);
  // running out of time only means the answer is about what is shown.
  const shownWait = async (modelIds: Set<string> | null) => {
    const models = await callCommand<ModelSummary[]>(host, "list_models", {});
    const pairs = (Array.isArray(models) ? models : [])
      .filter((m) => m.kind === "part" && (!modelIds || modelIds.has(m.modelId)))
      .flatMap((m) => m.bodies.map((b) => [bodyKey(m.modelId, b.bodyId), b.meshPath] as const));
    const deadline = now() + 10000;
    while (!pairs.every(([k, path]) => store.getState().shownMeshes[k] === path) && now() < deadline) await sleep(50);
  };

  // A model the shell has open but the window has not taken in yet (a
  // client's new drawing, closed as soon as it was made) is waited for,
  // bounded, instead of being answered as not open.
  const arrivalWait = async (modelId: string) => {
    const here = () => store.getState().models.some((m) => m.modelId === modelId);
    if (here()) return;
    const models = await callCommand<ModelSummary[]>(host, "list_models", {});
    if (!(Array.isArray(models) ? models : []).some((m) => m.modelId === modelId)) return;
    const deadline = now() + 10000;
    while (!here() && now() < deadline) await sleep(50);
  };

  const methods: Record<string, (vp: RequestViewport, p: Record<string, unknown>) => Promise<unknown> | unknown> = {
    adopt_model: async (_vp, p) => {
      const deadline = now() + 60000;
      const shown = () => store.getState().models.some((m) => m.modelId === String(p.modelId));
      while (!shown() && now() < deadline) await sleep(50);
      // The caller tells its client when the window has not taken the model, instead of leaving it to guess.
      return shown() ? {} : { shown: false };
    },
    close_model: async (vp, p) => {
      await arrivalWait(String(p.modelId));
      const model = openModel(store, p.modelId);
      // A sketch the user has changed and not confirmed is work of that part that lives only in this window: an
      // assistant's close would throw it away without a word to the user.
      if (hasChangedSketch(store.getState(), model.modelId)) {
        throw bad(`model ${model.modelId} was not closed: the user is editing a sketch of ${model.name} and has not confirmed it`, "ask the user to confirm or discard the sketch, then close the model");
      }
      await callCommand(host, "close_model", { modelId: model.modelId });
      // Changes the shell kept for recovery before the close: a question still up says where they are.
      if (p.kept === true) noteKeptOnClose(store, model.modelId, model.name);
      // The viewport takes the bodies out when the store lets the model go, as for every other close.
      const wasActive = store.getState().activeModelId === model.modelId;
      store.getState().removeModel(model.modelId);
      // The model the window shows next is none the user chose: said so, and the user's next undo waits for them.
      if (wasActive) assistantClosedActive(store, model.modelId, model.name, "The assistant");
      // The status line speaks of the active document: a close of one in the background leaves it.
      if (wasActive) store.getState().setStatus({ state: "idle", message: closedText(store.getState(), model.name), kernelMs: null, clientMs: null });
      return {};
    },
    fit: (vp, p) => {
      if (p.modelId === undefined || p.modelId === null) {
        vp.fitAll();
        return {};
      }
      const fitted = openModel(store, p.modelId);
      showModel(fitted.modelId);
      const box = modelBounds(fitted, vp);
      if (box) vp.fitBox(box);
      else vp.fitAll();
      return {};
    },
    active_model: () => ({ modelId: store.getState().activeModelId }),
    set_view: (vp, p) => {
      // Every argument is checked before anything changes, so a refusal leaves the user's view as it was.
      const model = typeof p.modelId === "string" && p.modelId !== "" ? openModel(store, p.modelId) : null;
      const projection = p.projection ?? null;
      if (projection !== null && projection !== "ortho" && projection !== "persp") throw bad('projection must be "ortho" or "persp"');
      const hasView = p.view !== undefined && p.view !== null;
      const hasFrom = !hasView && p.from !== undefined && p.from !== null;
      if (hasView && !kViewNames.includes(p.view as (typeof kViewNames)[number])) throw bad(`unknown view '${String(p.view)}'`, "use front, back, left, right, top, bottom, iso");
      if (hasFrom && (!isTriple(p.from) || !nonZero(p.from))) throw bad("from must be a non-zero direction [x, y, z]");
      const plane = p.section && typeof p.section === "object" ? sectionArgument(p.section, vp) : null;
      if (model) showModel(model.modelId);
      if (projection !== null) store.getState().setView({ projection });
      if (p.section === "off") store.getState().setSection({ enabled: false });
      else if (plane) store.getState().setSection({ enabled: true, source: (p.section as { axis: "x" | "y" | "z" }).axis, ...plane });
      const fit = p.fit !== false;
      const box = model ? (modelBounds(model, vp) ?? undefined) : undefined;
      const fitOptions = { fit, ...(box ? { fitBox: box } : {}) };
      if (hasView) {
        vp.setView(p.view as string, fitOptions);
      } else if (hasFrom) {
        vp.setViewDirection(p.from as Triple, fitOptions);
      } else if (box && fit) {
        vp.fitBox(box);
      }
      const s = store.getState();
      return { projection: s.view.projection, section: s.section.enabled ? { normal: s.section.normal, offset: s.section.offset, flip: s.section.flip } : null };
    },
    set_selection: async (vp, p) => {
      if (!Array.isArray(p.items)) throw bad("items must be an array");
      // Ids name entities of the revision the shell holds; resolve them once the window shows it.
      const named = new Set(p.items.map((raw) => String(((raw ?? {}) as Record<string, unknown>).modelId)));
      await shownWait(named);
      const refs: EntityRef[] = p.items.map((raw) => {
        const item = (raw ?? {}) as Record<string, unknown>;
        const model = openModel(store, item.modelId);
        const bodyId = String(item.bodyId);
        if (!model.bodies.some((b) => b.bodyId === bodyId)) {
          throw new UiRequestError("not_found", `model ${model.modelId} has no body '${bodyId}'`, "body ids come from get_model_info or get_selection");
        }
        const key = bodyKey(model.modelId, bodyId);
        if (item.kind === "body") return { bodyId: key, kind: "body" };
        if (item.kind === "face" || item.kind === "edge" || item.kind === "vertex") return { bodyId: key, kind: item.kind, id: Number(item.id) };
        throw bad("kind must be body, face, edge or vertex");
      });
      // The selection belongs to the active document (the one drawn): items of another one make theirs active
      // first, and items of a third are not selected.
      const owners = refs.map((r) => splitBodyKey(r.bodyId).modelId);
      if (owners.length > 0 && !owners.includes(store.getState().activeModelId ?? "")) showModel(owners[0]!);
      const active = store.getState().activeModelId;
      return { selected: vp.setSelection(refs.filter((_, i) => owners[i] === active)), requested: refs.length };
    },
    get_selection: (vp) => ({
      items: vp.getSelection().map((e) => {
        const { modelId, bodyId } = splitBodyKey(e.bodyId);
        const model = store.getState().models.find((m) => m.modelId === modelId);
        const body = model?.bodies.find((b) => b.bodyId === bodyId);
        return {
          modelId,
          bodyId,
          bodyName: body?.name ?? bodyId,
          kind: e.kind,
          ...(e.kind !== "body" ? { id: e.id } : {}),
          ...(e.area !== undefined ? { area: e.area } : {}),
          ...(e.length !== undefined ? { length: e.length } : {}),
          ...(e.point !== undefined ? { point: e.point } : {}),
        };
      }),
    }),
    set_display_mode: async (vp, p) => {
      const mode = p.mode as DisplayMode;
      if (!kDisplayModes.includes(mode)) throw bad(`unknown display mode '${String(p.mode)}'`, "use shaded-edges, shaded, wireframe, hidden-lines, zebra, curvature");
      for (const name of ["min", "max", "stripes", "width"]) {
        const v = p[name];
        if (v !== undefined && v !== null && !(typeof v === "number" && Number.isFinite(v))) throw bad(`${name} must be a number`);
      }
      const given = (k: string) => p[k] !== undefined && p[k] !== null;
      if (mode === "curvature") {
        if (given("kind") && !kCurvatureKinds.includes(p.kind as string)) throw bad(`unknown curvature kind '${String(p.kind)}'`, "use gaussian, mean, max, min, maxAbs");
        const patch: Record<string, unknown> = {};
        if (given("kind")) patch.kind = p.kind;
        if (given("min") || given("max")) Object.assign(patch, { auto: false, min: given("min") ? p.min : null, max: given("max") ? p.max : null });
        else if (p.auto === true) patch.auto = true;
        if (Object.keys(patch).length) store.getState().setAnalysis({ curvature: patch });
      } else if (mode === "zebra") {
        if (given("direction") && p.direction !== "vertical" && p.direction !== "horizontal") throw bad('direction must be "vertical" or "horizontal"');
        const patch: Record<string, unknown> = {};
        if (given("stripes")) patch.count = p.stripes;
        if (given("width")) patch.width = p.width;
        if (given("direction")) patch.direction = p.direction;
        if (typeof p.invert === "boolean") patch.invert = p.invert;
        if (Object.keys(patch).length) store.getState().setAnalysis({ zebra: patch });
      }
      store.getState().setView({ displayMode: mode });
      if (mode === "curvature") vp.setDisplayMode("curvature");
      await curvatureWait(vp);
      return {};
    },
    render_views: async (vp, p) => {
      // Validate the request before waiting on anything, so a refusal is quick and changes nothing.
      const views = Array.isArray(p.views) ? p.views : ["iso", "front", "top", "right"];
      const invalid = views.filter((v) => !(kViewNames.includes(v as (typeof kViewNames)[number]) || (v && typeof v === "object" && isTriple((v as { from?: unknown }).from) && nonZero((v as { from: Triple }).from))));
      if (invalid.length) throw bad(`unknown view(s): ${invalid.map((v) => JSON.stringify(v)).join(", ")}`, 'use front, back, left, right, top, bottom, iso or {"from": [x, y, z]}');
      const width = imageSide(p.width, 800, "width");
      const height = imageSide(p.height, 600, "height");
      const section: CaptureOptions["section"] = p.section === "off" ? "off" : p.section && typeof p.section === "object" ? sectionArgument(p.section, vp) : "window";
      const bodies = renderBodies(store, p);
      const quality = p.quality === "render" ? "render" : "standard";
      const backgrounds = ["white", "transparent", "environment", "gradient"];
      const options: CaptureOptions = {
        projection: p.projection === "ortho" || p.projection === "persp" ? p.projection : vp.getProjection(),
        width,
        height,
        quality,
        background: backgrounds.includes(p.background as string) ? (p.background as string) : quality === "render" ? "environment" : "gradient",
        environment: ["outdoor", "warehouse", "studio"].includes(p.environment as string) ? (p.environment as string) : vp.getEnvironment(),
        section,
        includeReferences: p.includeReferences === true,
        bodies,
      };
      await shownWait(null);
      await curvatureWait(vp);
      const list = views.map((v) =>
        typeof v === "string" ? { name: v } : { name: typeof (v as { name?: unknown }).name === "string" ? (v as { name: string }).name : "custom", direction: (v as { from: Triple }).from },
      );
      const urls = await vp.capture(list, options);
      return {
        images: list.map((v, i) => ({ view: v.name, mimeType: "image/png", data: (urls[i] ?? "").replace(/^data:image\/png;base64,/, "") })),
      };
    },
  };

  const handle = async (payload: { requestId?: unknown; method?: unknown; params?: unknown }) => {
    const requestId = payload.requestId;
    const params = (payload.params && typeof payload.params === "object" ? payload.params : {}) as Record<string, unknown>;
    let answer: Record<string, unknown>;
    try {
      const vp = deps.viewport();
      if (!vp) throw new UiRequestError("ui_unavailable", "the 3D viewport is not ready");
      const method = Object.hasOwn(methods, String(payload.method)) ? methods[String(payload.method)] : undefined;
      if (!method) throw new UiRequestError("unknown_method", `the window does not handle '${String(payload.method)}'`);
      const result = await method(vp, params);
      answer = { requestId, ok: true, result: result ?? {} };
    } catch (error) {
      let body: ErrorBody;
      if (error instanceof UiRequestError) body = error.body;
      else if (isErrorBody(error)) body = error;
      else body = { code: "internal", message: errorText(error) };
      answer = { requestId, ok: false, error: body };
    }
    await callPlain(host, "ui_response", answer).catch(() => undefined);
  };
  return { handle };
}

/** Subscribes once per page; `ui_ready` follows only when the subscription is in place. */
export function startUiRequests(deps: RequestDeps): Unlisten {
  const handler = createUiRequestHandler(deps);
  let stop: Unlisten = () => undefined;
  let released = false;
  deps.host
    .listen("vantorel://ui-request", (e) => void handler.handle(e.payload as Record<string, unknown>))
    .then((u) => {
      if (released) {
        u();
        return;
      }
      stop = u;
      return callPlain(deps.host, "ui_ready", {});
    })
    .catch(() => undefined);
  return () => {
    released = true;
    stop();
  };
}
