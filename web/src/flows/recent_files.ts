// The recent-files list kept in the page's local storage, most recent first.
//
// The shell opens a file only when the user chose it in this program; a file
// an assistant opened is granted for that run alone. So an entry an
// assistant's open added, which the user never opened or saved in the
// window, is marked: it opens from this list during the run that added it,
// and in a later run the list says why it does not.
export interface RecentEntry {
  path: string;
  name: string;
  openedAt: number;
  /** An assistant's open put it here, and the user has not opened or saved it since. */
  by?: "assistant";
}

/** Beside an entry an assistant opened in an earlier run: why it does not open from the list. */
export const kAssistantEntry = "Opened by an assistant in an earlier session: choose it with Open… to open it here";

export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export const kRecentKey = "vantorel.recent";
export const kMaxRecent = 10;

export function baseName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}

function parseEntries(text: string | null): RecentEntry[] {
  if (!text) return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value
    .filter(
      (e): e is RecentEntry =>
        !!e &&
        typeof e === "object" &&
        typeof e.path === "string" &&
        e.path !== "" &&
        typeof e.name === "string" &&
        typeof e.openedAt === "number",
    )
    .map((e) => ({ path: e.path, name: e.name, openedAt: e.openedAt, ...(e.by === "assistant" ? { by: e.by } : {}) }))
    .slice(0, kMaxRecent);
}

export class RecentFiles {
  private entries: RecentEntry[];
  private listeners = new Set<(entries: RecentEntry[]) => void>();
  // The paths an assistant opened in this run: the shell grants them until it ends.
  private assistantsThisRun = new Set<string>();

  constructor(private storage: KeyValueStorage | null) {
    let text: string | null = null;
    try {
      text = storage?.getItem(kRecentKey) ?? null;
    } catch {
      // Storage that refuses to be read leaves the list in memory only.
    }
    this.entries = parseEntries(text);
  }

  list(): RecentEntry[] {
    return this.entries.slice();
  }

  /** The user's open or save; with `by` "assistant", an assistant's open (a file the user had listed stays the user's). */
  add(path: string, name?: string, openedAt = Date.now(), by?: "assistant"): void {
    const before = this.entries.find((e) => e.path === path);
    const assistant = by === "assistant" && (!before || before.by === "assistant");
    if (assistant) this.assistantsThisRun.add(path);
    const entry: RecentEntry = { path, name: name ?? baseName(path), openedAt, ...(assistant ? { by } : {}) };
    this.change([entry, ...this.entries.filter((e) => e.path !== path)]);
  }

  /** Why the entry does not open from this list, or null when it does. */
  blocked(entry: RecentEntry): string | null {
    return entry.by === "assistant" && !this.assistantsThisRun.has(entry.path) ? kAssistantEntry : null;
  }

  remove(path: string): void {
    this.change(this.entries.filter((e) => e.path !== path));
  }

  clear(): void {
    this.change([]);
  }

  subscribe(listener: (entries: RecentEntry[]) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private change(entries: RecentEntry[]): void {
    this.entries = entries.slice(0, kMaxRecent);
    try {
      if (this.entries.length === 0) this.storage?.removeItem(kRecentKey);
      else this.storage?.setItem(kRecentKey, JSON.stringify(this.entries));
    } catch {
      // A full or refused storage keeps the list in memory.
    }
    for (const l of [...this.listeners]) l(this.list());
  }
}

/** "just now", "<m> min ago", "<h> h ago", "yesterday", "<d> days ago", else a short date. */
export function relativeTime(at: number, now = Date.now(), locale?: string): string {
  const seconds = (now - at) / 1000;
  if (seconds < 45) return "just now";
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours} h ago`;
  const days = Math.round(hours / 24);
  if (days === 1) return "yesterday";
  if (days < 7) return `${days} days ago`;
  const withYear = days > 300;
  return new Date(at).toLocaleDateString(locale, {
    month: "short",
    day: "numeric",
    ...(withYear ? { year: "numeric" } : {}),
  });
}
