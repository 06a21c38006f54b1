// The one 3-D viewport object. It draws display meshes loaded by body key
// and knows nothing of documents or commands; the shell loads bodies, sets
// looks and listens to its events. The GPU side is a renderer handed in at
// construction (WebGL in the page), so the scene rules run without one.
//
// The engine keeps the scene, the loaded bodies and the drawing loop, and
// composes the rooms beside it that each own one concern: the cameras and
// their moves (camera_rig), pointer input (pointer_input), selection and
// hover (selection_state) over the picker, the bodies' drawn meshes
// (body_meshes) and what their faces show (face_shading), highlights,
// overlay layers, the section (section_view), lights and render mode
// (render_mode), and capture.
import * as THREE from "three";
import { LineSegmentsGeometry } from "three/examples/jsm/lines/LineSegmentsGeometry.js";
import { LineMaterial } from "three/examples/jsm/lines/LineMaterial.js";
import type { KdmMesh } from "../mesh/kdm";
import type { NavPreset } from "../store/defaults";
import type { DisplayMode, EntityRef } from "../store/ui_store";
import type { Appearance, FaceAppearance } from "./appearance";
import { boundingPoints, bodyToWorld, createBodyView, disposeBodyView, entityInfo, faceAxis, faceSample, showEdgeLines } from "./body_meshes";
import { CameraRig } from "./camera_rig";
import { ViewCapture } from "./capture";
import type {
  BodyView,
  CameraState,
  CaptureOptions,
  ContainerLike,
  EngineDeps,
  EngineOptions,
  EngineServices,
  LoadOptions,
  PointerInterceptor,
  RendererLike,
  Theme,
} from "./engine_types";
import { boxOfPoints, type EntityInfo } from "./entity_info";
import { FaceShading } from "./face_shading";
import { HighlightLayers } from "./highlights";
import { buildAxisTriad, OverlayLayers, type LineStrips, type SketchLineCoordinates, type StripBlock } from "./overlay_layers";
import { clipSegments, cleanSection, removedSide, type ReferenceItem, type Section, type ZebraSettings } from "./overlay_math";
import { Picker, type PickBody, type PickHit, type PickView } from "./picker";
import { PointerInput } from "./pointer_input";
import { SceneLighting } from "./render_mode";
import { renderPixelRatio, renderSettings, type EnvironmentPreset, type RenderSettings } from "./render_settings";
import { sanitizeMesh, sanitizeWarning } from "./sanitize";
import { emptyBox, isValidBox, kColourSets, lightPositions, sphereOfBox, unionBoxes, type Box, type ColourSet, type Sphere, type Vec3 } from "./scene_math";
import { SectionView } from "./section_view";
import type { Rect, RectMode, RectStyle, SelectionFilter } from "./selection";
import { SelectionState } from "./selection_state";
import { applyFaceSides, cullFor, faceMaterials } from "./face_culling";
import { SilhouettePass } from "./silhouettes";
import type { GestureEvent } from "./touch_gestures";
import type { SavedView } from "./view_history";
import type { StandardView } from "./view_math";

export { flipRows } from "./capture";
export type {
  CameraState,
  CaptureOptions,
  CaptureRenderer,
  ContainerLike,
  EngineDeps,
  EngineOptions,
  LoadOptions,
  PointerInterceptor,
  PointerSample,
  RendererLike,
  Theme,
} from "./engine_types";

function defaultRenderer(options: EngineOptions): RendererLike {
  const r = new THREE.WebGLRenderer({ antialias: true, alpha: false, stencil: true, powerPreference: "high-performance" });
  r.localClippingEnabled = true;
  r.outputColorSpace = THREE.SRGBColorSpace;
  r.toneMapping = THREE.NoToneMapping;
  void options;
  return r as unknown as RendererLike;
}

function toMap(m: Map<string, ArrayLike<number>> | Record<string, ArrayLike<number>>): Map<string, ArrayLike<number>> {
  return m instanceof Map ? m : new Map(Object.entries(m));
}

export class ViewerEngine {
  private readonly scene = new THREE.Scene();
  private readonly renderer: RendererLike;
  private readonly bodies = new Map<string, BodyView>();
  private readonly looks = new Map<string, { appearance: Appearance | null; faces: FaceAppearance[]; fallback: string | null }>();
  private readonly listeners = new Map<string, Set<(payload: unknown) => void>>();
  private readonly edgeMaterial: LineMaterial;
  private colours: ColourSet;
  private theme: Theme;
  private displayMode: DisplayMode;
  private sceneBox: Box = emptyBox();
  /** The model whose bodies are drawn (the active document); null draws every model's. */
  private shownModel: string | null = null;
  /** Bodies the user hid; a body of the shown model is drawn unless it is here. */
  private readonly hiddenBodies = new Set<string>();
  private sceneSphere: Sphere = { center: [0, 0, 0], radius: 0 };
  private batchDepth = 0;
  private batchDirty = false;
  private frame: number | null = null;
  private disposed = false;
  private width = 1;
  private height = 1;
  private pixelRatio = 1;
  private interactiveResize = false;
  private lastResize = 0;
  private resizeTimer: ReturnType<typeof setTimeout> | null = null;
  private resizeObserver: { disconnect(): void } | null = null;
  private lastMatrices = "";
  private cameraStamp = 0;
  private readonly picker: Picker;
  private readonly deps: EngineServices;
  private readonly overlays: OverlayLayers;
  private readonly lighting: SceneLighting;
  private readonly sections: SectionView;
  private readonly capturer: ViewCapture;
  private readonly highlights: HighlightLayers;
  private readonly shading: FaceShading;
  private readonly input: PointerInput;
  private readonly rig: CameraRig;
  private readonly picking: SelectionState;
  private silhouettes = false;
  private showAxes = false;
  private silhouettePass: SilhouettePass | null = null;
  /**
   * Materials of bodies replaced or removed since the last frame. The renderer deletes a shader program when the
   * last material using it is disposed, and a new revision's body uses the same program as the body it replaces:
   * disposed at once, the program would be compiled again for the revision's first frame (tens of milliseconds
   * on a software rasterizer, all of it before the revision is seen). The highlight layers' materials, made again
   * at every change of the selection or hover, are kept the same way. They are disposed once that frame is drawn.
   */
  private retiredMaterials: THREE.Material[] = [];
  private axisTriad: ReturnType<typeof buildAxisTriad> | null = null;

  constructor(
    private readonly container: ContainerLike,
    private readonly options: EngineOptions = {},
    deps: EngineDeps = {},
  ) {
    this.deps = {
      requestFrame: deps.requestFrame ?? ((fn) => requestAnimationFrame(fn)),
      cancelFrame: deps.cancelFrame ?? ((h) => cancelAnimationFrame(h)),
      devicePixelRatio: deps.devicePixelRatio ?? (() => (typeof window === "undefined" ? 1 : window.devicePixelRatio || 1)),
      warn: deps.warn ?? ((...a) => console.warn(...a)),
      error: deps.error ?? ((...a) => console.error(...a)),
      now: deps.now ?? (() => Date.now()),
      createCanvas:
        deps.createCanvas ??
        ((w, h) => {
          const doc = (globalThis as { document?: Document }).document;
          if (!doc) return null;
          const c = doc.createElement("canvas");
          c.width = w;
          c.height = h;
          return c;
        }),
      textureLoader: deps.textureLoader === undefined ? (typeof document === "undefined" ? null : new THREE.TextureLoader()) : deps.textureLoader,
    };
    this.theme = options.theme ?? "light";
    this.colours = this.colourSet(this.theme);
    this.displayMode = options.displayMode ?? "shaded-edges";
    this.renderer = (deps.createRenderer ?? defaultRenderer)(options);
    this.renderer.autoClear = false;
    this.pixelRatio = Math.min(this.deps.devicePixelRatio() || 1, options.maxPixelRatio ?? 2);
    this.renderer.setPixelRatio(this.pixelRatio);
    const canvas = this.renderer.domElement;
    Object.assign(canvas.style, {
      display: "block",
      width: "100%",
      height: "100%",
      outline: "none",
      touchAction: "none",
      userSelect: "none",
      webkitUserSelect: "none",
      webkitTouchCallout: "none",
      webkitTapHighlightColor: "transparent",
    });
    canvas.tabIndex = 0;
    if (!container.style.position || container.style.position === "static") container.style.position = "relative";
    container.appendChild(canvas);

    this.rig = new CameraRig(
      {
        fov: () => this.options.fov ?? 35,
        size: () => ({ width: this.width, height: this.height }),
        sceneBox: () => this.sceneBox,
        sceneSphere: () => this.sceneSphere,
        hasBodies: () => this.bodies.size > 0,
        now: () => this.deps.now(),
        requestFrame: (fn) => this.deps.requestFrame(fn),
        cancelFrame: (handle) => this.deps.cancelFrame(handle),
        requestRender: () => this.requestRender(),
        renderNow: () => this.renderNow(),
        disposed: () => this.disposed,
        projectionChanged: () => this.shading.projectionChanged(),
      },
      options.projection ?? "ortho",
    );
    this.edgeMaterial = new LineMaterial({ color: options.edgeColor ?? this.colours.edge, linewidth: options.edgeWidth ?? 1.2, alphaToCoverage: true });
    this.lighting = new SceneLighting(this.scene, this.renderer);
    this.lighting.setThemeBackground(this.colours);
    this.sections = new SectionView({
      bodies: this.bodies,
      sceneBox: () => this.sceneBox,
      sceneSphere: () => this.sceneSphere,
      camera: () => this.camera(),
      perspective: () => this.rig.projection === "persp",
      pixelSize: (depth) => this.pixelSize(depth),
      projectToScreen: (p) => this.projectToScreen(p),
      size: () => ({ width: this.width, height: this.height }),
      createCanvas: this.deps.createCanvas,
    });
    this.shading = new FaceShading({
      clipping: this.sections.clipping,
      colours: () => this.colours,
      displayMode: () => this.displayMode,
      projection: () => this.rig.projection,
      section: () => this.section,
      showsEdges: () => this.renderModeShowsEdges(),
    });
    this.highlights = new HighlightLayers({
      bodies: this.bodies,
      clipping: this.sections.clipping,
      colours: () => this.colours,
      section: () => this.section,
      size: () => ({ width: this.width, height: this.height }),
      toWorld: (v, p) => this.toWorld(v, p),
      release: (m) => this.retiredMaterials.push(m),
    });
    this.scene.add(this.highlights.selection, this.highlights.hover);
    const engine = this;
    this.picking = new SelectionState({
      bodies: this.bodies,
      highlights: this.highlights,
      picker: () => this.picker,
      emit: (name, payload) => this.emit(name, payload),
      requestRender: () => this.requestRender(),
      requestFrame: (fn) => this.deps.requestFrame(fn),
      cancelFrame: (handle) => this.deps.cancelFrame(handle),
      disposed: () => this.disposed,
      pointerTaken: () => this.input.cameraActing || this.input.boxActive || this.rig.isAnimating || !!this.input.interceptor,
    });
    this.overlays = new OverlayLayers(
      () => this.requestRender(),
      (name, payload) => this.emit(name, payload),
      this.deps.textureLoader,
      this.deps.createCanvas,
      this.renderer.getContext ? { context: () => this.renderer.getContext!(), restored: () => this.renderer.resetState?.() } : null,
    );
    this.scene.add(this.overlays.group);
    this.scene.add(this.sections.handle);
    this.showAxes = options.showAxes ?? false;
    this.capturer = new ViewCapture({
      scene: this.scene,
      renderer: this.renderer,
      bodies: this.bodies,
      edgeMaterial: this.edgeMaterial,
      lighting: this.lighting,
      overlays: this.overlays,
      selectionLayer: this.highlights.selection,
      hoverLayer: this.highlights.hover,
      sectionHandle: this.sections.handle,
      createCanvas: this.deps.createCanvas,
      get hover() {
        return engine.picking.hover;
      },
      set hover(ref) {
        engine.picking.hover = ref;
      },
      fov: () => this.options.fov ?? 35,
      projection: () => this.rig.projection,
      height: () => this.height,
      sceneBox: () => this.sceneBox,
      camera: () => this.camera(),
      updateCameraPlanes: () => this.updateCameraPlanes(),
      boundsOf: (refs) => this.boundsOf(refs),
      getSection: () => this.getSection(),
      setSection: (s) => this.setSection(s),
      setRenderMode: (s) => this.setRenderMode(s),
      drawSilhouettes: (camera, target) => this.drawSilhouettes(camera, target),
      axisTriad: () => this.triad(),
      cameraMoved: () => this.cameraStamp++,
      cullFaces: (camera) => this.cullFaces(camera),
      renderNow: () => this.renderNow(),
      checkLive: () => this.checkLive(),
    });
    this.picker = new Picker(
      () => this.pickView(),
      () => this.pickBodies(),
    );

    const RO = (globalThis as { ResizeObserver?: new (cb: () => void) => { observe(el: unknown): void; disconnect(): void } }).ResizeObserver;
    if (RO) {
      const ro = new RO(() => this.onContainerResize());
      ro.observe(container);
      this.resizeObserver = ro;
    }
    this.applySize(false);
    this.input = new PointerInput({
      element: this.renderer.domElement,
      container: this.container,
      now: () => this.deps.now(),
      error: (...args) => this.deps.error(...args),
      navPreset: () => this.rig.navPreset,
      hasBodies: () => this.bodies.size > 0,
      size: () => ({ width: this.width, height: this.height }),
      noteView: () => this.noteView(),
      orbitBy: (dx, dy) => this.orbitBy(dx, dy),
      panBy: (dx, dy) => this.panBy(dx, dy),
      zoomAt: (f, x, y) => this.zoomAt(f, x, y),
      wheel: (deltaY, x, y) => this.wheel(deltaY, x, y),
      handleGesture: (g) => this.handleGesture(g),
      clearHover: () => this.clearHover(),
      hoverMove: (x, y, pointerType) => this.hoverMove(x, y, pointerType),
      pointerLeave: () => this.pointerLeave(),
      pressedOnSomething: (x, y) => this.picking.pressedOnSomething(x, y),
      selectAt: (x, y, additive, pointerType) => this.selectAt(x, y, additive, pointerType),
      selectInRect: (rect, style, mode) => this.selectInRect(rect, style, mode),
      openContextMenu: (x, y, pointerType, clientX, clientY) => this.openContextMenu(x, y, pointerType, clientX, clientY),
      pressSectionHandle: (x, y) => this.pressSectionHandle(x, y),
      draggingSection: () => this.sections.dragging,
      dragSectionHandle: (x, y) => this.dragSectionHandle(x, y),
      releaseSectionHandle: () => this.releaseSectionHandle(),
      overSectionHandle: (x, y) => this.sections.overHandle(x, y, this.picking.touchMode),
      setCursor: (cursor) => this.setCursor(cursor),
    });
    this.input.attach();
    this.setView("iso", { fit: true, animate: false });
    this.renderNow();
  }

  private colourSet(theme: Theme): ColourSet {
    const base = kColourSets[theme];
    const o = this.options;
    return {
      ...base,
      face: o.faceColor ?? base.face,
      edge: o.edgeColor ?? base.edge,
      hover: o.hoverColor ?? base.hover,
      selection: o.selectionColor ?? base.selection,
    };
  }

  // ---- events

  on(name: string, listener: (payload: unknown) => void): () => void {
    const set = this.listeners.get(name) ?? new Set();
    this.listeners.set(name, set);
    set.add(listener);
    return () => this.off(name, listener);
  }

  off(name: string, listener: (payload: unknown) => void): void {
    this.listeners.get(name)?.delete(listener);
  }

  private emit(name: string, payload: unknown): void {
    for (const l of [...(this.listeners.get(name) ?? [])]) {
      try {
        l(payload);
      } catch (error) {
        this.deps.error(`[viewer] listener for "${name}" threw`, error);
      }
    }
  }

  // ---- bodies

  private checkLive(): void {
    if (this.disposed) throw new Error("ViewerEngine has been disposed");
  }

  loadBody(key: string, decoded: KdmMesh, options: LoadOptions = {}): void {
    this.checkLive();
    const prepared = options.prepared?.decoded === decoded ? options.prepared : null;
    const sanitized = prepared?.sanitized ?? sanitizeMesh(decoded);
    if (sanitized.mesh !== decoded) this.deps.warn(sanitizeWarning(key, sanitized));
    const mesh = sanitized.mesh;
    this.disposeBody(key);
    if (options.visible === false) this.hiddenBodies.add(key);
    else this.hiddenBodies.delete(key);
    const view = createBodyView(key, mesh, { colour: options.color ?? this.colours.face, visible: this.drawn(key) }, { clipping: this.clipping, edgeMaterial: this.edgeMaterial, section: this.section }, prepared?.figures);
    this.bodies.set(key, view);
    this.scene.add(view.group);

    if (options.appearance || options.faceAppearances) {
      this.looks.set(key, { appearance: options.appearance ?? null, faces: options.faceAppearances ?? [], fallback: null });
    }
    const look = this.looks.get(key);
    if (look) this.shading.applyLook(view, look.appearance, look.faces, look.fallback);
    this.shading.applyDisplayMode(view);
    this.bodiesChanged();
    if (options.fit) {
      this.flushBatch();
      this.fitAll(false);
    }
  }

  removeBody(key: string): void {
    this.looks.delete(key);
    this.hiddenBodies.delete(key);
    if (this.disposeBody(key)) this.bodiesChanged();
  }

  clear(): void {
    this.batchBodies(() => {
      for (const key of [...this.bodies.keys()]) this.removeBody(key);
    });
  }

  private disposeBody(key: string): boolean {
    const view = this.bodies.get(key);
    if (!view) return false;
    this.scene.remove(view.group);
    disposeBodyView(view, (m) => this.retiredMaterials.push(m));
    this.bodies.delete(key);
    return true;
  }

  hasBody(key: string): boolean {
    return this.bodies.has(key);
  }

  bodyIds(): string[] {
    return [...this.bodies.keys()];
  }

  getMesh(key: string): KdmMesh | null {
    return this.bodies.get(key)?.mesh ?? null;
  }

  /** The body's display placement as a row-major 4 × 4, or null when it is drawn where its mesh lies. */
  getBodyTransform(key: string): number[] | null {
    const v = this.bodies.get(key);
    if (!v || v.group.matrixAutoUpdate) return null;
    return v.group.matrix.clone().transpose().toArray();
  }

  getTopologyIds(key: string): { faceIds: Uint32Array; edgeIds: Uint32Array } | null {
    const v = this.bodies.get(key);
    return v ? { faceIds: v.mesh.faceIds, edgeIds: v.mesh.edgeIds } : null;
  }

  getBodyStats(key: string) {
    const v = this.bodies.get(key);
    if (!v) return null;
    const m = v.mesh;
    return { bodyId: key, vertexCount: m.vertexCount, triangleCount: m.triangleCount, faceCount: m.faceCount, edgeCount: m.edgeCount, bbox: v.box };
  }

  /** Figures summed over the loaded bodies: of one model's alone when it is named. */
  getStats(modelId: string | null = null) {
    let bodies = 0;
    let triangles = 0;
    let faces = 0;
    let edges = 0;
    for (const v of this.bodies.values()) {
      if (modelId !== null && !v.key.startsWith(`${modelId}/`)) continue;
      bodies++;
      triangles += v.mesh.triangleCount;
      faces += v.mesh.faceCount;
      edges += v.mesh.edgeCount;
    }
    return { bodies, triangles, faces, edges };
  }

  /** Whether the body's triangle-to-face lookup may use binary search. */
  facesAscend(key: string): boolean | null {
    return this.bodies.get(key)?.facesAscend ?? null;
  }

  setBodyVisible(key: string, visible: boolean): void {
    const v = this.bodies.get(key);
    if (!v) return;
    if (visible) this.hiddenBodies.delete(key);
    else this.hiddenBodies.add(key);
    v.group.visible = this.drawn(key);
    this.cameraStamp++;
    this.rebuildHighlights();
    this.requestRender();
  }

  /**
   * Draws the bodies of one model only, the active document; the others keep
   * their meshes, looks and visibility and are drawn again when their model is
   * shown. Fitting, picking and the section see the shown model alone. Null
   * draws every model's bodies.
   */
  setShownModel(modelId: string | null): void {
    if (modelId === this.shownModel) return;
    this.shownModel = modelId;
    for (const v of this.bodies.values()) v.group.visible = this.drawn(v.key);
    this.cameraStamp++;
    this.rebuildHighlights();
    this.bodiesChanged();
  }

  getShownModel(): string | null {
    return this.shownModel;
  }

  private inShownModel(key: string): boolean {
    return this.shownModel === null || key.startsWith(`${this.shownModel}/`);
  }

  private drawn(key: string): boolean {
    return this.inShownModel(key) && !this.hiddenBodies.has(key);
  }

  isBodyVisible(key: string): boolean {
    return this.bodies.get(key)?.group.visible ?? false;
  }

  setBodyColor(key: string, colour: string): void {
    const v = this.bodies.get(key);
    if (!v) return;
    if (v.savedBase) v.savedBase.colour = `#${new THREE.Color(colour).getHexString()}`;
    else v.baseMaterial.color.set(colour);
    this.requestRender();
  }

  setBodyAppearance(key: string, appearance: Appearance | null, faceAppearances: FaceAppearance[] = [], fallbackColour: string | null = null): void {
    const v = this.bodies.get(key);
    if (!v) return;
    this.looks.set(key, { appearance, faces: faceAppearances, fallback: fallbackColour });
    this.shading.applyLook(v, appearance, faceAppearances, fallbackColour);
    this.shading.applyDisplayMode(v);
    this.requestRender();
  }

  /** Material groups of a body by look index, for inspection (empty with one look or none). */
  getMaterialGroups(key: string): Array<{ start: number; count: number; materialIndex: number }> {
    const v = this.bodies.get(key);
    return v ? v.geometry.groups.map((g) => ({ start: g.start, count: g.count, materialIndex: g.materialIndex ?? 0 })) : [];
  }

  setBodyTransform(key: string, matrix: ArrayLike<number> | null): void {
    const v = this.bodies.get(key);
    if (!v) return;
    v.group.matrixAutoUpdate = false;
    if (matrix === null) v.group.matrix.identity();
    else v.group.matrix.fromArray(Array.from(matrix).slice(0, 16));
    v.group.matrixWorldNeedsUpdate = true;
    if (this.section) this.cutEdges();
    this.bodiesChanged();
  }

  /** Runs fn with bounds and pruning deferred; nested batches flush once, even when fn throws. */
  batchBodies<T>(fn: () => T): T {
    this.batchDepth++;
    try {
      return fn();
    } finally {
      this.batchDepth--;
      if (this.batchDepth === 0) this.flushBatch();
    }
  }

  private flushBatch(): void {
    if (!this.batchDirty) return;
    this.batchDirty = false;
    this.recomputeBounds();
  }

  private bodiesChanged(): void {
    if (this.batchDepth > 0) {
      this.batchDirty = true;
      return;
    }
    this.recomputeBounds();
  }

  private recomputeBounds(): void {
    const boxes: Box[] = [];
    for (const v of this.bodies.values()) {
      if (!isValidBox(v.box) || !this.inShownModel(v.key)) continue;
      if (v.group.matrixAutoUpdate) boxes.push(v.box);
      else {
        const b = new THREE.Box3(new THREE.Vector3(...v.box.min), new THREE.Vector3(...v.box.max)).applyMatrix4(v.group.matrix);
        boxes.push({ min: b.min.toArray() as Vec3, max: b.max.toArray() as Vec3 });
      }
    }
    this.sceneBox = unionBoxes(boxes);
    this.sceneSphere = sphereOfBox(this.sceneBox);
    this.cameraStamp++;
    if (this.section) this.placeSectionObjects();
    this.picking.prune();
    this.emit("bodieschange", this.bodyIds());
    this.requestRender();
  }

  getSceneBox(): Box {
    return this.sceneBox;
  }

  // ---- display

  setDisplayMode(mode: DisplayMode): void {
    if (mode === "curvature" && this.displayMode !== "curvature") this.shading.vertexColours.touchCurvature();
    this.displayMode = mode;
    this.clearHover();
    for (const v of this.bodies.values()) this.shading.applyDisplayMode(v);
    this.cameraStamp++;
    this.requestRender();
  }

  getDisplayMode(): DisplayMode {
    return this.displayMode;
  }

  /** Render mode without edges hides model edges and silhouettes in every display mode. */
  private renderModeShowsEdges(): boolean {
    return this.lighting.showsEdges();
  }

  /** Whether a body's faces and edges are drawn, and whether its faces write colour. */
  getBodyDrawState(key: string): { faces: boolean; edges: boolean; colorWrite: boolean } | null {
    const v = this.bodies.get(key);
    if (!v) return null;
    const m = Array.isArray(v.faces.material) ? v.faces.material[0]! : v.faces.material;
    return { faces: v.faces.visible, edges: v.edges?.visible ?? false, colorWrite: m.colorWrite };
  }

  setTheme(theme: Theme): void {
    if (theme === this.theme) return;
    this.theme = theme;
    this.colours = this.colourSet(theme);
    this.lighting.setThemeBackground(this.colours);
    this.requestRender();
  }

  getBackgroundColours(): { top: string; bottom: string } {
    return { top: this.colours.backgroundTop, bottom: this.colours.backgroundBottom };
  }

  // ---- camera

  private camera(): THREE.PerspectiveCamera | THREE.OrthographicCamera {
    return this.rig.camera();
  }

  private viewDirectionBack(): Vec3 {
    return this.rig.viewDirectionBack();
  }

  private noteView(): void {
    this.rig.noteView();
  }

  /** Near and far planes around the scene, and the camera's matrices brought up to date. */
  private updateCameraPlanes(): void {
    this.rig.updateCameraPlanes();
  }

  setView(name: StandardView, opts: { fit?: boolean; fitBox?: Box; animate?: boolean } = {}): void {
    this.rig.setView(name, opts);
  }

  setViewDirection(direction: Vec3, opts: { fit?: boolean; fitBox?: Box; animate?: boolean } = {}): void {
    this.rig.setViewDirection(direction, opts);
  }

  fitAll(animate = true): void {
    this.rig.fitAll(animate);
  }

  setProjection(projection: "ortho" | "persp"): void {
    this.rig.setProjection(projection);
  }

  getProjection(): "ortho" | "persp" {
    return this.rig.getProjection();
  }

  getCameraState(): CameraState {
    return this.rig.getCameraState();
  }

  /** The view as the history and home keep it. */
  saveView(): SavedView {
    return this.rig.saveView();
  }

  restoreView(v: SavedView): void {
    this.rig.restoreView(v);
  }

  turnView(yawDeg: number, pitchDeg: number, rollDeg: number, animate = true): void {
    this.rig.turnView(yawDeg, pitchDeg, rollDeg, animate);
  }

  /** Jumps a running view animation to its end. */
  finishAnimation(): void {
    this.rig.finishAnimation();
  }

  get isAnimating(): boolean {
    return this.rig.isAnimating;
  }

  isRolled(): boolean {
    return this.rig.isRolled();
  }

  normalTo(direction: Vec3 | null, animate = true): void {
    this.rig.normalTo(direction, animate);
  }

  normalToAxis(axis: Vec3): void {
    this.rig.normalToAxis(axis);
  }

  normalToTwoFaces(a: Vec3, b: Vec3, animate = true): void {
    this.rig.normalToTwoFaces(a, b, animate);
  }

  /** World size of one pixel at the target (or at `depth` in perspective). */
  pixelSize(depth?: number): number {
    return this.rig.pixelSize(depth);
  }

  viewDirection(): Vec3 {
    return this.rig.viewDirection();
  }

  /** Zooms by f keeping the world point under (x, y) in place. */
  zoomAt(f: number, x: number, y: number): void {
    this.rig.zoomAt(f, x, y);
  }

  /** Orbits about the target: 2π / viewport height radians per pixel, yaw about world Z, pitch about the camera's right. */
  orbitBy(dxPx: number, dyPx: number): void {
    this.rig.orbitBy(dxPx, dyPx);
  }

  /** Pans so that what was under the pointer follows it (screen y grows downwards). */
  panBy(dx: number, dy: number, depth?: number): void {
    this.rig.panBy(dx, dy, depth);
  }

  /** Frames a screen rectangle: its centre moves to the viewport centre, then the view zooms to it. */
  zoomToRect(x0: number, y0: number, x1: number, y1: number): void {
    this.rig.zoomToRect(x0, y0, x1, y1);
  }

  zoomStep(f: number): void {
    this.rig.zoomStep(f);
  }

  panStep(fx: number, fy: number): void {
    this.rig.panStep(fx, fy);
  }

  previousView(): boolean {
    return this.rig.previousView();
  }

  get previousViewCount(): number {
    return this.rig.previousViewCount;
  }

  setHomeView(on: boolean): void {
    this.rig.setHomeView(on);
  }

  hasHomeView(): boolean {
    return this.rig.hasHomeView();
  }

  goHome(): void {
    this.rig.goHome();
  }

  /** Whether the current view equals a saved one within the history's tolerance. */
  isAt(v: SavedView): boolean {
    return this.rig.isAt(v);
  }

  setNavPreset(preset: NavPreset): void {
    this.rig.setNavPreset(preset);
  }

  getNavPreset(): NavPreset {
    return this.rig.getNavPreset();
  }

  setReverseWheelZoom(on: boolean): void {
    this.rig.setReverseWheelZoom(on);
  }

  /** One wheel step at the pointer: forward (negative delta) zooms in unless reversed. */
  wheel(deltaY: number, x: number, y: number): void {
    this.rig.wheel(deltaY, x, y);
  }

  setViewTransition(seconds: number): void {
    this.rig.setViewTransition(seconds);
  }

  getViewTransition(): number {
    return this.rig.getViewTransition();
  }
  fitBody(key: string, animate = true): void {
    void animate;
    const v = this.bodies.get(key);
    this.rig.setViewDirection(this.rig.viewDirectionBack(), v && isValidBox(v.box) ? { fit: true, fitBox: v.box } : { fit: true });
  }

  /** The axis of a cylinder- or cone-like face from its sampled vertex normals. */
  getFaceAxis(key: string, faceId: number): Vec3 | null {
    const v = this.bodies.get(key);
    return v ? faceAxis(v, faceId) : null;
  }

  /** Hands left-button, touch and pen input to a tool; replacing it during a claimed gesture cancels that gesture. */
  setPointerInterceptor(interceptor: PointerInterceptor | null): void {
    this.input.setInterceptor(interceptor);
  }

  getPointerInterceptor(): PointerInterceptor | null {
    return this.input.interceptor;
  }

  /** A left press that no navigation binding takes: a click, or a box once it moves far enough. */
  pressPrimary(x: number, y: number): void {
    this.input.pressPrimary(x, y);
  }

  dragPrimary(x: number, y: number): void {
    this.input.dragPrimary(x, y);
  }

  releasePrimary(x: number, y: number, mods: { ctrlKey?: boolean; metaKey?: boolean; shiftKey?: boolean } = {}): void {
    this.input.releasePrimary(x, y, mods);
  }

  /** Whether a rubber band is being dragged. */
  get isBoxSelecting(): boolean {
    return this.input.boxActive;
  }

  /** What the engine does with each recognised touch gesture. */
  handleGesture(g: GestureEvent): void {
    switch (g.type) {
      case "orbitstart":
      case "pinchstart":
      case "panstart":
        this.noteView();
        this.clearHover();
        return;
      case "orbit":
        this.orbitBy(g.dx, g.dy);
        return;
      case "pan":
        this.panBy(g.dx, g.dy);
        return;
      case "pinch":
        this.panBy(g.dx, g.dy);
        this.zoomAt(g.scale, g.x, g.y);
        return;
      case "doubletap":
        this.fitAll();
        return;
      case "longpress":
        this.openContextMenu(g.x, g.y, "touch");
        return;
      case "tap":
        this.emit("tap", { x: g.x, y: g.y });
        this.selectAt(g.x, g.y, false, "touch");
        return;
      case "end":
        return;
    }
  }

  // ---- picking and selection

  private pickView(): PickView {
    const camera = this.camera();
    this.updateCameraPlanes();
    return {
      camera,
      width: this.width,
      height: this.height,
      mode: this.displayMode,
      filter: this.picking.filter,
      section: this.pickSection(),
      sceneRadius: this.sceneSphere.radius,
      pixelSize: (depth?: number) => this.pixelSize(depth),
      stamp: this.cameraStamp,
    };
  }

  private pickSection(): Section | null {
    return this.section;
  }

  private *pickBodies(): Iterable<PickBody> {
    for (const v of this.bodies.values()) {
      v.group.updateMatrixWorld(true);
      // The hierarchy is read only where a pick tests the body.
      yield { key: v.key, topology: v.topology, visible: v.group.visible, matrixWorld: v.group.matrixWorld, get bvh() { return v.bvh; }, facesAscend: v.facesAscend };
    }
  }

  /** A world point on screen: pixels from the top-left corner, and NDC depth (−1 … 1 inside the depth range). */
  projectToScreen(p: Vec3): { x: number; y: number; z: number } {
    this.updateCameraPlanes();
    const v = new THREE.Vector3(...p).project(this.camera());
    return { x: ((v.x + 1) / 2) * this.width, y: ((1 - v.y) / 2) * this.height, z: v.z };
  }

  /** A world point in canvas pixels; null when it cannot be shown there (behind a perspective camera, or not finite). */
  projectPoint(p: Vec3): { x: number; y: number } | null {
    if (!p.every(Number.isFinite)) return null;
    this.updateCameraPlanes();
    const camera = this.camera();
    if (this.rig.projection === "persp") {
      const back = new THREE.Vector3(...p).applyMatrix4(camera.matrixWorldInverse);
      if (back.z >= 0) return null;
    }
    const s = this.projectToScreen(p);
    return Number.isFinite(s.x) && Number.isFinite(s.y) ? { x: s.x, y: s.y } : null;
  }

  /** The pointer ray through a canvas position, starting on the near plane for the orthographic camera; the direction is a unit vector. */
  pointerRay(x: number, y: number): { origin: Vec3; direction: Vec3 } {
    this.updateCameraPlanes();
    const ray = this.picker.ray(x, y, this.pickView());
    return { origin: ray.origin.toArray() as Vec3, direction: ray.direction.toArray() as Vec3 };
  }

  /** Where the pointer ray meets the plane through `origin` with `normal`; null when the ray runs along the plane. */
  rayPlane(x: number, y: number, origin: Vec3, normal: Vec3): Vec3 | null {
    const r = this.pointerRay(x, y);
    const d = r.direction[0] * normal[0] + r.direction[1] * normal[1] + r.direction[2] * normal[2];
    if (!(Math.abs(d) >= 1e-9)) return null;
    const t = ((origin[0] - r.origin[0]) * normal[0] + (origin[1] - r.origin[1]) * normal[1] + (origin[2] - r.origin[2]) * normal[2]) / d;
    const hit: Vec3 = [r.origin[0] + t * r.direction[0], r.origin[1] + t * r.direction[1], r.origin[2] + t * r.direction[2]];
    return hit.every(Number.isFinite) ? hit : null;
  }

  /** The body, point and face id of the first visible face under a canvas position, or null. */
  pickPoint(x: number, y: number): { bodyId: string; point: Vec3; faceId: number } | null {
    const hit = this.picker.facePointAt(x, y);
    return hit ? { bodyId: hit.key, point: hit.point, faceId: hit.faceId } : null;
  }

  /** The canvas size in CSS pixels. */
  canvasSize(): { width: number; height: number } {
    return { width: this.width, height: this.height };
  }

  /** A point and the unit normal of a planar face, where it is shown; null for a curved or unknown face. */
  planarFace(ref: EntityRef): { point: Vec3; normal: Vec3 } | null {
    const s = this.getFaceSample(ref);
    if (!s || !s.planar) return null;
    const l = Math.hypot(...s.normal);
    return l > 0 ? { point: s.point, normal: [s.normal[0] / l, s.normal[1] / l, s.normal[2] / l] } : null;
  }

  pick(x: number, y: number, tolerance = this.currentTolerance()): EntityRef | null {
    return this.picker.pick(x, y, tolerance);
  }

  pickHit(x: number, y: number, tolerance = this.currentTolerance()): PickHit | null {
    return this.picker.pickHit(x, y, tolerance);
  }

  pickAll(x: number, y: number, tolerance = this.currentTolerance()): EntityRef[] {
    return this.picker.pickAll(x, y, tolerance);
  }

  bodyAt(x: number, y: number): string | null {
    return this.picker.bodyAt(x, y);
  }

  /** The surface point under (x, y) with its triangle's vertex indices and barycentric weights, or null. */
  sampleSurface(x: number, y: number) {
    return this.picker.sampleSurface(x, y);
  }

  hiddenBodiesAt(x: number, y: number): string[] {
    return this.picker.hiddenBodiesAt(x, y);
  }

  getEntityInfo(ref: EntityRef): EntityInfo | null {
    const v = this.bodies.get(ref.bodyId);
    return v ? entityInfo(v, ref) : null;
  }

  getEdgePolyline(ref: EntityRef): Vec3[] | null {
    const v = this.bodies.get(ref.bodyId);
    if (!v || ref.kind !== "edge" || typeof ref.id !== "number") return null;
    return v.topology.edgePolyline(ref.id)?.map((p) => this.toWorld(v, p)) ?? null;
  }

  getVertexPoint(ref: EntityRef): Vec3 | null {
    const v = this.bodies.get(ref.bodyId);
    if (!v || ref.kind !== "vertex" || typeof ref.id !== "number") return null;
    const p = v.topology.vertexPoint(ref.id);
    return p ? this.toWorld(v, p) : null;
  }

  getFaceSample(ref: EntityRef): { point: Vec3; normal: Vec3; planar: boolean } | null {
    const v = this.bodies.get(ref.bodyId);
    if (!v || ref.kind !== "face" || typeof ref.id !== "number") return null;
    return faceSample(v, ref.id);
  }

  getFacePoint(ref: EntityRef): Vec3 | null {
    return this.getFaceSample(ref)?.point ?? null;
  }

  /** The box around references: bodies by their box, faces by vertices, edges by points; unknown ones skipped. */
  boundsOf(refs: readonly EntityRef[]): Box | null {
    const points: Vec3[] = [];
    for (const r of refs) {
      const v = this.bodies.get(r.bodyId);
      if (v && v.topology.has(r)) points.push(...boundingPoints(v, r));
    }
    return boxOfPoints(points);
  }

  private toWorld(v: BodyView, p: Vec3): Vec3 {
    return bodyToWorld(v, p);
  }

  /** Tells listeners what lies under a context click, with the tolerance of its pointer kind. */
  openContextMenu(x: number, y: number, pointerType: string, clientX = x, clientY = y): void {
    this.picking.openContextMenu(x, y, pointerType, clientX, clientY);
  }

  /** The tolerance of the last pointer kind, shrunk by the magnifier. */
  currentTolerance(pointerType?: string): number {
    return this.picking.currentTolerance(pointerType);
  }

  setTouchMode(on: boolean): void {
    this.picking.touchMode = on;
  }

  setMagnification(factor: number): void {
    this.picking.setMagnification(factor);
  }

  getPointer(): { inside: boolean; x: number; y: number } {
    return this.picking.getPointer();
  }

  /** A click: pick with the pointer kind's tolerance, tell listeners, then change the selection. */
  selectAt(x: number, y: number, additive: boolean, pointerType = "mouse"): void {
    this.picking.selectAt(x, y, additive, pointerType);
  }

  selectInRect(rect: Rect, style: RectStyle, mode: RectMode): EntityRef[] {
    return this.picking.selectInRect(rect, style, mode);
  }

  getSelection(): EntityRef[] {
    return this.picking.getSelection();
  }

  /** Keeps only references that exist in the loaded meshes; answers how many were kept. */
  setSelection(list: readonly EntityRef[]): number {
    return this.picking.setSelection(list);
  }

  toggleSelection(ref: EntityRef): void {
    this.picking.toggleSelection(ref);
  }

  clearSelection(): void {
    this.picking.clearSelection();
  }

  setSelectionFilter(filter: SelectionFilter): void {
    this.picking.setSelectionFilter(filter);
  }

  getSelectionFilter(): SelectionFilter {
    return this.picking.filter;
  }

  getHover(): EntityRef | null {
    return this.picking.getHover();
  }

  /** Shows a reference as hovered (the "select other" list previews its candidates this way). */
  previewHover(ref: EntityRef | null): void {
    this.picking.previewHover(ref);
  }

  /** Starting any camera drag, gesture, tool or interceptor clears the hover. */
  clearHover(): void {
    this.picking.clearHover();
  }

  /** Marks the pointer as owned by a tool, magnifier or interceptor (no hover picking meanwhile). */
  setPointerBusy(busy: boolean): void {
    this.picking.setPointerBusy(busy);
  }

  private rebuildHighlights(): void {
    this.picking.rebuildHighlights();
  }

  /** Pointer moves of a mouse or pen with no button down (the page routes them here). */
  hoverMove(x: number, y: number, pointerType: string): void {
    this.picking.hoverMove(x, y, pointerType);
  }

  pointerLeave(): void {
    this.picking.pointerLeave();
  }

  /** What the highlight layers draw, for inspection: per layer, the counts of face indices, edge segments and vertex markers. */
  getHighlightCounts(): Record<"hover" | "selection", { faceIndices: number; edgeSegments: number; vertices: number }> {
    return this.highlights.counts();
  }

  // ---- overlays and analysis display

  setShowAxes(on: boolean): void {
    this.showAxes = !!on;
    this.requestRender();
  }

  getShowAxes(): boolean {
    return this.showAxes;
  }

  setSilhouettes(on: boolean): void {
    this.silhouettes = !!on;
    this.requestRender();
  }

  getSilhouettes(): boolean {
    return this.silhouettes;
  }

  /** Whether the silhouette pass runs: on, bodies shown, a mode with edges, and render mode not hiding edges. */
  silhouettesActive(): boolean {
    return this.silhouettes && this.bodies.size > 0 && (this.displayMode === "shaded-edges" || this.displayMode === "hidden-lines") && this.renderModeShowsEdges();
  }

  setHeatmap(map: Map<string, ArrayLike<number>> | Record<string, ArrayLike<number>> | null): void {
    this.shading.vertexColours.setHeatmap(map ? toMap(map) : null);
    this.reapplyColours();
  }

  hasHeatmap(): boolean {
    return this.shading.vertexColours.heat !== null;
  }

  setCurvatureColors(map: Map<string, ArrayLike<number>> | Record<string, ArrayLike<number>> | null, tag: string | null = null): void {
    this.shading.vertexColours.setCurvature(map ? toMap(map) : null, tag);
    this.reapplyColours();
  }

  hasCurvatureColorsFor(keys: string[], tag?: string | null): boolean {
    return this.shading.vertexColours.hasCurvatureFor(keys, tag);
  }

  private reapplyColours(): void {
    for (const v of this.bodies.values()) this.shading.applyDisplayMode(v);
    this.requestRender();
  }

  /** What a body's faces show: "colours" (vertex colours), "zebra" or "look". */
  getFaceShading(key: string): "colours" | "zebra" | "look" | null {
    const v = this.bodies.get(key);
    return v ? this.shading.faceShading(v) : null;
  }

  setZebra(settings: unknown): void {
    this.shading.setZebra(settings);
    this.requestRender();
  }

  getZebra(): ZebraSettings {
    return this.shading.getZebra();
  }

  setCombLines(teeth: ArrayLike<number> | null, envelope: ArrayLike<number> | null): void {
    this.overlays.setCombLines(teeth, envelope);
  }

  setAnalysisMarkers(positions: ArrayLike<number> | null, colours: ArrayLike<number> | null): void {
    this.overlays.setAnalysisMarkers(positions, colours);
  }

  setMeasureAnnotation(annotation: { segments: Vec3[]; points: Vec3[] } | null): void {
    this.overlays.setMeasureAnnotation(annotation);
  }

  setThreadLines(positions: ArrayLike<number> | null): void {
    this.overlays.setThreadLines(positions);
  }

  setSketchLines(normal: SketchLineCoordinates | null, selected: SketchLineCoordinates | null, construction: SketchLineCoordinates | null): void {
    this.overlays.setSketchLines(normal, selected, construction);
  }

  /** A block of sketch polylines handed to the GPU now, as it is gathered; see `OverlayLayers.prepareStrips`. */
  prepareSketchStrips(block: LineStrips): StripBlock {
    return this.overlays.prepareStrips(block);
  }

  /** Which overlay layers show and how many coordinates each holds. */
  getOverlaySizes(): Record<string, number> {
    return this.overlays.layerSizes();
  }

  setReferenceImages(list: readonly ReferenceItem[]): void {
    this.overlays.setReferenceImages(list);
  }

  referenceAspect(key: string): number {
    return this.overlays.referenceAspect(key);
  }

  imageAspect(url: string): number {
    return this.overlays.imageAspect(url);
  }

  getReferenceState(key: string) {
    return this.overlays.referenceState(key);
  }

  // ---- section

  setSection(section: Section | null): void {
    const next = section === null ? null : cleanSection(section);
    if (section !== null && !next) return;
    if (this.sections.set(next)) this.recompileClipped();
    this.overlays.setClipping(this.clipping);
    this.cutEdges();
    this.placeSectionObjects();
    this.clearHover();
    this.cameraStamp++;
    this.requestRender();
  }

  /** The clipping planes every clipped material shares (the section's, or none). */
  private get clipping(): THREE.Plane[] {
    return this.sections.clipping;
  }

  private get section(): Section | null {
    return this.sections.section;
  }

  /** Rebuilds every body's edge lines and the highlight lines cut to the kept half. */
  private cutEdges(): void {
    for (const v of this.bodies.values()) {
      showEdgeLines(v, clipSegments(v.edgeSegments, this.section, (p) => this.toWorld(v, p)), this.edgeMaterial);
      this.shading.applyDisplayMode(v);
    }
    this.rebuildHighlights();
  }

  /** How many edge segments a body shows (after any section cut). */
  getEdgeSegmentCount(key: string): number {
    const e = this.bodies.get(key)?.edges;
    return e ? (e.geometry as LineSegmentsGeometry).getAttribute("instanceStart").count : 0;
  }

  getSection(): Section | null {
    return this.sections.copy();
  }

  sectionForAxis(axis: "x" | "y" | "z", offset?: number, flip = false): Section {
    return this.sections.forAxis(axis, offset, flip);
  }

  /** A section just inside a planar face, or null when the face is not flat. */
  getFacePlane(ref: EntityRef): Section | null {
    const v = this.bodies.get(ref.bodyId);
    if (!v || ref.kind !== "face" || typeof ref.id !== "number") return null;
    return this.sections.facePlane(v, ref.id, (p) => this.toWorld(v, p));
  }

  setSectionHandleVisible(on: boolean): void {
    this.sections.setHandleVisible(on);
    this.requestRender();
  }

  private recompileClipped(): void {
    const all: THREE.Material[] = [this.edgeMaterial];
    if (this.shading.zebraMade) all.push(this.shading.zebraMade);
    for (const v of this.bodies.values()) {
      all.push(v.baseMaterial, ...v.lookMaterials);
      for (const o of v.sectionObjects) all.push(o.material as THREE.Material);
    }
    for (const layer of [this.highlights.selection, this.highlights.hover]) {
      layer.traverse((o) => {
        const m = (o as THREE.Mesh).material as THREE.Material | undefined;
        if (m) {
          m.clippingPlanes = this.clipping;
          all.push(m);
        }
      });
    }
    for (const m of all) m.needsUpdate = true;
  }

  /** Stencil passes and a hatched cap per body, renumbered in body order, and the drag handle. */
  private placeSectionObjects(): void {
    this.sections.placeCaps();
    for (const v of this.bodies.values()) this.shading.applyDisplayMode(v);
    this.sections.updateHandle();
  }

  /** How the cut shows per body, for inspection: caps shown, and the passes' draw orders. */
  getSectionDrawState(key: string): { capsVisible: boolean; orders: number[] } | null {
    const v = this.bodies.get(key);
    return v ? this.sections.drawState(v) : null;
  }

  /** A left press on the handle starts dragging the section; answers whether it did. */
  pressSectionHandle(x: number, y: number): boolean {
    if (!this.sections.press(x, y, this.picking.touchMode)) return false;
    this.clearHover();
    this.setCursor("grabbing");
    return true;
  }

  dragSectionHandle(x: number, y: number): void {
    const offset = this.sections.dragTo(x, y);
    if (offset === null || !this.section) return;
    this.setSection({ ...this.section, offset });
    this.emit("sectiondrag", offset);
  }

  releaseSectionHandle(): void {
    if (!this.sections.release()) return;
    this.setCursor("");
  }

  /** The cursor over the canvas: "grab" over the section handle. */
  private setCursor(cursor: string): void {
    this.renderer.domElement.style.cursor = cursor;
  }

  /** Adds silhouette edges over the drawn image when they are active (only a WebGL renderer can). */
  private drawSilhouettes(camera: THREE.Camera, target: THREE.WebGLRenderTarget | null = null): void {
    if (!this.silhouettesActive()) return;
    const r = this.renderer as unknown as THREE.WebGLRenderer;
    if (!(r instanceof THREE.WebGLRenderer)) return;
    if (!this.silhouettePass) this.silhouettePass = new SilhouettePass();
    const faces = [...this.bodies.values()].filter((v) => v.group.visible).map((v) => v.faces);
    const cam = camera as THREE.Camera & { near: number; far: number };
    const shownBodies = [...this.bodies.values()].filter((v) => v.group.visible);
    const caps = shownBodies.flatMap((v) => v.sectionObjects.filter((o) => o.name === "section-cap" && o.visible));
    const passes = shownBodies.flatMap((v) => v.sectionObjects.filter((o) => o.name !== "section-cap" && o.visible));
    const removed = this.section ? new THREE.Vector3(...removedSide(this.section)) : undefined;
    this.silhouettePass.draw(r, this.scene, cam, faces, { pixelRatio: target ? 1 : this.pixelRatio, pixelWorld: this.pixelSize(), colour: this.colours.edge, clipping: this.clipping, output: target, caps, stencilPasses: passes, ...(removed ? { removedSide: removed } : {}) });
  }

  /** The small axis triad, drawn in a corner of the view and of captures; made on first use. */
  private triad(): ReturnType<typeof buildAxisTriad> {
    if (!this.axisTriad) this.axisTriad = buildAxisTriad(this.deps.createCanvas);
    return this.axisTriad;
  }

  private drawAxisTriad(): void {
    if (!this.showAxes) return;
    const t = this.triad();
    const q = this.camera().quaternion;
    t.camera.position.set(0, 0, 5).applyQuaternion(q);
    t.camera.quaternion.copy(q);
    t.camera.updateMatrixWorld();
    const r = this.renderer as RendererLike & { clearDepth?: () => void; setScissor?: (x: number, y: number, w: number, h: number) => void; setScissorTest?: (on: boolean) => void };
    r.setViewport?.(6, 6, 84, 84);
    r.setScissor?.(6, 6, 84, 84);
    r.setScissorTest?.(true);
    r.clearDepth?.();
    r.render(t.scene, t.camera);
    r.setScissorTest?.(false);
    r.setViewport?.(0, 0, this.width, this.height);
  }

  // ---- render mode

  setRenderMode(settings: Partial<RenderSettings> | null): void {
    this.checkLive();
    if (settings === null && !this.lighting.settings) return;
    this.lighting.apply(settings === null ? null : renderSettings(settings), this.bodies.values());
    this.lighting.recompileAll(this.bodies.values());
    for (const v of this.bodies.values()) this.shading.applyDisplayMode(v);
    this.width = -1; // forces the resize to apply the new pixel ratio
    this.applySize(false);
    this.requestRender();
    this.emit("rendermodechange", this.getRenderMode());
  }

  getRenderMode(): RenderSettings | null {
    this.checkLive();
    return this.lighting.settings ? { ...this.lighting.settings } : null;
  }

  /** The environment preset render mode uses, "studio" when it is off. */
  getEnvironment(): EnvironmentPreset {
    return this.lighting.settings?.environment ?? "studio";
  }

  /** Light intensities now in force, for inspection. */
  getLightIntensities(): { hemisphere: number; fill: number; key: number } {
    return this.lighting.intensities();
  }

  // ---- capture

  /** Renders views framed on the model to PNGs, one per view; everything is put back afterwards. */
  async capture(views: ReadonlyArray<unknown>, size: unknown = 768, options: CaptureOptions = {}): Promise<Array<string | Blob>> {
    // A capture renders the bodies it names, or every open model, whichever document the view shows.
    const shown = this.shownModel;
    if (shown !== null) this.setShownModel(null);
    try {
      return await this.capturer.capture(views, size, options);
    } finally {
      if (shown !== null && !this.disposed) this.setShownModel(shown);
    }
  }

  /** Renders the current view at a chosen size. */
  captureCurrent(size: { width?: number; height?: number }, options: { transparent?: boolean; format?: "dataURL" | "blob" } = {}): Promise<string | Blob> {
    return this.capturer.current(size, options);
  }

  // ---- drawing

  requestRender(): void {
    if (this.disposed || this.frame !== null) return;
    this.frame = this.deps.requestFrame(() => {
      this.frame = null;
      this.renderNow();
    });
  }

  /**
   * Draws at once the frame that was asked for, instead of at the next
   * animation frame. A frame of a large part costs the rasterizer tens of
   * milliseconds: drawn inside the animation frame, that cost comes after
   * the wait for it, while a frame drawn now is on the canvas when the
   * display next takes it. Nothing draws over it before then unless a later
   * change asks for a frame of its own: a frame drawn again inside the next
   * animation frame would be the one the display takes, and the screen
   * would wait for it.
   */
  drawPending(): void {
    if (this.disposed || this.frame === null) return;
    this.deps.cancelFrame(this.frame);
    this.frame = null;
    this.renderNow();
  }

  renderNow(): void {
    if (this.disposed) return;
    const camera = this.camera();
    const back = this.viewDirectionBack();
    this.updateCameraPlanes();
    const e = camera.matrixWorld.elements;
    const right: Vec3 = [e[0]!, e[1]!, e[2]!];
    const up: Vec3 = [e[4]!, e[5]!, e[6]!];
    const target = this.rig.target.toArray() as Vec3;
    const lights = lightPositions(target, right, up, back, this.sceneSphere.radius);
    this.lighting.aim(lights, target);
    this.lighting.placeSun(this.sceneBox, this.sceneSphere);
    this.renderer.setViewport?.(0, 0, this.width, this.height);
    this.sections.updateHandle();
    this.renderer.clear();
    this.cullFaces(camera);
    this.renderer.render(this.scene, camera);
    this.drawSilhouettes(camera);
    this.drawAxisTriad();
    this.releaseRetiredMaterials();
    const matrices = JSON.stringify([camera.matrixWorldInverse.elements, camera.projectionMatrix.elements]);
    if (matrices !== this.lastMatrices) {
      this.lastMatrices = matrices;
      this.cameraStamp++;
      this.emit("camerachange", this.getCameraState());
    }
  }

  /** Each shown body's faces one-sided or two-sided for a frame through `camera` (see face_culling); hidden ones wait. */
  private cullFaces(camera: THREE.Camera & { near: number }): void {
    for (const v of this.bodies.values()) if (v.group.visible) applyFaceSides(v, cullFor(v, camera, this.clipping));
  }

  /** How a body's faces are drawn now, for inspection: "front" when back faces are skipped, else "both". */
  getFaceSides(key: string): "front" | "both" | null {
    const v = this.bodies.get(key);
    if (!v) return null;
    return faceMaterials(v).every((m) => m.side === THREE.FrontSide) ? "front" : "both";
  }

  /** Disposes the materials of bodies replaced or removed before this frame, now that their successors are drawn. */
  private releaseRetiredMaterials(): void {
    if (this.retiredMaterials.length === 0) return;
    for (const m of this.retiredMaterials.splice(0)) m.dispose();
  }

  getNearFar(): { near: number; far: number } {
    const c = this.camera();
    return { near: c.near, far: c.far };
  }

  // ---- sizing

  setInteractiveResize(on: boolean): void {
    this.interactiveResize = on;
    if (!on) this.resize();
  }

  private onContainerResize(): void {
    if (!this.interactiveResize) {
      this.resize();
      return;
    }
    const now = Date.now();
    if (now - this.lastResize >= 120) {
      this.lastResize = now;
      this.resize();
    } else if (!this.resizeTimer) {
      this.resizeTimer = setTimeout(() => {
        this.resizeTimer = null;
        this.lastResize = Date.now();
        this.resize();
      }, 120 - (now - this.lastResize));
    }
  }

  resize(): void {
    this.applySize(true);
  }

  private applySize(draw: boolean): void {
    if (this.disposed) return;
    const w = Math.max(1, Math.floor(this.container.clientWidth));
    const h = Math.max(1, Math.floor(this.container.clientHeight));
    const ratio = renderPixelRatio(Math.min(this.deps.devicePixelRatio() || 1, this.options.maxPixelRatio ?? 2), this.lighting.settings !== null);
    if (w === this.width && h === this.height && ratio === this.pixelRatio) return;
    this.width = w;
    this.height = h;
    this.pixelRatio = ratio;
    this.renderer.setPixelRatio(ratio);
    this.renderer.setSize(w, h, false);
    const aspect = w / h;
    this.rig.setAspect(aspect);
    this.edgeMaterial.resolution.set(w, h);
    this.cameraStamp++;
    if (draw) this.renderNow();
  }

  // ---- end

  get isDisposed(): boolean {
    return this.disposed;
  }

  dispose(): void {
    if (this.disposed) return;
    if (this.frame !== null) this.deps.cancelFrame(this.frame);
    this.frame = null;
    if (this.resizeTimer) clearTimeout(this.resizeTimer);
    this.rig.stopAnimation();
    this.resizeObserver?.disconnect();
    this.input.detach();
    this.input.cancelPrimary();
    this.picking.dispose();
    for (const key of [...this.bodies.keys()]) this.disposeBody(key);
    this.releaseRetiredMaterials();
    this.looks.clear();
    this.overlays.dispose();
    this.shading.dispose();
    this.axisTriad?.dispose();
    this.silhouettePass?.dispose();
    this.sections.dispose();
    this.edgeMaterial.dispose();
    this.lighting.dispose();
    this.scene.environment?.dispose();
    this.renderer.dispose();
    this.renderer.forceContextLoss?.();
    this.renderer.domElement.remove?.();
    this.listeners.clear();
    this.disposed = true;
  }
}
