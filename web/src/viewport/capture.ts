// Pictures of the model: views framed on the bodies, or the current view,
// rendered off screen at a chosen size (supersampled and scaled down), read
// back and encoded as PNG. Whatever a capture changes to draw its picture
// (render mode, section, hidden layers, line widths, background) is put
// back afterwards.
import * as THREE from "three";
import { LineMaterial } from "three/examples/jsm/lines/LineMaterial.js";
import type { EntityRef } from "../store/ui_store";
import type { BodyView, CaptureOptions, CaptureRenderer, EngineServices, RendererLike } from "./engine_types";
import type { Section } from "./overlay_math";
import type { buildAxisTriad, CanvasLike, OverlayLayers } from "./overlay_layers";
import {
  captureBackground,
  captureLineScale,
  captureSize,
  captureViews,
  currentCaptureSize,
  kMaxCaptureSide,
  supersampling,
  triadPlacement,
  type CaptureClear,
  type CaptureView,
  type RenderSettings,
} from "./render_settings";
import { gradientTexture, type SceneLighting } from "./render_mode";
import { clipPlanes, isValidBox, kColourSets, lightPositions, sphereOfBox, unionBoxes, type Box, type Vec3 } from "./scene_math";
import { fitBox, viewBasis } from "./view_math";

/** What capture needs of the engine: the scene and its parts, the camera, and the engine's own switches. */
export interface CaptureHost {
  readonly scene: THREE.Scene;
  readonly renderer: RendererLike;
  readonly bodies: ReadonlyMap<string, BodyView>;
  readonly edgeMaterial: LineMaterial;
  readonly lighting: SceneLighting;
  readonly overlays: OverlayLayers;
  readonly selectionLayer: THREE.Group;
  readonly hoverLayer: THREE.Group;
  readonly sectionHandle: THREE.Group;
  readonly createCanvas: EngineServices["createCanvas"];
  /** The hovered reference, put back as it was without redrawing its highlight. */
  hover: EntityRef | null;
  fov(): number;
  projection(): "ortho" | "persp";
  height(): number;
  sceneBox(): Box;
  camera(): THREE.PerspectiveCamera | THREE.OrthographicCamera;
  updateCameraPlanes(): void;
  boundsOf(refs: readonly EntityRef[]): Box | null;
  getSection(): Section | null;
  setSection(section: Section | null): void;
  setRenderMode(settings: Partial<RenderSettings> | null): void;
  drawSilhouettes(camera: THREE.Camera, target: THREE.WebGLRenderTarget | null): void;
  axisTriad(): ReturnType<typeof buildAxisTriad>;
  /** Something the pickers cache per camera changed. */
  cameraMoved(): void;
  /** Each body's faces one-sided or two-sided for a frame through `camera`. */
  cullFaces(camera: THREE.Camera & { near: number }): void;
  renderNow(): void;
  checkLive(): void;
}

interface CaptureCanvas extends CanvasLike {
  toDataURL(type: string): string;
  toBlob?(callback: (blob: Blob | null) => void, type: string): void;
}

/** Pixel rows read back bottom-up, turned top-down. */
export function flipRows(pixels: Uint8Array, w: number, h: number): Uint8ClampedArray {
  const out = new Uint8ClampedArray(pixels.length);
  const row = 4 * w;
  for (let y = 0; y < h; y++) out.set(pixels.subarray((h - 1 - y) * row, (h - y) * row), y * row);
  return out;
}

/** ImageData where the page has it; a plain holder of the same shape elsewhere. */
const ImageDataLike: new (data: Uint8ClampedArray, w: number, h: number) => { data: Uint8ClampedArray; width: number; height: number } =
  typeof ImageData === "function"
    ? (ImageData as unknown as new (data: Uint8ClampedArray, w: number, h: number) => { data: Uint8ClampedArray; width: number; height: number })
    : class {
        constructor(
          readonly data: Uint8ClampedArray,
          readonly width: number,
          readonly height: number,
        ) {}
      };

export class ViewCapture {
  constructor(private readonly host: CaptureHost) {}

  private offscreen(): CaptureRenderer {
    const r = this.host.renderer as RendererLike & Partial<CaptureRenderer>;
    if (typeof r.setRenderTarget !== "function" || typeof r.readRenderTargetPixels !== "function") throw new Error("capture: this renderer cannot draw off screen");
    return r as CaptureRenderer;
  }

  private maxTexture(r: CaptureRenderer): number {
    return r.capabilities?.maxTextureSize ?? 4096;
  }

  /** Renders views framed on the model to PNGs, one per view; everything is put back afterwards. */
  async capture(views: ReadonlyArray<unknown>, size: unknown = 768, options: CaptureOptions = {}): Promise<Array<string | Blob>> {
    this.host.checkLive();
    const list = captureViews(views);
    const { width, height } = captureSize(size);
    const r = this.offscreen();
    const renderQuality = options.quality === "render";
    const restore = this.saveForCapture();
    try {
      if (renderQuality) {
        const environment = options.environment ?? this.host.lighting.settings?.environment ?? "studio";
        this.host.setRenderMode({ ...(this.host.lighting.settings ?? {}), background: (options.background as RenderSettings["background"]) ?? "environment", environment });
      } else if (this.host.lighting.settings) {
        this.host.setRenderMode(null);
      }
      const background = options.background ?? (renderQuality ? "environment" : "gradient");
      const projection = options.projection ?? this.host.projection();
      if (options.section !== undefined) this.host.setSection(options.section);
      this.hideForCapture(options.selection !== false, options.includeReferences === true, options.bodies ?? null);
      const factor = supersampling(renderQuality, width, height, Math.min(kMaxCaptureSide, this.maxTexture(r)));
      const clear = captureBackground(background, this.host.lighting.settings?.environment ?? null, [kColourSets.light.backgroundTop, kColourSets.light.backgroundBottom]);
      const box = this.captureBox(options.bodies ?? null, options.includeReferences === true);
      const lineScale = captureLineScale(height);
      const out: Array<string | Blob> = [];
      for (const view of list) {
        const camera = this.captureCamera(view, box, width / height, projection, options.padding ?? 0.08);
        const axes = options.axes ?? !renderQuality;
        out.push(await this.drawToPng(r, camera, width, height, factor, clear, lineScale * factor, axes, options.format ?? "dataURL"));
      }
      return out;
    } finally {
      restore();
      this.host.renderNow();
    }
  }

  /** Renders the current view at a chosen size. */
  async current(size: { width?: number; height?: number }, options: { transparent?: boolean; format?: "dataURL" | "blob" } = {}): Promise<string | Blob> {
    this.host.checkLive();
    const r = this.offscreen();
    const { width, height } = currentCaptureSize(size?.width, size?.height, this.maxTexture(r));
    const limit = Math.min(8192, this.maxTexture(r));
    const factor = supersampling(true, width, height, limit);
    const restore = this.saveForCapture();
    try {
      this.hideForCapture(false, true, null);
      this.host.updateCameraPlanes();
      const current = this.host.camera();
      let camera: THREE.Camera;
      if (current instanceof THREE.PerspectiveCamera) {
        const c = current.clone();
        c.aspect = width / height;
        c.updateProjectionMatrix();
        camera = c;
      } else {
        const o = current as THREE.OrthographicCamera;
        const vh = (o.top - o.bottom) / o.zoom;
        const c = new THREE.OrthographicCamera((-vh * width) / height / 2, (vh * width) / height / 2, vh / 2, -vh / 2, -10000, 10000);
        c.position.copy(o.position);
        c.quaternion.copy(o.quaternion);
        c.updateProjectionMatrix();
        c.updateMatrixWorld();
        camera = c;
      }
      const clear: CaptureClear | null = options.transparent ? { kind: "colour", colour: "#000000", alpha: 0 } : null;
      const lineScale = Math.max(1, (height * factor) / this.host.height());
      return await this.drawToPng(r, camera, width, height, factor, clear, lineScale, false, options.format ?? "dataURL");
    } finally {
      restore();
      this.host.renderNow();
    }
  }

  /**
   * Every wide line of the scene (model edges, highlights, sketch lines, overlays) drawn `scale` times as wide
   * for an image of w × h pixels; the returned function puts widths and resolutions back.
   */
  private scaleWideLines(scale: number, w: number, h: number): () => void {
    const saved = new Map<LineMaterial, { width: number; resolution: THREE.Vector2 }>();
    const take = (m: unknown) => {
      if (m instanceof LineMaterial && !saved.has(m)) saved.set(m, { width: m.linewidth, resolution: m.resolution.clone() });
    };
    take(this.host.edgeMaterial);
    this.host.scene.traverse((o) => {
      const material = (o as { material?: unknown }).material;
      if (Array.isArray(material)) material.forEach(take);
      else take(material);
    });
    for (const [m, { width }] of saved) {
      m.linewidth = width * scale;
      m.resolution.set(w, h);
    }
    return () => {
      for (const [m, { width, resolution }] of saved) {
        m.linewidth = width;
        m.resolution.copy(resolution);
      }
    };
  }

  /** Remembers what capture changes and answers the function that puts it back. */
  private saveForCapture(): () => void {
    const renderMode = this.host.lighting.settings ? { ...this.host.lighting.settings } : null;
    const section = this.host.getSection();
    const hover = this.host.hover;
    const visibility = new Map([...this.host.bodies.values()].map((v) => [v.key, v.group.visible]));
    const selectionShown = this.host.selectionLayer.visible;
    const hoverShown = this.host.hoverLayer.visible;
    const sketch = ["sketch", "sketch-selected", "sketch-construction"];
    const sketchShown = sketch.map((n) => this.host.overlays.setLayerVisible(n, true));
    sketch.forEach((n, i) => this.host.overlays.setLayerVisible(n, sketchShown[i]!));
    const referencesHidden = this.host.overlays.setReferencesHidden(false);
    this.host.overlays.setReferencesHidden(referencesHidden);
    const background = this.host.scene.background;
    const edgeWidth = this.host.edgeMaterial.linewidth;
    const edgeResolution = this.host.edgeMaterial.resolution.clone();
    const r = this.host.renderer as RendererLike & { getClearColor?: (c: THREE.Color) => THREE.Color; getClearAlpha?: () => number };
    const clearColour = r.getClearColor?.(new THREE.Color()) ?? null;
    const clearAlpha = r.getClearAlpha?.() ?? 1;
    return () => {
      const same = JSON.stringify(renderMode) === JSON.stringify(this.host.lighting.settings);
      if (!same) this.host.setRenderMode(renderMode);
      const now = this.host.getSection();
      if (JSON.stringify(now) !== JSON.stringify(section)) this.host.setSection(section);
      for (const [key, visible] of visibility) {
        const v = this.host.bodies.get(key);
        if (v) v.group.visible = visible;
      }
      this.host.cameraMoved();
      this.host.selectionLayer.visible = selectionShown;
      this.host.hoverLayer.visible = hoverShown;
      this.host.hover = hover;
      sketch.forEach((n, i) => this.host.overlays.setLayerVisible(n, sketchShown[i]!));
      this.host.overlays.setReferencesHidden(referencesHidden);
      this.host.scene.background = background;
      this.host.edgeMaterial.linewidth = edgeWidth;
      this.host.edgeMaterial.resolution.copy(edgeResolution);
      if (clearColour) this.host.lighting.setClear(`#${clearColour.getHexString()}`, clearAlpha);
      (this.host.renderer as RendererLike & { setRenderTarget?: (t: unknown) => void }).setRenderTarget?.(null);
    };
  }

  private hideForCapture(keepSelection: boolean, includeReferences: boolean, bodies: string[] | null): void {
    this.host.hoverLayer.visible = false;
    // The handle is a control of the window, not part of the picture; the next draw shows it again.
    this.host.sectionHandle.visible = false;
    this.host.selectionLayer.visible = keepSelection;
    for (const n of ["sketch", "sketch-selected", "sketch-construction"]) this.host.overlays.setLayerVisible(n, false);
    this.host.overlays.setReferencesHidden(!includeReferences);
    if (bodies) {
      const keep = new Set(bodies);
      for (const v of this.host.bodies.values()) v.group.visible = v.group.visible && keep.has(v.key);
    }
  }

  /** The framing box: the captured bodies (or the scene), with the references when they show; ±50 when empty. */
  private captureBox(bodies: string[] | null, references: boolean): Box {
    const boxes: Box[] = [];
    if (bodies) {
      for (const key of bodies) {
        const b = this.host.boundsOf([{ bodyId: key, kind: "body" }]);
        if (b) boxes.push(b);
      }
    } else boxes.push(this.host.sceneBox());
    if (references) {
      const rb = this.host.overlays.referenceBounds();
      if (rb) boxes.push(rb);
    }
    const box = unionBoxes(boxes);
    return isValidBox(box) ? box : { min: [-50, -50, -50], max: [50, 50, 50] };
  }

  private captureCamera(view: CaptureView, box: Box, aspect: number, projection: "ortho" | "persp", padding: number): THREE.Camera {
    const dir = view.direction;
    const persp = projection === "persp";
    const fov = this.host.fov();
    const fit = fitBox(box, dir, aspect, persp, fov, padding);
    const basis = viewBasis(dir);
    const sphere = sphereOfBox(box);
    const position: Vec3 = [fit.target[0] + dir[0] * fit.distance, fit.target[1] + dir[1] * fit.distance, fit.target[2] + dir[2] * fit.distance];
    const planes = clipPlanes(sphere, position, [-dir[0], -dir[1], -dir[2]], persp);
    const camera = persp
      ? new THREE.PerspectiveCamera(fov, aspect, planes.near, planes.far)
      : new THREE.OrthographicCamera((-fit.visibleHeight * aspect) / 2, (fit.visibleHeight * aspect) / 2, fit.visibleHeight / 2, -fit.visibleHeight / 2, planes.near, planes.far);
    camera.position.set(...position);
    camera.up.set(...basis.up);
    camera.lookAt(new THREE.Vector3(...fit.target));
    camera.updateProjectionMatrix();
    camera.updateMatrixWorld();
    const lights = lightPositions(fit.target, basis.right, basis.up, basis.back, sphere.radius);
    if (!this.host.lighting.settings) this.host.lighting.aim(lights, fit.target);
    return camera;
  }

  private async drawToPng(
    r: CaptureRenderer,
    camera: THREE.Camera,
    width: number,
    height: number,
    factor: number,
    clear: CaptureClear | null,
    lineScale: number,
    axes: boolean,
    format: "dataURL" | "blob",
  ): Promise<string | Blob> {
    const w = width * factor;
    const h = height * factor;
    const target = new THREE.WebGLRenderTarget(w, h, { samples: 4, colorSpace: THREE.SRGBColorSpace, stencilBuffer: true, depthBuffer: true, type: THREE.UnsignedByteType });
    let gradient: THREE.DataTexture | null = null;
    try {
      if (clear?.kind === "gradient") {
        gradient = gradientTexture(clear.top, clear.bottom, 256);
        this.host.scene.background = gradient;
      } else if (clear) {
        this.host.scene.background = null;
        this.host.lighting.setClear(clear.colour, clear.alpha);
      }
      const restoreLines = this.scaleWideLines(lineScale, w, h);
      try {
        r.setRenderTarget(target);
        this.host.renderer.clear();
        this.host.cullFaces(camera as THREE.PerspectiveCamera);
        this.host.renderer.render(this.host.scene, camera);
        this.host.drawSilhouettes(camera as THREE.PerspectiveCamera, target);
      } finally {
        restoreLines();
      }
      const pixels = new Uint8Array(w * h * 4);
      r.readRenderTargetPixels(target, 0, 0, w, h, pixels);
      r.setRenderTarget(null);
      const canvas = this.host.createCanvas(width, height) as CaptureCanvas | null;
      const ctx = canvas?.getContext("2d");
      if (!canvas || !ctx) throw new Error("capture: no canvas to encode the image");
      const flipped = flipRows(pixels, w, h);
      if (factor === 1) {
        ctx.putImageData(new ImageDataLike(flipped, w, h) as unknown as ImageData, 0, 0);
      } else {
        const big = this.host.createCanvas(w, h) as CaptureCanvas | null;
        const bctx = big?.getContext("2d");
        if (!big || !bctx) throw new Error("capture: no canvas to encode the image");
        bctx.putImageData(new ImageDataLike(flipped, w, h) as unknown as ImageData, 0, 0);
        ctx.imageSmoothingEnabled = true;
        ctx.imageSmoothingQuality = "high";
        ctx.drawImage(big as unknown as CanvasImageSource, 0, 0, width, height);
      }
      if (axes) this.drawTriadInto(r, ctx, camera, width, height);
      if (format === "blob") {
        return await new Promise<Blob>((resolve, reject) => {
          if (typeof canvas.toBlob !== "function") {
            reject(new Error("capture: toBlob failed"));
            return;
          }
          canvas.toBlob((b) => (b ? resolve(b) : reject(new Error("capture: toBlob failed"))), "image/png");
        });
      }
      return canvas.toDataURL("image/png");
    } finally {
      target.dispose();
      gradient?.dispose();
    }
  }

  private drawTriadInto(r: CaptureRenderer, ctx: CanvasRenderingContext2D, camera: THREE.Camera, width: number, height: number): void {
    const { size, inset } = triadPlacement(width, height);
    if (size < 1) return;
    const t = this.host.axisTriad();
    t.camera.position.set(0, 0, 5).applyQuaternion(camera.quaternion);
    t.camera.quaternion.copy(camera.quaternion);
    t.camera.updateMatrixWorld();
    const target = new THREE.WebGLRenderTarget(size, size, { colorSpace: THREE.SRGBColorSpace });
    try {
      r.setRenderTarget(target);
      this.host.lighting.setClear("#000000", 0);
      this.host.renderer.clear();
      this.host.renderer.render(t.scene, t.camera);
      const pixels = new Uint8Array(size * size * 4);
      r.readRenderTargetPixels(target, 0, 0, size, size, pixels);
      r.setRenderTarget(null);
      const canvas = this.host.createCanvas(size, size) as CaptureCanvas | null;
      const c2 = canvas?.getContext("2d");
      if (!canvas || !c2) return;
      c2.putImageData(new ImageDataLike(flipRows(pixels, size, size), size, size) as unknown as ImageData, 0, 0);
      ctx.drawImage(canvas as unknown as CanvasImageSource, inset, height - inset - size, size, size);
    } finally {
      target.dispose();
    }
  }
}
