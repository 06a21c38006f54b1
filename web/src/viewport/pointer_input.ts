// Pointer input on the canvas: mouse buttons mapped to navigation by the
// preset's bindings, touch and pen through the gesture recogniser, the
// wheel, and the left press that no binding takes (a click that selects,
// or a rubber band once it moves far enough). A tool may claim left-button,
// touch and pen gestures first through an interceptor.
import type { NavPreset } from "../store/defaults";
import { mouseBinding, pinchFactor, type Gesture } from "./bindings";
import type { ContainerLike, PointerInterceptor, PointerSample, RendererLike } from "./engine_types";
import { movedBeyondClick, rectMode, rectStyle, rubberBandStyle, type Rect, type RectMode, type RectStyle } from "./selection";
import { TouchRecognizer, type GestureEvent } from "./touch_gestures";

/** What pointer input drives in the engine: navigation, hover, selection, the context menu and the section handle. */
export interface PointerHost {
  readonly element: RendererLike["domElement"];
  readonly container: ContainerLike;
  now(): number;
  error(...args: unknown[]): void;
  navPreset(): NavPreset;
  hasBodies(): boolean;
  size(): { width: number; height: number };
  noteView(): void;
  orbitBy(dx: number, dy: number): void;
  panBy(dx: number, dy: number): void;
  zoomAt(f: number, x: number, y: number): void;
  wheel(deltaY: number, x: number, y: number): void;
  handleGesture(g: GestureEvent): void;
  clearHover(): void;
  hoverMove(x: number, y: number, pointerType: string): void;
  pointerLeave(): void;
  /** Notes a mouse press and answers whether something pickable lies under it. */
  pressedOnSomething(x: number, y: number): boolean;
  selectAt(x: number, y: number, additive: boolean, pointerType: string): void;
  selectInRect(rect: Rect, style: RectStyle, mode: RectMode): void;
  openContextMenu(x: number, y: number, pointerType: string, clientX: number, clientY: number): void;
  pressSectionHandle(x: number, y: number): boolean;
  draggingSection(): boolean;
  dragSectionHandle(x: number, y: number): void;
  releaseSectionHandle(): void;
  overSectionHandle(x: number, y: number): boolean;
  setCursor(cursor: string): void;
}

export class PointerInput {
  /** A rubber band is being dragged. */
  boxActive = false;
  /** A camera drag is running. */
  cameraActing = false;

  /** Removes the listeners that attach added. */
  detach: () => void = () => undefined;

  /** The tool that takes pointer input first, and the pointer of the gesture it claimed. */
  interceptor: PointerInterceptor | null = null;
  private intercepted: number | null = null;

  private primary: { x: number; y: number; onSomething: boolean; moved: boolean } | null = null;
  private band: { style: Record<string, string>; remove?: () => void } | null = null;

  constructor(private readonly host: PointerHost) {}

  /** Mouse navigation on the canvas: the preset's binding chosen at each press; wheel zoom at the pointer. */
  attach(): void {
    const el = this.host.element as unknown as HTMLElement;
    if (typeof el.addEventListener !== "function") return;
    let drag: { gesture: Gesture; x: number; y: number } | null = null;
    let rightPress: { x: number; y: number; clientX: number; clientY: number } | null = null;
    const local = (e: { clientX: number; clientY: number }) => {
      const r = el.getBoundingClientRect();
      return { x: e.clientX - r.left, y: e.clientY - r.top };
    };
    const touch = new TouchRecognizer((g) => this.host.handleGesture(g), { set: (fn, ms) => setTimeout(fn, ms), clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>) });
    const now = () => this.host.now();
    const sample = (e: PointerEvent, pressed: boolean): PointerSample => ({
      ...local(e),
      pointerType: e.pointerType === "touch" || e.pointerType === "pen" ? e.pointerType : "mouse",
      button: Math.max(0, e.button),
      pressed,
      shiftKey: e.shiftKey,
      ctrlKey: e.ctrlKey,
      metaKey: e.metaKey,
      altKey: e.altKey,
    });
    const down = (e: PointerEvent) => {
      const offered = e.pointerType === "touch" || e.pointerType === "pen" || (e.pointerType === "mouse" && e.button === 0 && !e.altKey);
      if (this.interceptor && this.intercepted !== null && e.pointerId !== this.intercepted) {
        // A second pointer during a claimed gesture ends it.
        this.cancelInterception();
      } else if (this.interceptor && offered && this.interceptor.down(sample(e, true))) {
        this.intercepted = e.pointerId;
        try {
          el.setPointerCapture(e.pointerId);
          el.focus?.();
        } catch {
          // Without capture the gesture still follows the pointer over the canvas.
        }
        e.preventDefault();
        return;
      }
      if (e.pointerType === "touch" || (e.pointerType === "pen" && e.button <= 0)) {
        const p = local(e);
        touch.down(e.pointerId, p.x, p.y, now());
        e.preventDefault();
        return;
      }
      if (e.pointerType !== "mouse") return;
      if (e.button === 2) rightPress = { ...local(e), clientX: e.clientX, clientY: e.clientY };
      const button = e.button === 0 ? "left" : e.button === 1 ? "middle" : e.button === 2 ? "right" : null;
      if (!button) return;
      const gesture = mouseBinding(this.host.navPreset(), button, { ctrl: e.ctrlKey || e.metaKey, shift: e.shiftKey, alt: e.altKey });
      if (gesture === "none") {
        if (button === "left" && !this.interceptor && this.host.hasBodies()) {
          const p = local(e);
          if (!this.host.pressSectionHandle(p.x, p.y)) this.pressPrimary(p.x, p.y);
          try {
            el.setPointerCapture(e.pointerId);
          } catch {
            // The box still follows the pointer inside the canvas.
          }
        }
        return;
      }
      this.host.noteView();
      this.cameraActing = true;
      this.host.clearHover();
      drag = { gesture, ...local(e) };
      try {
        el.setPointerCapture(e.pointerId);
      } catch {
        // A refused capture leaves the drag running without it.
      }
      e.preventDefault();
    };
    const move = (e: PointerEvent) => {
      if (this.interceptor && (this.intercepted === e.pointerId || (this.intercepted === null && e.buttons === 0 && e.pointerType !== "touch"))) {
        this.interceptor.move(sample(e, this.intercepted === e.pointerId));
        if (this.intercepted === e.pointerId) return;
      }
      if (e.pointerType === "pen" && e.buttons === 0) {
        const p = local(e);
        this.host.hoverMove(p.x, p.y, "pen");
        return;
      }
      if (e.pointerType !== "mouse") {
        const p = local(e);
        touch.move(e.pointerId, p.x, p.y, now());
        return;
      }
      if (this.host.draggingSection()) {
        const p = local(e);
        this.host.dragSectionHandle(p.x, p.y);
        return;
      }
      if (this.primary) {
        const p = local(e);
        this.dragPrimary(p.x, p.y);
        return;
      }
      if (!drag) {
        const p = local(e);
        if (e.buttons === 0) {
          this.host.setCursor(this.host.overSectionHandle(p.x, p.y) ? "grab" : "");
          this.host.hoverMove(p.x, p.y, "mouse");
        }
        return;
      }
      const p = local(e);
      const dx = p.x - drag.x;
      const dy = p.y - drag.y;
      drag.x = p.x;
      drag.y = p.y;
      if (drag.gesture === "rotate") this.host.orbitBy(dx, dy);
      else if (drag.gesture === "pan") this.host.panBy(dx, dy);
      else this.host.zoomAt(Math.exp(-dy * 0.006), this.host.size().width / 2, this.host.size().height / 2);
    };
    const up = (e: PointerEvent) => {
      if (this.interceptor && this.intercepted === e.pointerId) {
        this.intercepted = null;
        if (e.type === "pointerup") this.interceptor.up(sample(e, false));
        else this.interceptor.cancel();
        return;
      }
      if (e.pointerType !== "mouse") {
        const p = local(e);
        touch.up(e.pointerId, p.x, p.y, now());
        return;
      }
      this.host.releaseSectionHandle();
      if (rightPress && e.button === 2 && e.type === "pointerup") {
        const p = local(e);
        // A right click, not a right drag, opens the context menu.
        if (!movedBeyondClick(p.x - rightPress.x, p.y - rightPress.y)) this.host.openContextMenu(rightPress.x, rightPress.y, "mouse", rightPress.clientX, rightPress.clientY);
      }
      rightPress = null;
      if (this.primary && e.type === "pointerup") {
        const p = local(e);
        this.releasePrimary(p.x, p.y, e);
      } else this.cancelPrimary();
      drag = null;
      this.cameraActing = false;
    };
    const blur = () => {
      touch.reset();
      drag = null;
      this.cameraActing = false;
      this.cancelPrimary();
    };
    const leave = () => this.host.pointerLeave();
    const win = typeof window === "undefined" ? null : window;
    win?.addEventListener("blur", blur);
    const wheel = (e: WheelEvent) => {
      e.preventDefault();
      const p = local(e);
      if (e.ctrlKey) this.host.zoomAt(pinchFactor(e.deltaY, e.deltaMode as 0 | 1 | 2), p.x, p.y);
      else this.host.wheel(e.deltaY, p.x, p.y);
    };
    const menu = (e: Event) => e.preventDefault();
    el.addEventListener("pointerdown", down);
    el.addEventListener("pointermove", move);
    el.addEventListener("pointerup", up);
    el.addEventListener("pointercancel", up);
    el.addEventListener("wheel", wheel, { passive: false });
    el.addEventListener("contextmenu", menu);
    el.addEventListener("pointerleave", leave);
    this.detach = () => {
      el.removeEventListener("pointerleave", leave);
      el.removeEventListener("pointerdown", down);
      el.removeEventListener("pointermove", move);
      el.removeEventListener("pointerup", up);
      el.removeEventListener("pointercancel", up);
      el.removeEventListener("wheel", wheel);
      el.removeEventListener("contextmenu", menu);
      win?.removeEventListener("blur", blur);
      touch.reset();
    };
  }

  /** Hands left-button, touch and pen input to a tool; replacing it during a claimed gesture cancels that gesture. */
  setInterceptor(interceptor: PointerInterceptor | null): void {
    if (this.interceptor && this.intercepted !== null) this.cancelInterception();
    this.interceptor = interceptor;
    this.intercepted = null;
    this.cancelPrimary();
    if (interceptor) this.host.clearHover();
  }

  private cancelInterception(): void {
    const i = this.interceptor;
    this.intercepted = null;
    try {
      i?.cancel();
    } catch (error) {
      this.host.error("[viewer] pointer interceptor cancel threw", error);
    }
  }

  /** A left press that no navigation binding takes: a click, or a box once it moves far enough. */
  pressPrimary(x: number, y: number): void {
    this.primary = { x, y, onSomething: this.host.pressedOnSomething(x, y), moved: false };
  }

  dragPrimary(x: number, y: number): void {
    const p = this.primary;
    if (!p) return;
    if (!p.moved && movedBeyondClick(x - p.x, y - p.y)) {
      p.moved = true;
      if (!p.onSomething) {
        this.boxActive = true;
        this.host.clearHover();
      }
    }
    if (this.boxActive) this.showBand(p.x, p.y, x, y);
  }

  releasePrimary(x: number, y: number, mods: { ctrlKey?: boolean; metaKey?: boolean; shiftKey?: boolean } = {}): void {
    const p = this.primary;
    if (!p) return;
    const box = this.boxActive;
    this.cancelPrimary();
    if (box) this.host.selectInRect({ x0: p.x, y0: p.y, x1: x, y1: y }, rectStyle(p.x, x), rectMode(mods));
    else if (!p.moved) this.host.selectAt(p.x, p.y, !!(mods.ctrlKey || mods.metaKey || mods.shiftKey), "mouse");
  }

  cancelPrimary(): void {
    this.primary = null;
    this.boxActive = false;
    this.band?.remove?.();
    this.band = null;
  }

  private showBand(x0: number, y0: number, x1: number, y1: number): void {
    if (!this.band) {
      const doc = (globalThis as { document?: { createElement(tag: string): { style: Record<string, string>; remove(): void } } }).document;
      if (!doc) return;
      const el = doc.createElement("div");
      this.host.container.appendChild(el);
      this.band = el;
    }
    Object.assign(this.band.style, rubberBandStyle(rectStyle(x0, x1)), {
      left: `${Math.min(x0, x1)}px`,
      top: `${Math.min(y0, y1)}px`,
      width: `${Math.abs(x1 - x0)}px`,
      height: `${Math.abs(y1 - y0)}px`,
    });
  }
}
