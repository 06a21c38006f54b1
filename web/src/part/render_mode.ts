// Render mode as the page keeps it: the settings in the store while it is on,
// remembered across on/off while the application runs.
import type { UiStore } from "../store/ui_store";

export interface RenderSettings {
  environment: "studio" | "outdoor" | "warehouse";
  background: "environment" | "gradient" | "white" | "transparent";
  groundShadow: boolean;
  edges: boolean;
  exposure: number;
}

export const kDefaultRenderSettings: RenderSettings = { environment: "studio", background: "environment", groundShadow: true, edges: false, exposure: 1 };

export class RenderModeMemory {
  private last: RenderSettings = { ...kDefaultRenderSettings };

  constructor(
    private store: UiStore,
    /** The viewport's render mode switch, when there is a viewport. */
    private apply: (settings: RenderSettings | null) => void = () => undefined,
  ) {}

  current(): RenderSettings | null {
    return (this.store.getState().renderMode as RenderSettings | null) ?? null;
  }

  enter(): void {
    if (this.store.getState().models.length === 0) return;
    const settings = { ...this.last };
    this.store.getState().setRenderMode(settings);
    this.apply(settings);
  }

  change(patch: Partial<RenderSettings>): void {
    const now = this.current();
    if (!now) return;
    const settings = { ...now, ...patch };
    this.last = settings;
    this.store.getState().setRenderMode(settings);
    this.apply(settings);
  }

  leave(): void {
    const now = this.current();
    if (!now) return;
    this.last = { ...now };
    this.store.getState().setRenderMode(null);
    this.apply(null);
  }

  toggle(): void {
    if (this.current()) this.leave();
    else this.enter();
  }

  /** Escape leaves render mode unless the capture dialog is open. */
  escape(captureOpen: boolean): boolean {
    if (!this.current() || captureOpen) return false;
    this.leave();
    return true;
  }

  /** Render mode ends by itself when no model is left. */
  follow(): () => void {
    return this.store.subscribe((s) => {
      if (s.models.length === 0 && s.renderMode) this.leave();
    });
  }
}
