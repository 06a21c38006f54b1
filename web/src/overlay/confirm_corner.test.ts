import { describe, expect, it } from "vitest";
import { ConfirmRegistry } from "./confirm_corner";
import { cornerPosition, kCornerSize } from "./confirm_target";
import { panelsPlace } from "./overlay_places";

describe("confirmation registry", () => {
  it("holds one target, moves with it, and returns to its place for the next", () => {
    const r = new ConfirmRegistry();
    const a = { label: "Extrude 1", ok: () => undefined, cancel: () => undefined };
    const b = { label: "Fillet 1", ok: () => undefined, cancel: () => undefined };
    r.moveConfirmTo({ x: 1, y: 1 });
    expect(r.anchor).toBeNull();
    const releaseA = r.registerConfirm(a);
    r.moveConfirmTo({ x: 300, y: 200 });
    expect(r.anchor).toEqual({ x: 300, y: 200 });
    r.registerConfirm(b);
    expect([r.target, r.anchor]).toEqual([b, null]);
    releaseA();
    expect(r.target).toBe(b);
  });
});

describe("floating panels' place", () => {
  it.each([false, true])("stands below the corner in its place (touch %s), below the view cube otherwise", (touch) => {
    const corner = cornerPosition(null, touch, { width: 1000, height: 700 }, kCornerSize);
    const place = panelsPlace(true, touch);
    expect(place.top).toBeGreaterThanOrEqual(corner.top + kCornerSize.height);
    expect(panelsPlace(false, touch).top).toBe(150);
  });
});
