import { describe, expect, it } from "vitest";
import { ThemeMark, type ThemeRoot } from "./theme";

function root(initial: string | null = null): ThemeRoot & { value: string | null } {
  return {
    value: initial,
    getAttribute() {
      return this.value;
    },
    setAttribute(_n: string, v: string) {
      this.value = v;
    },
    removeAttribute() {
      this.value = null;
    },
  };
}

describe("theme mark", () => {
  it("marks light and dark, and removes only its own mark for system", () => {
    const r = root("dark");
    const t = new ThemeMark(r);
    t.apply("system");
    expect(r.value).toBe("dark"); // not ours: left alone
    expect(t.viewportTheme(false)).toBe("dark");
    t.apply("light");
    expect(r.value).toBe("light");
    t.apply("system");
    expect(r.value).toBeNull();
    expect([t.viewportTheme(true), t.viewportTheme(false)]).toEqual(["dark", "light"]);
  });
});
