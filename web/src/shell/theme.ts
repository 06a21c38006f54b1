// The theme preference on the document root, and the viewport's theme that
// follows it (or the system's dark-mode setting when the preference is "system").
export interface ThemeRoot {
  getAttribute(name: string): string | null;
  setAttribute(name: string, value: string): void;
  removeAttribute(name: string): void;
}

export class ThemeMark {
  private setByUs = false;

  constructor(private root: ThemeRoot) {}

  apply(pref: "system" | "light" | "dark"): void {
    if (pref === "light" || pref === "dark") {
      this.root.setAttribute("data-theme", pref);
      this.setByUs = true;
    } else if (this.setByUs) {
      this.root.removeAttribute("data-theme");
      this.setByUs = false;
    }
  }

  /** The theme the viewport draws with. */
  viewportTheme(systemDark: boolean): "light" | "dark" {
    const mark = this.root.getAttribute("data-theme");
    if (mark === "light" || mark === "dark") return mark;
    return systemDark ? "dark" : "light";
  }
}
