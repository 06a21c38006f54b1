import { describe, expect, it } from "vitest";
import { foreignPixels, openPage, pixelAt, sharedBrowser, tetraPart } from "./harness";

const tetra = tetraPart;
const viewport = 'main[aria-label="3D viewport"]';
const status = "footer >> nth=-1";

const browser = sharedBrowser();

describe("the page in the browser", () => {
  it("shows the bodies of an open part", async () => {
    const { page, invocations, refused } = await openPage(browser(), { answers: { list_models: [tetra()] } });
    await page.getByText("Loaded Tetra (1 body)").waitFor();
    // Drawn frames follow the load; wait until the body covers part of the view.
    await expect.poll(() => foreignPixels(page, viewport), { timeout: 20000 }).toBeGreaterThan(500);
    expect((await invocations("list_models")).length).toBe(1);
    expect(refused).toEqual([]);
    await page.context().close();
  });

  it("shows a failure as a toast with its hint", async () => {
    const { page } = await openPage(browser(), { rejects: { list_models: { code: "io", message: "the session store is unreadable", hint: "restart the program" } } });
    const toast = page.getByRole("alert");
    await expect.poll(() => toast.textContent()).toContain("Could not restore open models");
    expect(await toast.textContent()).toContain("the session store is unreadable (restart the program)");
    await page.context().close();
  });

  it("blocks a script from outside the page", async () => {
    const { page, refused } = await openPage(browser());
    await page.getByText("Ready").first().waitFor();
    const violations = await page.evaluate(
      () =>
        new Promise<string[]>((resolve) => {
          const seen: string[] = [];
          document.addEventListener("securitypolicyviolation", (e) => {
            seen.push(`${e.effectiveDirective} ${e.blockedURI}`);
            if (seen.length === 2) resolve(seen);
          });
          const outside = document.createElement("script");
          outside.src = "https://scripts.example.com/x.js";
          document.head.append(outside);
          const inline = document.createElement("script");
          inline.textContent = "globalThis.__ran = true";
          document.head.append(inline);
          setTimeout(() => resolve(seen), 3000);
        }),
    );
    expect(violations.sort()).toEqual(["script-src-elem https://scripts.example.com/x.js", "script-src-elem inline"]);
    expect(await page.evaluate(() => (globalThis as { __ran?: boolean }).__ran)).toBeUndefined();
    expect(refused).toEqual([]);
    await page.context().close();
  });

  it("marks the chosen theme on the document and draws the viewport in it", async () => {
    const light = await openPage(browser());
    await light.page.getByText("Ready").first().waitFor();
    const lightTop = await pixelAt(light.page, viewport, 5, 5);
    await light.page.context().close();
    const dark = await openPage(browser(), { answers: { get_preferences: { theme: "dark" } } });
    await expect.poll(() => dark.page.evaluate(() => document.documentElement.dataset.theme)).toBe("dark");
    // The dark viewport background (#4a5462 at the top) against the light one (#f4f7fa).
    await expect.poll(async () => (await pixelAt(dark.page, viewport, 5, 5))[0], { timeout: 10000 }).toBeLessThan(120);
    expect(lightTop[0]).toBeGreaterThan(200);
    await dark.page.context().close();
  });

  it("asks about unsaved work before confirming a close", async () => {
    const { page, invocations, emit } = await openPage(browser(), { answers: { list_models: [tetra({ dirty: true })] } });
    await page.getByText("Loaded Tetra (1 body)").waitFor();
    await emit("vantorel://close-requested", {});
    const dialog = page.getByRole("dialog", { name: "Quit with unsaved changes?" });
    await dialog.waitFor();
    expect(await dialog.textContent()).toContain("Do you want to save the changes to Tetra?");
    expect(await invocations("confirm_close")).toEqual([]);
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await expect.poll(async () => (await invocations("cancel_close")).length).toBe(1);
    await emit("vantorel://close-requested", {});
    await page.getByRole("dialog", { name: "Quit with unsaved changes?" }).getByRole("button", { name: "Don't Save" }).click();
    await expect.poll(async () => (await invocations("confirm_close")).length).toBe(1);
    await page.context().close();
  });
});
