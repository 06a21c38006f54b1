import { describe, expect, it } from "vitest";
import { RecentFiles, kAssistantEntry, kRecentKey, relativeTime, type KeyValueStorage } from "./recent_files";

class MemoryStorage implements KeyValueStorage {
  items = new Map<string, string>();
  getItem(k: string) {
    return this.items.get(k) ?? null;
  }
  setItem(k: string, v: string) {
    this.items.set(k, v);
  }
  removeItem(k: string) {
    this.items.delete(k);
  }
}

describe("recent files", () => {
  it("keeps ten, most recent first, moving a reopened path to the front", () => {
    const storage = new MemoryStorage();
    const recent = new RecentFiles(storage);
    for (let i = 0; i < 11; i++) recent.add(`/w/p${i}.vtpt`, undefined, i);
    expect(recent.list().length).toBe(10);
    expect(recent.list()[9]!.path).toBe("/w/p1.vtpt");
    recent.add("/w/p5.vtpt", undefined, 99);
    expect(recent.list().map((e) => e.name).slice(0, 2)).toEqual(["p5.vtpt", "p10.vtpt"]);
    expect(new RecentFiles(storage).list()).toEqual(recent.list());
    recent.clear();
    expect(storage.items.has(kRecentKey)).toBe(false);
  });

  it.each([
    ["not json", []],
    ['{"path":"/a"}', []],
    ['[{"path":"/a","name":"a","openedAt":1},{"path":"","name":"b","openedAt":2},{"path":"/c","name":3,"openedAt":3},null,{"path":"/d","name":"d","openedAt":"4"}]', ["/a"]],
  ])("reads %s keeping only well-formed entries", (text, paths) => {
    const storage = new MemoryStorage();
    storage.setItem(kRecentKey, text);
    expect(new RecentFiles(storage).list().map((e) => e.path)).toEqual(paths);
  });

  it("opens an assistant's file from the list in its own run, and in a later one says why not until the user opens it", () => {
    const storage = new MemoryStorage();
    const first = new RecentFiles(storage);
    first.add("/w/rig.vtasm", "rig.vtasm", 1, "assistant");
    first.add("/w/mine.vtpt", "mine.vtpt", 2);
    first.add("/w/mine.vtpt", "mine.vtpt", 3, "assistant"); // the user's file an assistant opened stays the user's
    expect(first.list().map((e) => first.blocked(e))).toEqual([null, null]);
    const later = new RecentFiles(storage);
    expect(later.list().map((e) => [e.path, later.blocked(e)])).toEqual([["/w/mine.vtpt", null], ["/w/rig.vtasm", kAssistantEntry]]);
    later.add("/w/rig.vtasm", "rig.vtasm", 4); // opened or saved by the user: no longer an assistant's
    expect(new RecentFiles(storage).list().map((e) => e.by)).toEqual([undefined, undefined]);
  });

  it("lives in memory when storage refuses and still tells listeners", () => {
    const refusing: KeyValueStorage = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("full");
      },
      removeItem: () => {},
    };
    const recent = new RecentFiles(refusing);
    const seen: number[] = [];
    recent.subscribe((e) => seen.push(e.length));
    recent.add("/x/y.step");
    expect(recent.list()[0]).toMatchObject({ path: "/x/y.step", name: "y.step" });
    expect(seen).toEqual([1]);
  });

  it.each([
    [44, "just now"],
    [60 * 59, "59 min ago"],
    [3600 * 5, "5 h ago"],
    [3600 * 30, "yesterday"],
    [86400 * 6, "6 days ago"],
  ])("%i seconds back reads %s", (seconds, text) => {
    const now = Date.UTC(2026, 5, 15);
    expect(relativeTime(now - seconds * 1000, now, "en-US")).toBe(text);
  });

  it("names the year only for dates more than 300 days back", () => {
    const now = Date.UTC(2026, 5, 15, 12);
    expect(relativeTime(Date.UTC(2026, 4, 1, 12), now, "en-US")).toBe("May 1");
    expect(relativeTime(Date.UTC(2025, 4, 1, 12), now, "en-US")).toBe("May 1, 2025");
  });
});
