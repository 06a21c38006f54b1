// The types the viewer engine's rooms share: what callers hand the engine
// (options, renderer, container, services) and the loaded body as drawn.
// They live apart so that each room can name them without importing the
// engine that composes the rooms.
import type * as THREE from "three";
import type { LineSegments2 } from "three/examples/jsm/lines/LineSegments2.js";
import type { MeshBVH } from "three-mesh-bvh";
import type { KdmMesh } from "../mesh/kdm";
import type { DisplayMode } from "../store/ui_store";
import type { Appearance, FaceAppearance } from "./appearance";
import type { BodyTopology } from "./entity_info";
import type { Section } from "./overlay_math";
import type { CanvasLike, TextureLoaderLike } from "./overlay_layers";
import type { SanitizeResult } from "./sanitize";
import type { EnvironmentPreset } from "./render_settings";
import type { Box, Sphere, Vec3 } from "./scene_math";

export type Theme = "light" | "dark";

export interface EngineOptions {
  theme?: Theme;
  projection?: "ortho" | "persp";
  displayMode?: DisplayMode;
  faceColor?: string;
  edgeColor?: string;
  hoverColor?: string;
  selectionColor?: string;
  edgeWidth?: number;
  maxPixelRatio?: number;
  showAxes?: boolean;
  fov?: number;
}

/** What the engine needs of a renderer; WebGLRenderer has all of it. */
export interface RendererLike {
  domElement: { style: Record<string, string>; tabIndex?: number; remove?: () => void };
  setPixelRatio(r: number): void;
  setSize(w: number, h: number, updateStyle?: boolean): void;
  setViewport?(x: number, y: number, w: number, h: number): void;
  clear(): void;
  render(scene: THREE.Scene, camera: THREE.Camera): void;
  dispose(): void;
  forceContextLoss?(): void;
  /** The WebGL context drawn into; none for renderers that draw nowhere (tests). */
  getContext?(): WebGL2RenderingContext;
  /** Forgets what the renderer believes is bound, after others have used its context. */
  resetState?(): void;
  autoClear: boolean;
}

export interface ContainerLike {
  clientWidth: number;
  clientHeight: number;
  style: { position: string };
  appendChild(node: unknown): unknown;
}

export interface EngineDeps {
  createRenderer?: (options: EngineOptions) => RendererLike;
  requestFrame?: (fn: (t: number) => void) => number;
  cancelFrame?: (handle: number) => void;
  devicePixelRatio?: () => number;
  warn?: (...args: unknown[]) => void;
  error?: (...args: unknown[]) => void;
  now?: () => number;
  /** A 2-D canvas for labels, placeholders, the hatch and PNG encoding; none in tests without a DOM. */
  createCanvas?: (width: number, height: number) => CanvasLike | null;
  textureLoader?: TextureLoaderLike | null;
}

export interface LoadOptions {
  color?: string;
  visible?: boolean;
  appearance?: Appearance | null;
  faceAppearances?: FaceAppearance[] | null;
  fit?: boolean;
  /** The mesh made ready ahead (in steps) from the mesh given; loading reads it then instead of the mesh. */
  prepared?: PreparedMesh;
}

/** What a view reads off a sanitized mesh before it can be drawn. */
export interface MeshFigures {
  /** The mesh they were read off. */
  mesh: KdmMesh;
  /** The positions' least x, y, z, then greatest. */
  positionBounds: number[];
  /** The largest squared distance of a vertex from the centre of the positions' box. */
  farthestSquared: number;
  /** The positions' box grown by every finite edge point; empty when a bound is not finite. */
  box: Box;
  segments: Float32Array;
  faceIndexById: Map<number, number>;
  edgeIndexById: Map<number, number>;
  facesAscend: boolean;
}

/** A decoded mesh made ready for the view: sanitized, its figures read. */
export interface PreparedMesh {
  decoded: KdmMesh;
  sanitized: SanitizeResult;
  figures: MeshFigures;
}

/** A loaded body as the engine draws it; every room of the engine reads it. */
export interface BodyView {
  key: string;
  mesh: KdmMesh;
  group: THREE.Group;
  geometry: THREE.BufferGeometry;
  faces: THREE.Mesh;
  baseMaterial: THREE.MeshStandardMaterial;
  lookMaterials: THREE.Material[];
  edges: LineSegments2 | null;
  box: Box;
  sphere: Sphere;
  faceIndexById: Map<number, number>;
  edgeIndexById: Map<number, number>;
  facesAscend: boolean;
  appearanceSignature: string;
  topology: BodyTopology;
  /** Built on first use. */
  readonly bvh: MeshBVH | null;
  /** The base material's own colour, metalness and roughness while vertex colours replace them. */
  savedBase: { colour: string; metalness: number; roughness: number } | null;
  sectionObjects: THREE.Mesh[];
  /** Every edge segment of the body, before any section cut. */
  edgeSegments: Float32Array;
}

export interface CameraState {
  projection: "ortho" | "persp";
  quaternion: [number, number, number, number];
  position: Vec3;
  target: Vec3;
  visibleHeight: number;
}

/** One pointer event as a tool sees it. */
export interface PointerSample {
  x: number;
  y: number;
  pointerType: "mouse" | "touch" | "pen";
  button: number;
  pressed: boolean;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

/** A tool that takes pointer input before navigation and selection; down answers whether it claims the gesture. */
export interface PointerInterceptor {
  down(e: PointerSample): boolean;
  move(e: PointerSample): void;
  up(e: PointerSample): void;
  cancel(): void;
}

/** What capture needs of a renderer beyond drawing on screen; WebGLRenderer has all of it. */
export interface CaptureRenderer extends RendererLike {
  setRenderTarget(target: THREE.WebGLRenderTarget | null): void;
  readRenderTargetPixels(target: THREE.WebGLRenderTarget, x: number, y: number, w: number, h: number, buffer: Uint8Array): void;
  capabilities?: { maxTextureSize: number };
}

export interface CaptureOptions {
  projection?: "ortho" | "persp";
  quality?: "render" | "standard";
  background?: string;
  environment?: EnvironmentPreset;
  axes?: boolean;
  selection?: boolean;
  section?: Section | null;
  includeReferences?: boolean;
  bodies?: string[] | null;
  padding?: number;
  format?: "dataURL" | "blob";
}

/** The engine's services with their defaults filled in. */
export type EngineServices = Required<Omit<EngineDeps, "createRenderer">>;
