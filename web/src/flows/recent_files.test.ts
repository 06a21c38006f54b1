import { describe, expect, it } from "vitest";
import { RecentFiles, kRecentKey, relativeTime, type KeyValueStorage } from "./recent_files";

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
