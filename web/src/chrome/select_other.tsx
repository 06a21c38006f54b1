// The "Select other" list at the pointer: the entities under it in depth
// order; Tab, Down or the wheel move on, Shift+Tab or Up move back (cycling),
// the highlighted one is previewed, Enter, Space or a click picks it.
import { useEffect, useRef, useState } from "react";
import type { EntityRef } from "../store/ui_store";

export function cycle(at: number, by: number, count: number): number {
  return count === 0 ? 0 : (((at + by) % count) + count) % count;
}

/** The selection after picking: the entity alone, or added when Shift, Ctrl or Command is held. */
export function pickedSelection(current: EntityRef[], picked: EntityRef, additive: boolean): EntityRef[] {
  if (!additive) return [picked];
  const same = (e: EntityRef) => e.bodyId === picked.bodyId && e.kind === picked.kind && e.id === picked.id;
  return current.some(same) ? current : [...current, picked];
}

export function SelectOtherList(p: { entities: EntityRef[]; labels: string[]; at: { x: number; y: number }; preview(e: EntityRef | null): void; pick(e: EntityRef, additive: boolean): void; onClose(): void }) {
  const [hi, setHi] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    box.current?.focus();
  }, []);
  useEffect(() => {
    p.preview(p.entities[hi] ?? null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [hi]);
  const choose = (i: number, additive: boolean) => {
    const e = p.entities[i];
    p.preview(null);
    p.onClose();
    if (e) p.pick(e, additive);
  };
  return (
    <div
      ref={box}
      role="listbox"
      tabIndex={-1}
      aria-label="Select other"
      className="fixed z-50 rounded border border-slate-300 bg-white py-1 text-sm shadow-lg outline-none"
      style={{ left: p.at.x + 8, top: p.at.y + 8 }}
      onWheel={(e) => setHi((h) => cycle(h, e.deltaY > 0 ? 1 : -1, p.entities.length))}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Escape") return p.preview(null), p.onClose();
        if (e.key === "Tab" || e.key === "ArrowDown" || e.key === "ArrowUp") {
          e.preventDefault();
          return setHi((h) => cycle(h, e.key === "ArrowUp" || (e.key === "Tab" && e.shiftKey) ? -1 : 1, p.entities.length));
        }
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          choose(hi, e.shiftKey || e.ctrlKey || e.metaKey);
        }
      }}
    >
      <div className="px-3 pb-1 text-xs font-semibold text-slate-500">Select other · Tab / wheel to cycle</div>
      {p.entities.map((e, i) => (
        <div key={i} role="option" aria-selected={i === hi} className={`cursor-default px-3 py-0.5 ${i === hi ? "bg-blue-100" : ""}`} onMouseMove={() => setHi(i)} onClick={(ev) => choose(i, ev.shiftKey || ev.ctrlKey || ev.metaKey)}>
          {`${i + 1}. ${p.labels[i] ?? ""}`}
        </div>
      ))}
    </div>
  );
}
