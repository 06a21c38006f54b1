// The command palette's list: every command not hidden, in catalogue order
// under group headings without a query, ranked by score with one.
import type { Command } from "./catalogue";
import { rankCommands } from "./keymap";

export type PaletteRow = { kind: "heading"; group: string } | { kind: "command"; command: Command; index: number };

export interface PaletteList {
  rows: PaletteRow[];
  /** The commands in row order, for moving the highlight. */
  commands: Command[];
  empty: string | null;
  footer: string;
}

export function paletteList(catalogue: Command[], query: string): PaletteList {
  const shown = catalogue.filter((c) => !c.hidden);
  const q = query.trim();
  const commands = q === "" ? shown : rankCommands(q, shown);
  const rows: PaletteRow[] = [];
  let group: string | null = null;
  commands.forEach((command, index) => {
    if (q === "" && command.group !== group) {
      group = command.group;
      rows.push({ kind: "heading", group });
    }
    rows.push({ kind: "command", command, index });
  });
  return {
    rows,
    commands,
    empty: commands.length === 0 ? `No commands match “${q}”.` : null,
    footer: `${commands.length} ${commands.length === 1 ? "command" : "commands"}`,
  };
}

/** The highlight after Up or Down, kept inside the list. */
export function moveHighlight(at: number, by: number, count: number): number {
  if (count === 0) return 0;
  return Math.min(count - 1, Math.max(0, at + by));
}

/** The command Enter runs: the highlighted one when it is enabled. */
export function paletteChoice(list: PaletteList, at: number): Command | null {
  const c = list.commands[at];
  return c && !c.disabled ? c : null;
}
