// Render mode's settings and lighting presets, and the argument rules of
// image capture, kept apart from the GPU so that they can be checked alone.
import type { Vec3 } from "./scene_math";
import { normalize } from "./view_math";
import { kStandardViews, type StandardView } from "./view_math";

export type EnvironmentPreset = "studio" | "outdoor" | "warehouse";
export type RenderBackground = "environment" | "gradient" | "white" | "transparent";

export interface RenderSettings {
  environment: EnvironmentPreset;
  background: RenderBackground;
  groundShadow: boolean;
  edges: boolean;
  exposure: number;
}

export const kRenderDefaults: RenderSettings = { environment: "studio", background: "environment", groundShadow: true, edges: false, exposure: 1 };

export const kEnvironments: EnvironmentPreset[] = ["studio", "outdoor", "warehouse"];
const kBackgrounds: RenderBackground[] = ["environment", "gradient", "white", "transparent"];

/** The defaults overlaid with the fields given; a field of the wrong kind keeps its default. */
export function renderSettings(given: unknown): RenderSettings {
  const g = (given && typeof given === "object" ? given : {}) as Record<string, unknown>;
  return {
    environment: kEnvironments.includes(g.environment as EnvironmentPreset) ? (g.environment as EnvironmentPreset) : kRenderDefaults.environment,
    background: kBackgrounds.includes(g.background as RenderBackground) ? (g.background as RenderBackground) : kRenderDefaults.background,
    groundShadow: typeof g.groundShadow === "boolean" ? g.groundShadow : kRenderDefaults.groundShadow,
    edges: typeof g.edges === "boolean" ? g.edges : kRenderDefaults.edges,
    exposure: typeof g.exposure === "number" && Number.isFinite(g.exposure) && g.exposure > 0 ? g.exposure : kRenderDefaults.exposure,
  };
}

export interface EnvironmentLook {
  intensity: number;
  sunDirection: Vec3;
  sunIntensity: number;
  sunColour: string;
  shadowOpacity: number;
  backdrop: [string, string];
}

export const kEnvironmentLooks: Record<EnvironmentPreset, EnvironmentLook> = {
  studio: { intensity: 1, sunDirection: [-0.35, -0.55, 0.76], sunIntensity: 1.1, sunColour: "#ffffff", shadowOpacity: 0.32, backdrop: ["#f6f7f9", "#d5d9df"] },
  outdoor: { intensity: 1, sunDirection: [-0.5, -0.35, 0.79], sunIntensity: 2.4, sunColour: "#fff3e0", shadowOpacity: 0.45, backdrop: ["#9cc4f0", "#e9eef2"] },
  warehouse: { intensity: 1.1, sunDirection: [-0.3, -0.35, 0.89], sunIntensity: 1.3, sunColour: "#f2f5ff", shadowOpacity: 0.38, backdrop: ["#4b4f55", "#202226"] },
};

/** The modelling rig's intensities, restored when render mode ends. */
export const kModellingLights = { hemisphere: 0.4, fill: 0.35, key: 0.95 } as const;

/** Where the sun and its shadow box go for a scene sphere (radius 50 about 0 when empty). */
export function sunPlacement(center: Vec3, radius: number, direction: Vec3) {
  const empty = !(radius > 0) || !Number.isFinite(radius);
  const c: Vec3 = empty ? [0, 0, 0] : center;
  const r = empty ? 50 : Math.max(radius, 1);
  const d = normalize(direction);
  return {
    position: [c[0] + 4 * r * d[0], c[1] + 4 * r * d[1], c[2] + 4 * r * d[2]] as Vec3,
    target: c,
    shadow: { half: 1.6 * r, near: 0.5 * r, far: 8 * r },
  };
}

/** The ground under the scene box: just below its bottom, 12 radii wide. */
export function groundPlacement(center: Vec3, radius: number, minZ: number) {
  const r = radius > 0 && Number.isFinite(radius) ? radius : 50;
  const z = Number.isFinite(minZ) ? minZ : 0;
  return { position: [center[0], center[1], z - 0.002 * r] as Vec3, scale: 12 * r };
}

/** The canvas pixel ratio with render mode on or off. */
export const renderPixelRatio = (normal: number, renderMode: boolean) => (renderMode ? Math.min(3, 1.5 * normal) : normal);

// ---- capture

export const kViewList: StandardView[] = ["front", "back", "left", "right", "top", "bottom", "iso"];

export interface CaptureView {
  name: string;
  direction: Vec3;
}

/** Checks every view before anything changes; throws the message of the first bad one. */
export function captureViews(views: ReadonlyArray<unknown>): CaptureView[] {
  return views.map((v) => {
    if (typeof v === "string") {
      if (!(kViewList as string[]).includes(v)) throw new Error(`capture: unknown view "${v}" (expected ${kViewList.join(", ")})`);
      return { name: v, direction: kStandardViews[v as StandardView] };
    }
    const from = (v as { from?: unknown } | null)?.from;
    const ok = Array.isArray(from) && from.length === 3 && from.every((x) => typeof x === "number" && Number.isFinite(x)) && from.some((x) => x !== 0);
    if (!ok) throw new Error("capture: a custom view needs a non-zero finite direction `from: [x, y, z]`");
    const name = (v as { name?: unknown }).name;
    return { name: typeof name === "string" ? name : "custom", direction: normalize(from as Vec3) };
  });
}

export const kMinCaptureSide = 16;
export const kMaxCaptureSide = 4096;

/**
 * The image size of a capture: a square or {width, height}. A side must be
 * finite and at most 4096 so that no caller can ask for an unbounded image;
 * a small one is raised to 16.
 */
export function captureSize(size: unknown): { width: number; height: number } {
  const side = (v: unknown, name: string) => {
    const n = typeof v === "number" ? Math.round(v) : Number.NaN;
    if (!Number.isFinite(n) || n > kMaxCaptureSide) throw new Error(`${name} must be between ${kMinCaptureSide} and ${kMaxCaptureSide} pixels`);
    return Math.max(kMinCaptureSide, n);
  };
  if (size === undefined || size === null) return { width: 768, height: 768 };
  if (typeof size === "number") {
    const s = side(size, "width");
    return { width: s, height: s };
  }
  const o = size as { width?: unknown; height?: unknown };
  return { width: side(o.width, "width"), height: side(o.height, "height") };
}

/** The sides of a capture of the current view: rounded and clamped to 16 … min(8192, texture limit). */
export function currentCaptureSize(width: unknown, height: unknown, maxTexture: number): { width: number; height: number } {
  const limit = Math.min(8192, maxTexture > 0 ? maxTexture : 8192);
  const side = (v: unknown) => {
    const n = typeof v === "number" && Number.isFinite(v) ? Math.round(v) : kMinCaptureSide;
    return Math.min(limit, Math.max(kMinCaptureSide, n));
  };
  return { width: side(width), height: side(height) };
}

/** Twice the size when asked for and the doubled image still fits the limit. */
export const supersampling = (wanted: boolean, width: number, height: number, limit: number) => (wanted && 2 * Math.max(width, height) <= limit ? 2 : 1);

/** The factor wide lines are thickened by in a capture of this height. */
export const captureLineScale = (height: number) => Math.min(3, Math.max(1.5, height / 450));

/** The axis triad's square in a capture and its inset from the bottom-left corner. */
export function triadPlacement(width: number, height: number) {
  const size = Math.round(0.16 * Math.min(width, height));
  return { size, inset: Math.round(0.08 * size) };
}

export type CaptureClear = { kind: "gradient"; top: string; bottom: string } | { kind: "colour"; colour: string; alpha: number };

/** What a capture draws behind the model. */
export function captureBackground(background: string, environment: EnvironmentPreset | null, lightGradient: [string, string]): CaptureClear {
  if (background === "gradient") return { kind: "gradient", top: lightGradient[0], bottom: lightGradient[1] };
  if (background === "environment") {
    const [top, bottom] = kEnvironmentLooks[environment ?? "studio"].backdrop;
    return { kind: "gradient", top, bottom };
  }
  if (background === "white") return { kind: "colour", colour: "#ffffff", alpha: 1 };
  return { kind: "colour", colour: "#000000", alpha: 0 };
}
