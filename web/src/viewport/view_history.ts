// The view history: discrete view changes note the view before them; notes
// within 500 ms of the last activity merge, equal views are not stored twice,
// and only the last ten are kept.
import type { Vec3 } from "./scene_math";

export interface SavedView {
  position: Vec3;
  target: Vec3;
  up: Vec3;
  zoom: number;
  focalOffset: Vec3;
}

export const kHistoryLimit = 10;
export const kHistoryMergeMs = 500;

const numbers = (v: SavedView) => [...v.position, ...v.target, ...v.up, v.zoom, ...v.focalOffset];

export function sameView(a: SavedView, b: SavedView): boolean {
  const x = numbers(a);
  const y = numbers(b);
  return x.every((value, i) => Math.abs(value - y[i]!) <= 1e-6 * Math.max(1, Math.abs(value)));
}

export class ViewHistory {
  private entries: SavedView[] = [];
  private lastActivity = -Infinity;

  /** Continuous camera control keeps the current group open. */
  touch(now: number): void {
    this.lastActivity = now;
  }

  note(view: SavedView, now: number): void {
    const merged = now - this.lastActivity < kHistoryMergeMs;
    this.lastActivity = now;
    if (merged && this.entries.length > 0) return;
    const newest = this.entries[this.entries.length - 1];
    if (newest && sameView(newest, view)) return;
    this.entries.push(view);
    if (this.entries.length > kHistoryLimit) this.entries.shift();
  }

  /** The newest entry that differs from the current view, removing what it passes. */
  previous(current: SavedView): SavedView | null {
    while (this.entries.length > 0) {
      const v = this.entries.pop()!;
      if (!sameView(v, current)) return v;
    }
    return null;
  }

  get count(): number {
    return this.entries.length;
  }
}
