// Mouse bindings of the navigation presets, evaluated at every press with the
// modifiers held. "zoom" zooms the orthographic camera and dollies the
// perspective one. Ctrl means Ctrl or Meta.
import type { NavPreset } from "../store/defaults";

export type Gesture = "rotate" | "pan" | "zoom" | "none";
export interface Modifiers {
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
}

export const kPresetNames: Record<NavPreset, { name: string; summary: string }> = {
  classic: { name: "Classic", summary: "Rotate: middle · Pan: Ctrl+middle · Zoom: wheel / Shift+middle" },
  "marking-menu": { name: "Marking menu", summary: "Rotate: Shift+middle · Pan: middle · Zoom: wheel" },
  "right-drag-orbit": { name: "Right-drag orbit", summary: "Rotate: right · Pan: Ctrl+right / middle · Zoom: wheel" },
  "shift-orbit": { name: "Shift-orbit", summary: "Rotate: Shift+middle · Pan: middle · Zoom: wheel" },
  "right-drag-shift-pan": { name: "Right-drag, Shift pan", summary: "Rotate: right · Pan: middle / Shift+right · Zoom: wheel" },
};

export function mouseBinding(preset: NavPreset, button: "left" | "middle" | "right", m: Modifiers): Gesture {
  if (button === "left") return m.alt ? (m.shift ? "pan" : "rotate") : "none";
  if (button === "middle") {
    switch (preset) {
      case "classic":
        return m.ctrl ? "pan" : m.shift ? "zoom" : "rotate";
      case "marking-menu":
        return m.ctrl && m.shift ? "zoom" : m.shift ? "rotate" : "pan";
      case "shift-orbit":
        return m.shift ? "rotate" : "pan";
      default:
        return "pan";
    }
  }
  switch (preset) {
    case "right-drag-orbit":
      return m.ctrl ? "pan" : "rotate";
    case "right-drag-shift-pan":
      return m.shift ? "pan" : "rotate";
    default:
      return "none";
  }
}

/** Trackpad pinch through the wheel: the zoom factor of one Ctrl+wheel event. */
export function pinchFactor(delta: number, mode: 0 | 1 | 2): number {
  const n = delta * (mode === 0 ? 1 : mode === 1 ? 16 : 400);
  return Math.exp(-Math.min(30, Math.max(-30, n)) * 0.01);
}

/** The magnifier after one wheel step: × or ÷ 1.25, rounded to 0.01, within 1.5 … 12. */
export function magnifierStep(factor: number, wheelUp: boolean): number {
  const next = wheelUp ? factor * 1.25 : factor / 1.25;
  return Math.min(12, Math.max(1.5, Math.round(next * 100) / 100));
}
