import { describe, expect, it } from "vitest";
import { accountSettingsItem, avatarSource, kLogoDataUrl, logoFrame } from "./logo";

describe("logo and account menu", () => {
  it("carries a 160-pixel square PNG mark as a data address", () => {
    expect(kLogoDataUrl.startsWith("data:image/png;base64,")).toBe(true);
    const png = Buffer.from(kLogoDataUrl.slice("data:image/png;base64,".length), "base64");
    expect(png.subarray(1, 4).toString("latin1")).toBe("PNG");
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([160, 160]); // IHDR width, height
  });

  it("frames the mark at 74 % with a 23.5 % corner", () => {
    expect(logoFrame(64)).toEqual({ radius: 15.04, image: 47.36, inset: 8.32 });
  });

  it("enables account settings only with a handler", () => {
    expect(accountSettingsItem(undefined)).toEqual({ disabled: true, tip: "Coming soon" });
    expect(accountSettingsItem(() => undefined)).toEqual({ disabled: false, tip: undefined });
  });

  it.each([
    [{ avatarUrl: " https://x/a.png " }, false, "https://x/a.png"],
    [{ avatarUrl: "https://x/a.png" }, true, null],
    [{ avatarUrl: 5 }, false, null],
    [null, false, null],
  ])("the avatar of %j (failed %s) is %j", (user, failed, src) => {
    expect(avatarSource(user, failed)).toBe(src);
  });
});
