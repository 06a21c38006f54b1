// The marking and gesture menu: a ring of command pills around the press
// point; in gesture mode a line follows the drag and the release chooses.
import { useEffect } from "react";
import { X } from "lucide-react";
import type { Command } from "../commands/catalogue";
import { dragSector, slotOffset, type Slot } from "../commands/marking_menu";

export interface MarkingState {
  x: number;
  y: number;
  /** The drag's current point in gesture mode. */
  at: { x: number; y: number } | null;
}

export function MarkingMenu({ state, slots, gestureMode, commands, onClose }: { state: MarkingState; slots: Slot[]; gestureMode: boolean; commands: Map<string, Command>; onClose: () => void }) {
  useEffect(() => {
    const key = (e: KeyboardEvent) => e.key === "Escape" && onClose();
    window.addEventListener("keydown", key, true);
    return () => window.removeEventListener("keydown", key, true);
  }, [onClose]);
  const n = slots.length;
  const hot = state.at ? dragSector(state.at.x - state.x, state.at.y - state.y, n) : null;
  const choose = (slot: Slot) => {
    const c = commands.get(slot.id);
    if (!c || c.disabled) return;
    onClose();
    c.run();
  };
  return (
    <div className="fixed inset-0 z-40" onPointerDown={(e) => e.target === e.currentTarget && onClose()} style={{ pointerEvents: gestureMode ? "none" : "auto" }}>
      <svg className="pointer-events-none fixed" width={312} height={312} style={{ left: state.x - 156, top: state.y - 156 }}>
        <circle cx={156} cy={156} r={86} fill="none" stroke="#64748b" strokeDasharray="4 4" />
        {gestureMode && state.at && <line x1={156} y1={156} x2={156 + state.at.x - state.x} y2={156 + state.at.y - state.y} stroke="#2563eb" strokeWidth={2} />}
      </svg>
      <button aria-label="Close menu" className="fixed flex h-7 w-7 items-center justify-center rounded-full bg-white shadow" style={{ left: state.x - 14, top: state.y - 14 }} onClick={onClose}>
        <X className="h-4 w-4" />
      </button>
      {slots.map((slot, i) => {
        const off = slotOffset(i, n);
        const c = commands.get(slot.id);
        return (
          <button
            key={slot.id + i}
            disabled={!c || c.disabled}
            className={`fixed -translate-x-1/2 -translate-y-1/2 rounded-full border px-2 py-0.5 text-xs shadow disabled:opacity-40 ${hot === i ? "border-blue-600 bg-blue-100" : "border-slate-300 bg-white"}`}
            style={{ left: state.x + off.x, top: state.y + off.y }}
            onClick={() => choose(slot)}
          >
            {slot.label}
          </button>
        );
      })}
    </div>
  );
}

/** The command a release chooses: the slot under the drag, when enabled. */
export function releasedCommand(state: MarkingState, end: { x: number; y: number }, slots: Slot[], commands: Map<string, Command>): Command | null {
  const sector = dragSector(end.x - state.x, end.y - state.y, slots.length);
  const c = sector === null ? undefined : commands.get(slots[sector]!.id);
  return c && !c.disabled ? c : null;
}
