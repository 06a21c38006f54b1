// A menu opened at a point: entries, labels and separators; arrows move among
// enabled entries (wrapping), Enter or Space choose, Escape or Tab close, and
// a press outside, losing focus or a resize close it.
import { useEffect, useRef, useState } from "react";
import type { PointerMenuItem } from "./ribbon";

export function PointerMenu({ items, at, minWidth = 180, shortcutOf, onClose, opener }: { items: PointerMenuItem[]; at: { x: number; y: number }; minWidth?: number; shortcutOf: (id: string) => string; onClose: () => void; opener?: Element | null }) {
  const box = useRef<HTMLDivElement>(null);
  const enabled = items.map((it, i) => (it.kind === "entry" && !it.command.disabled ? i : -1)).filter((i) => i >= 0);
  const [hi, setHi] = useState(enabled[0] ?? -1);
  const [pos, setPos] = useState({ left: at.x, top: at.y });
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    const onClose = () => closeRef.current();
    box.current?.focus();
    const r = box.current?.getBoundingClientRect();
    if (r) setPos({ left: Math.max(4, Math.min(at.x, window.innerWidth - r.width - 4)), top: Math.max(4, Math.min(at.y, window.innerHeight - r.height - 4)) });
    const outside = (e: PointerEvent) => box.current && !box.current.contains(e.target as Node) && !opener?.contains(e.target as Node) && onClose();
    window.addEventListener("pointerdown", outside, true);
    window.addEventListener("blur", onClose);
    window.addEventListener("resize", onClose);
    return () => {
      window.removeEventListener("pointerdown", outside, true);
      window.removeEventListener("blur", onClose);
      window.removeEventListener("resize", onClose);
    };
  }, [at]);
  const choose = (i: number) => {
    const it = items[i];
    if (it?.kind !== "entry" || it.command.disabled) return;
    onClose();
    it.command.run();
  };
  return (
    <div
      ref={box}
      role="menu"
      tabIndex={-1}
      className="fixed z-50 rounded border border-slate-300 bg-white py-1 text-sm shadow-lg outline-none"
      style={{ ...pos, minWidth }}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Escape" || e.key === "Tab") return onClose();
        if (e.key === "Enter" || e.key === " ") return choose(hi);
        if (e.key === "ArrowDown" || e.key === "ArrowUp") {
          e.preventDefault();
          const at = enabled.indexOf(hi);
          const n = enabled.length;
          if (n) setHi(enabled[(at + (e.key === "ArrowDown" ? 1 : -1) + n) % n]!);
        }
      }}
    >
      {items.map((it, i) =>
        it.kind === "label" ? (
          <div key={i} className="px-3 py-1 text-xs font-semibold text-slate-500">{it.text}</div>
        ) : it.kind === "separator" ? (
          <hr key={i} className="my-1" />
        ) : (
          <button
            key={i}
            role="menuitem"
            disabled={it.command.disabled}
            title={it.command.disabled ? it.command.disabledReason : undefined}
            className={`flex w-full justify-between gap-4 px-3 py-1 text-left disabled:opacity-40 ${it.danger ? "text-red-700" : ""} ${i === hi ? "bg-blue-100" : ""}`}
            onMouseMove={() => !it.command.disabled && setHi(i)}
            onClick={() => choose(i)}
          >
            <span>
              {it.label}
              {it.detail && <span className="block text-xs text-slate-500">{it.detail}</span>}
            </span>
            <span className="text-xs text-slate-500">{shortcutOf(it.command.id)}</span>
          </button>
        ),
      )}
    </div>
  );
}
