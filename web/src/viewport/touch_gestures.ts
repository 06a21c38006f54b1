// The engine's own touch recogniser: one pointer orbits (after a small move),
// taps, double taps or long-presses; two pinch; three or more pan.

export interface GestureConfig {
  moveSlop: number;
  longPressMs: number;
  doubleTapMs: number;
  doubleTapSlop: number;
}

export const kDefaultGestures: GestureConfig = { moveSlop: 10, longPressMs: 500, doubleTapMs: 400, doubleTapSlop: 32 };

export type GestureEvent =
  | { type: "tap" | "doubletap" | "longpress"; x: number; y: number }
  | { type: "orbitstart" | "pinchstart" | "panstart"; x: number; y: number }
  | { type: "orbit" | "pan"; dx: number; dy: number }
  | { type: "pinch"; scale: number; x: number; y: number; dx: number; dy: number }
  | { type: "end" };

export type GestureState = "idle" | "pending" | "orbit" | "pinch" | "pan" | "settling" | "longpressed";

export interface Timers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

export class TouchRecognizer {
  state: GestureState = "idle";
  private pointers = new Map<number, { x: number; y: number }>();
  private start = { x: 0, y: 0, t: 0 };
  private lastTap: { x: number; y: number; t: number } | null = null;
  private prevMid = { x: 0, y: 0 };
  private prevDist = 0;
  private timer: unknown = null;

  constructor(
    private emit: (e: GestureEvent) => void,
    private timers: Timers,
    public config: GestureConfig = { ...kDefaultGestures },
  ) {}

  private centroid() {
    let x = 0;
    let y = 0;
    for (const p of this.pointers.values()) {
      x += p.x;
      y += p.y;
    }
    return { x: x / this.pointers.size, y: y / this.pointers.size };
  }

  private distance() {
    const [a, b] = [...this.pointers.values()];
    return a && b ? Math.hypot(a.x - b.x, a.y - b.y) : 0;
  }

  private clearTimer() {
    if (this.timer !== null) this.timers.clear(this.timer);
    this.timer = null;
  }

  private beginMulti() {
    this.clearTimer();
    this.prevMid = this.centroid();
    if (this.pointers.size === 2) {
      this.state = "pinch";
      this.prevDist = this.distance();
      this.emit({ type: "pinchstart", ...this.prevMid });
    } else {
      this.state = "pan";
      this.emit({ type: "panstart", ...this.prevMid });
    }
  }

  private gestureRunning() {
    return this.state === "orbit" || this.state === "pinch" || this.state === "pan";
  }

  down(id: number, x: number, y: number, t: number): void {
    this.pointers.set(id, { x, y });
    if (this.pointers.size === 1) {
      this.state = "pending";
      this.start = { x, y, t };
      this.clearTimer();
      this.timer = this.timers.set(() => this.fireLongPress(), this.config.longPressMs + 5);
      return;
    }
    this.lastTap = null;
    if (this.gestureRunning()) this.emit({ type: "end" });
    this.beginMulti();
  }

  private fireLongPress() {
    this.timer = null;
    if (this.state !== "pending") return;
    this.state = "longpressed";
    this.emit({ type: "longpress", x: this.start.x, y: this.start.y });
  }

  move(id: number, x: number, y: number, t: number): void {
    const p = this.pointers.get(id);
    if (!p) return;
    const dx = x - p.x;
    const dy = y - p.y;
    p.x = x;
    p.y = y;
    if (this.state === "pending") {
      if (Math.hypot(x - this.start.x, y - this.start.y) <= this.config.moveSlop) {
        if (t - this.start.t >= this.config.longPressMs) this.fireLongPress();
        return;
      }
      this.clearTimer();
      this.state = "orbit";
      this.emit({ type: "orbitstart", x: this.start.x, y: this.start.y });
      return;
    }
    if (this.state === "orbit") {
      if (dx !== 0 || dy !== 0) this.emit({ type: "orbit", dx, dy });
    } else if (this.state === "pinch") {
      const mid = this.centroid();
      const dist = this.distance();
      const scale = dist === 0 || this.prevDist === 0 ? 1 : dist / this.prevDist;
      this.emit({ type: "pinch", scale, x: mid.x, y: mid.y, dx: mid.x - this.prevMid.x, dy: mid.y - this.prevMid.y });
      this.prevMid = mid;
      this.prevDist = dist;
    } else if (this.state === "pan") {
      const mid = this.centroid();
      this.emit({ type: "pan", dx: mid.x - this.prevMid.x, dy: mid.y - this.prevMid.y });
      this.prevMid = mid;
    }
  }

  up(id: number, x: number, y: number, t: number): void {
    if (!this.pointers.delete(id)) return;
    if (this.state === "pending" && this.pointers.size === 0) {
      this.clearTimer();
      this.state = "idle";
      if (t - this.start.t >= this.config.longPressMs) {
        this.emit({ type: "longpress", x, y });
        return;
      }
      const last = this.lastTap;
      if (last && t - last.t <= this.config.doubleTapMs && Math.hypot(x - last.x, y - last.y) <= this.config.doubleTapSlop) {
        this.lastTap = null;
        this.emit({ type: "doubletap", x, y });
      } else {
        this.lastTap = { x, y, t };
        this.emit({ type: "tap", x, y });
      }
      return;
    }
    if (this.pointers.size === 0) {
      if (this.gestureRunning()) this.emit({ type: "end" });
      this.state = "idle";
      return;
    }
    if (this.state === "pan" && this.pointers.size >= 2) {
      this.emit({ type: "end" });
      this.beginMulti();
      return;
    }
    if ((this.state === "pinch" || this.state === "pan") && this.pointers.size === 1) {
      this.emit({ type: "end" });
      this.state = "settling";
    }
  }

  reset(): void {
    this.clearTimer();
    if (this.gestureRunning()) this.emit({ type: "end" });
    this.pointers.clear();
    this.state = "idle";
  }
}
