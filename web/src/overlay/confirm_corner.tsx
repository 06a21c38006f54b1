// The confirmation corner: OK and Cancel over the viewport while a form or
// sketch is registered, in its corner or beside the point it was moved to.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Check, X } from "lucide-react";
import { cornerLabels, cornerPosition, kCornerSize, type ConfirmTarget } from "./confirm_target";
import { kPanelsBelowViewCube, panelsPlace } from "./overlay_places";
import { useUi } from "../store/hooks";

type Listener = () => void;

/** One confirmation target at a time; registering another puts the corner back in its place. */
export class ConfirmRegistry {
  target: ConfirmTarget | null = null;
  anchor: { x: number; y: number } | null = null;
  private listeners = new Set<Listener>();
  subscribe(l: Listener): () => void {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  }
  private emit() {
    for (const l of [...this.listeners]) l();
  }
  registerConfirm(target: ConfirmTarget | null): () => void {
    this.target = target;
    this.anchor = null;
    this.emit();
    return () => {
      if (this.target === target) {
        this.target = null;
        this.anchor = null;
        this.emit();
      }
    };
  }
  /** The registered target's state (busy) changed: the corner shows it again, where it is. */
  refresh(): void {
    if (this.target) this.emit();
  }
  moveConfirmTo(point: { x: number; y: number }): void {
    if (!this.target) return;
    this.anchor = point;
    this.emit();
  }
}

/** The window's one registry: forms and sketches register here while open. */
export const confirmRegistry = new ConfirmRegistry();

/** The column of floating panels, moved below the corner while the corner stands in its place. */
export function FloatingPanels({ children, registry = confirmRegistry }: { children: ReactNode; registry?: ConfirmRegistry }) {
  const touch = useUi((s) => s.touchMode);
  const [, redraw] = useState(0);
  useEffect(() => registry.subscribe(() => redraw((n) => n + 1)), [registry]);
  const place = panelsPlace(registry.target !== null && registry.anchor === null, touch);
  return (
    <div data-scroll-beside="" className={kPanelsBelowViewCube} style={place}>
      {children}
    </div>
  );
}

export function ConfirmCorner({ registry, touch, okShortcut }: { registry: ConfirmRegistry; touch: boolean; okShortcut?: string }) {
  const [, redraw] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => registry.subscribe(() => redraw((n) => n + 1)), [registry]);
  const t = registry.target;
  if (!t) return null;
  const labels = cornerLabels(t);
  const parent = box.current?.parentElement?.getBoundingClientRect();
  const pos = cornerPosition(registry.anchor, touch, { width: parent?.width ?? 800, height: parent?.height ?? 600 }, kCornerSize);
  return (
    <div ref={box} role="group" aria-label="Confirmation corner" className="absolute z-20 flex gap-2" style={pos}>
      <button aria-label={labels.ok} title={okShortcut ? `${labels.ok} (${okShortcut})` : labels.ok} disabled={t.busy} className="flex h-10 w-10 items-center justify-center rounded-full bg-green-600 text-white shadow disabled:opacity-50" onClick={() => t.ok()}>
        <Check className="h-5 w-5" />
      </button>
      <button aria-label={labels.cancel} title={`${labels.cancel} (Esc)`} className="flex h-10 w-10 items-center justify-center rounded-full bg-white shadow" onClick={() => t.cancel()}>
        <X className="h-5 w-5" />
      </button>
    </div>
  );
}
