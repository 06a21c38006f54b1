// The command palette on screen: a modal list over a dimmed backdrop; the
// list and its order come from palette.ts.
import { useEffect, useMemo, useRef, useState } from "react";
import type { Command } from "../commands/catalogue";
import { moveHighlight, paletteChoice, paletteList } from "../commands/palette";
import { CommandIcon } from "../icons/command_icon";
import { kPaletteLabel } from "../commands/dispatch";
import { kModalLayer } from "../overlay/overlay_places";

export function PaletteView({ commands, shortcutText, onClose }: { commands: Command[]; shortcutText: (c: Command) => string; onClose: () => void }) {
  const [query, setQuery] = useState("");
  const [at, setAt] = useState(0);
  const list = useMemo(() => paletteList(commands, query), [commands, query]);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
  }, []);
  useEffect(() => {
    setAt(0);
  }, [query]);
  const run = (c: Command | null) => {
    if (!c) return;
    onClose();
    requestAnimationFrame(() => c.run());
  };
  return (
    <div className={`fixed inset-0 ${kModalLayer} bg-black/30`} onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div
        role="dialog"
        aria-modal="true"
        aria-label={kPaletteLabel}
        className="mx-auto flex flex-col rounded bg-white shadow-xl"
        style={{ width: 580, maxWidth: "calc(100vw - 32px)", maxHeight: "60vh", marginTop: "14vh" }}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown" || e.key === "ArrowUp") {
            e.preventDefault();
            setAt((i) => moveHighlight(i, e.key === "ArrowDown" ? 1 : -1, list.commands.length));
          } else if (e.key === "Enter") {
            e.preventDefault();
            run(paletteChoice(list, at));
          } else if (e.key === "Escape") {
            e.preventDefault();
            onClose();
          }
        }}
      >
        <div className="flex items-center gap-2 border-b border-slate-200 p-2">
          <input ref={input} className="flex-1 outline-none" placeholder="Type a command or search…" value={query} onChange={(e) => setQuery(e.target.value)} />
          <kbd className="rounded border px-1 text-xs">Esc</kbd>
        </div>
        <div role="listbox" className="min-h-0 flex-1 overflow-y-auto text-sm">
          {list.empty && <p className="p-3 text-slate-500">{list.empty}</p>}
          {list.rows.map((row, i) =>
            row.kind === "heading" ? (
              <div key={`#${i}`} className="px-3 pt-2 text-xs font-semibold text-slate-500">{row.group}</div>
            ) : (
              <div
                key={row.command.id}
                role="option"
                aria-selected={row.index === at}
                aria-disabled={row.command.disabled}
                className={`flex items-center gap-2 px-3 py-1 ${row.index === at ? "bg-blue-100" : ""} ${row.command.disabled ? "opacity-50" : ""}`}
                onMouseMove={() => setAt(row.index)}
                onClick={() => run(row.command.disabled ? null : row.command)}
              >
                <CommandIcon command={row.command} />
                <span className="flex-1">
                  {row.command.title}
                  {row.command.disabled && row.command.disabledReason && <span className="ml-2 text-xs text-slate-500">{row.command.disabledReason}</span>}
                </span>
                {row.command.checked && <span aria-label="on">✓</span>}
                {query.trim() !== "" && <span className="text-xs text-slate-500">{row.command.group}</span>}
                <kbd className="text-xs text-slate-500">{shortcutText(row.command)}</kbd>
              </div>
            ),
          )}
        </div>
        <div className="flex gap-3 border-t border-slate-200 px-3 py-1 text-xs text-slate-500">
          <span>↑↓ Navigate</span>
          <span>↵ Run</span>
          <span>Esc Close</span>
          <span className="ml-auto">{list.footer}</span>
        </div>
      </div>
    </div>
  );
}
