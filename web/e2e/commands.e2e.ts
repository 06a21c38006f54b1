import { describe, expect, it } from "vitest";
import { openPage, sharedBrowser, tetraPart } from "./harness";

const tetra = tetraPart();

const browser = sharedBrowser();

describe("commands on screen", () => {
  it("opens the analysis panels from the ribbon one at a time", async () => {
    const { page } = await openPage(browser(), { answers: { list_models: [tetra] } });
    await page.getByText("Loaded Tetra (1 body)").waitFor();
    const ribbon = page.getByRole("tablist", { name: "Ribbon" });
    await ribbon.getByRole("tab", { name: "Inspect" }).click();
    await page.getByRole("button", { name: "Measure", exact: true }).first().click();
    await page.getByRole("region", { name: "Measure" }).waitFor();
    await page.getByRole("button", { name: "Mass Properties" }).first().click();
    await page.getByRole("region", { name: "Mass properties" }).waitFor();
    expect(await page.getByRole("region", { name: "Measure" }).count()).toBe(0);
    await page.context().close();
  });

  it("opens a feature form from the Model tab or its key, with OK and Cancel over the viewport, and Escape cancels it", async () => {
    const { page } = await openPage(browser(), { answers: { list_models: [tetra] } });
    await page.getByText("Loaded Tetra (1 body)").waitFor();
    // A part shows the Model tab first.
    expect(await page.getByRole("tab", { name: "Model" }).getAttribute("aria-selected")).toBe("true");
    // Where the window is too narrow for the whole tab, the Primitives group is folded into its drop-down.
    const primitives = page.getByRole("group", { name: "Primitives" });
    if (await primitives.getByRole("button", { name: "Box", exact: true }).count()) await primitives.getByRole("button", { name: "Box", exact: true }).click();
    else {
      await primitives.getByRole("button", { name: "Primitives" }).click();
      await page.getByRole("menuitem", { name: /^Box/ }).click();
    }
    await page.getByRole("button", { name: "OK — New Box" }).waitFor();
    await page.locator('main[aria-label="3D viewport"] canvas').click({ position: { x: 20, y: 400 } });
    await page.keyboard.press("Escape");
    await expect.poll(() => page.getByRole("button", { name: "OK — New Box" }).count()).toBe(0);
    // The extrude key opens its form the same way.
    await page.keyboard.press("e");
    await page.getByRole("button", { name: "OK — New Extrude" }).waitFor();
    await page.context().close();
  });
});
