// What is selected and what is hovered, and the pointer they follow: clicks
// and boxes change the selection through the picker, the pointer's position
// drives one hover pick per frame, and references that a reload or removal
// took away are dropped. Every change redraws the highlight layers and is
// told to the engine's listeners.
import type { EntityRef } from "../store/ui_store";
import type { BodyView } from "./engine_types";
import type { HighlightLayers } from "./highlights";
import type { Picker } from "./picker";
import { clickSelection, combineSelection, isSelectionFilter, pickTolerance, refKey, uniqueRefs, type Rect, type RectMode, type RectStyle, type SelectionFilter } from "./selection";

/** What selection and hover need of the engine: the bodies, the picker, the highlights, events and frames. */
export interface SelectionHost {
  readonly bodies: ReadonlyMap<string, BodyView>;
  readonly highlights: HighlightLayers;
  picker(): Picker;
  emit(name: string, payload: unknown): void;
  requestRender(): void;
  requestFrame(fn: (t: number) => void): number;
  cancelFrame(handle: number): void;
  disposed(): boolean;
  /** Something else owns the pointer: a camera drag, a rubber band, a view animation or an interceptor. */
  pointerTaken(): boolean;
}

export class SelectionState {
  private selection: EntityRef[] = [];
  filter: SelectionFilter = "any";
  /** The hovered reference; capture puts it back directly, without redrawing its highlight. */
  hover: EntityRef | null = null;
  private hoverFrame: number | null = null;
  private pointer = { inside: false, x: 0, y: 0 };
  private lastPointerType = "mouse";
  touchMode = false;
  private magnification = 1;
  /** Set while something other than plain hovering owns the pointer (a tool, the magnifier, an interceptor). */
  private pointerBusy = false;

  constructor(private readonly host: SelectionHost) {}

  /** The tolerance of the last pointer kind, shrunk by the magnifier. */
  currentTolerance(pointerType = this.lastPointerType): number {
    return pickTolerance(pointerType, this.touchMode, this.magnification);
  }

  setMagnification(factor: number): void {
    this.magnification = Number.isFinite(factor) && factor >= 1 ? factor : 1;
  }

  getPointer(): { inside: boolean; x: number; y: number } {
    return { ...this.pointer };
  }

  /** Notes a mouse press and answers whether something pickable lies under it. */
  pressedOnSomething(x: number, y: number): boolean {
    this.lastPointerType = "mouse";
    return this.host.picker().pick(x, y, this.currentTolerance("mouse")) !== null;
  }

  /** Tells listeners what lies under a context click, with the tolerance of its pointer kind. */
  openContextMenu(x: number, y: number, pointerType: string, clientX: number, clientY: number): void {
    const hit = this.host.picker().pickHit(x, y, this.currentTolerance(pointerType));
    this.clearHover();
    this.host.emit("contextmenu", { ref: hit?.ref ?? null, x, y, point: hit?.point ?? null, pointerType, clientX, clientY });
  }

  /** A click: pick with the pointer kind's tolerance, tell listeners, then change the selection. */
  selectAt(x: number, y: number, additive: boolean, pointerType: string): void {
    this.lastPointerType = pointerType;
    const hit = this.host.picker().pickHit(x, y, this.currentTolerance(pointerType));
    this.host.emit("pick", { ref: hit?.ref ?? null, additive, x, y, point: hit?.point ?? null, pointerType });
    this.apply(clickSelection(this.selection, hit?.ref ?? null, additive, this.filter));
  }

  selectInRect(rect: Rect, style: RectStyle, mode: RectMode): EntityRef[] {
    const found = this.host.picker().selectInRect(rect, style);
    this.apply(combineSelection(this.selection, found, mode));
    return found;
  }

  getSelection(): EntityRef[] {
    return this.selection.map((r) => ({ ...r }));
  }

  /** Keeps only references that exist in the loaded meshes; answers how many were kept. */
  setSelection(list: readonly EntityRef[]): number {
    const kept = uniqueRefs(list.filter((r) => this.exists(r)).map((r) => (r.kind === "body" ? { bodyId: r.bodyId, kind: r.kind } : { bodyId: r.bodyId, kind: r.kind, id: r.id })));
    this.apply(kept);
    return kept.length;
  }

  toggleSelection(ref: EntityRef): void {
    if (!this.exists(ref)) return;
    this.apply(combineSelection(this.selection, [ref], "toggle"));
  }

  clearSelection(): void {
    this.apply([]);
  }

  setSelectionFilter(filter: SelectionFilter): void {
    if (isSelectionFilter(filter)) this.filter = filter;
  }

  getHover(): EntityRef | null {
    return this.hover ? { ...this.hover } : null;
  }

  /** Shows a reference as hovered (the "select other" list previews its candidates this way). */
  previewHover(ref: EntityRef | null): void {
    this.setHover(ref && this.exists(ref) ? ref : null);
  }

  private setHover(ref: EntityRef | null): void {
    const same = (ref === null && this.hover === null) || (ref !== null && this.hover !== null && refKey(ref) === refKey(this.hover));
    if (same) return;
    this.hover = ref ? { ...ref } : null;
    this.host.highlights.show("hover", ref ? [ref] : []);
    this.host.emit("hover", this.getHover());
    this.host.requestRender();
  }

  /** Starting any camera drag, gesture, tool or interceptor clears the hover. */
  clearHover(): void {
    this.setHover(null);
  }

  /** Marks the pointer as owned by a tool, magnifier or interceptor (no hover picking meanwhile). */
  setPointerBusy(busy: boolean): void {
    this.pointerBusy = busy;
    if (busy) this.clearHover();
  }

  private apply(next: EntityRef[]): void {
    const before = this.selection.map(refKey).join("\n");
    this.selection = next;
    if (next.map(refKey).join("\n") === before) return;
    this.rebuildHighlights();
    this.host.emit("selectionchange", this.getSelection());
    this.host.requestRender();
  }

  private exists(ref: EntityRef): boolean {
    const v = this.host.bodies.get(ref.bodyId);
    return !!v && (ref.kind === "body" || ref.kind === "face" || ref.kind === "edge" || ref.kind === "vertex") && v.topology.has(ref);
  }

  /** Drops selected and hovered references that a reload or removal took away. */
  prune(): void {
    if (this.hover && !this.exists(this.hover)) this.setHover(null);
    const kept = this.selection.filter((r) => this.exists(r));
    if (kept.length !== this.selection.length) this.apply(kept);
    else this.rebuildHighlights();
  }

  rebuildHighlights(): void {
    this.host.highlights.show("selection", this.selection);
    if (this.hover && !this.exists(this.hover)) this.hover = null;
    this.host.highlights.show("hover", this.hover ? [this.hover] : []);
  }

  /** One hover pick per animation frame at the pointer, skipped while anything else owns the pointer. */
  private scheduleHover(): void {
    if (this.hoverFrame !== null || this.host.disposed()) return;
    this.hoverFrame = this.host.requestFrame(() => {
      this.hoverFrame = null;
      // Readouts that follow the pointer hear of it once per frame too.
      this.host.emit("pointer", this.getPointer());
      if (!this.pointer.inside || this.pointerBusy || this.host.pointerTaken()) return;
      this.setHover(this.host.picker().pick(this.pointer.x, this.pointer.y, this.currentTolerance()));
    });
  }

  /** Pointer moves of a mouse or pen with no button down (the page routes them here). */
  hoverMove(x: number, y: number, pointerType: string): void {
    this.pointer = { inside: true, x, y };
    this.lastPointerType = pointerType;
    this.scheduleHover();
  }

  pointerLeave(): void {
    this.pointer = { ...this.pointer, inside: false };
    this.host.emit("pointer", this.getPointer());
    this.clearHover();
  }

  /** Stops the pending hover pick and forgets selection and hover, emptying both layers. */
  dispose(): void {
    if (this.hoverFrame !== null) this.host.cancelFrame(this.hoverFrame);
    this.selection = [];
    this.hover = null;
    this.host.highlights.show("selection", []);
    this.host.highlights.show("hover", []);
  }
}
