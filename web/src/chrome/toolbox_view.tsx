// The shortcut toolbox on screen; contents and moves from commands/toolbox.ts.
import { useEffect, useMemo, useRef, useState } from "react";
import type { Command } from "../commands/catalogue";
import { toolboxItems, toolboxMove, toolboxPlace, toolboxTitle, type ToolboxContext } from "../commands/toolbox";
import { CommandIcon } from "../icons/command_icon";

export function ToolboxView(p: { commands: Map<string, Command>; context: ToolboxContext; at: { x: number; y: number }; touch: boolean; onClose: () => void }) {
  const [query, setQuery] = useState("");
  const [hi, setHi] = useState(0);
  const items = useMemo(() => toolboxItems(p.commands, p.context, query), [p.commands, p.context, query]);
  const box = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState(240);
  useEffect(() => setHeight(box.current?.offsetHeight ?? 240), [items]);
  useEffect(() => {
    setHi(0);
  }, [query]);
  const closeRef = useRef(p.onClose);
  closeRef.current = p.onClose;
  useEffect(() => {
    const close = () => closeRef.current();
    const outside = (e: PointerEvent) => box.current && !box.current.contains(e.target as Node) && closeRef.current();
    window.addEventListener("blur", close);
    window.addEventListener("resize", close);
    window.addEventListener("pointerdown", outside, true);
    return () => {
      window.removeEventListener("blur", close);
      window.removeEventListener("resize", close);
      window.removeEventListener("pointerdown", outside, true);
    };
  }, []);
  const place = toolboxPlace(p.at, p.touch, { width: window.innerWidth, height: window.innerHeight }, height);
  const run = (c: Command | undefined) => {
    if (!c || c.disabled) return;
    p.onClose();
    requestAnimationFrame(() => c.run());
  };
  return (
    <div
      ref={box}
      role="dialog"
      aria-label="Shortcut toolbox"
      className="fixed z-40 rounded border border-slate-300 bg-white p-2 text-xs shadow-lg"
      style={{ left: place.left, top: place.top, width: place.width }}
      onKeyDown={(e) => {
        if (e.key === "Escape") return p.onClose();
        if (e.key === "Enter") return run(items.commands[hi]);
        if (e.key.startsWith("Arrow")) {
          e.preventDefault();
          setHi((h) => toolboxMove(h, e.key, items.layout, items.commands.length));
        }
      }}
    >
      <div className="mb-1 flex items-center gap-1">
        <input autoFocus className="flex-1 rounded border border-slate-300 px-1" placeholder="Search all commands…" value={query} onChange={(e) => setQuery(e.target.value)} />
        <span className="rounded bg-slate-100 px-1">{p.context}</span>
      </div>
      {items.empty && <p className="text-slate-500">{items.empty}</p>}
      <div className={items.layout === "grid" ? "grid grid-cols-5 gap-1" : "flex flex-col"}>
        {items.commands.map((c, i) => (
          <button
            key={c.id}
            disabled={c.disabled}
            title={c.disabled ? c.disabledReason : c.hint ?? c.title}
            className={`flex min-w-0 overflow-hidden ${items.layout === "grid" ? "flex-col" : ""} items-center gap-1 rounded p-1 disabled:opacity-40 ${i === hi ? "bg-blue-100" : ""}`}
            onMouseMove={() => setHi(i)}
            onClick={() => run(c)}
          >
            <CommandIcon command={c} />
            <span className={`${items.layout === "grid" ? "w-full text-center" : ""} truncate`}>{toolboxTitle(c.title)}</span>
          </button>
        ))}
      </div>
    </div>
  );
}
