import { describe, expect, it } from "vitest";
import { pick, seededRandom } from "../testing/fuzz";
import { RecentFiles, kAssistantEntry, kRecentKey, kMaxRecent } from "./recent_files";

const values: unknown[] = [null, 0, -1, 1e300, "", "/a.vtpt", "/b.step", "assistant", "user", true, [], {}, [1]];
const keys = ["path", "name", "openedAt", "by"];

describe("the stored recent list under random shapes", () => {
  it("never throws, keeps well-formed entries only, and blocks only what an assistant opened", () => {
    const random = seededRandom(41108);
    for (let i = 0; i < 2000; i++) {
      const list = Array.from({ length: Math.floor(random() * 14) }, () => {
        if (random() < 0.1) return pick(random, values);
        const e: Record<string, unknown> = {};
        for (let k = Math.floor(random() * 5); k > 0; k--) e[pick(random, keys)] = pick(random, values);
        return e;
      });
      let text = JSON.stringify(list);
      if (random() < 0.2) text = text.slice(0, Math.floor(random() * text.length));
      const recent = new RecentFiles({ getItem: (k) => (k === kRecentKey ? text : null), setItem: () => {}, removeItem: () => {} });
      const entries = recent.list();
      expect(entries.length).toBeLessThanOrEqual(kMaxRecent);
      for (const e of entries) {
        expect(typeof e.path === "string" && e.path !== "" && typeof e.name === "string" && typeof e.openedAt === "number").toBe(true);
        expect(recent.blocked(e)).toBe(e.by === "assistant" ? kAssistantEntry : null);
      }
    }
  });
});
