import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { foreignPixels, openPage, sharedBrowser } from "./harness";

const bracket = JSON.parse(readFileSync(new URL("../testdata/drawing/bracket_state.json", import.meta.url), "utf8"));
const summary = { modelId: "m7", name: "Bracket drawing", kind: "drawing", bodies: [], revision: 3, dirty: true };

const browser = sharedBrowser();

describe("the drawing editor in the browser", () => {
  it("draws the laid-out sheet and shows a picked dimension in the inspector, which edits it", async () => {
    const edited = structuredClone(bracket);
    edited.revision = 4;
    edited.document.dimensions[0].decimals = 1;
    const { page, invocations } = await openPage(browser(), { answers: { list_models: [summary], get_drawing: bracket, apply_drawing_operations: edited } });
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(e.message));
    const canvas = page.getByTestId("drawing-canvas");
    const label = canvas.locator("text", { hasText: /^40$/ });
    await label.waitFor();
    // The sheet and every item of its first sheet: border, view edges, the dimension, texts.
    const drawn = canvas.locator("svg > g > :is(path, circle, text)");
    expect(await drawn.count()).toBe(bracket.sheets[0].items.length);
    expect(await canvas.locator("text").allTextContents()).toEqual(["40", "A", "BREAK ALL EDGES", "BRACKET"]);
    expect(await foreignPixels(page, '[data-testid="drawing-canvas"]')).toBeGreaterThan(20000);
    const inspector = page.getByRole("complementary", { name: "Inspector" });
    expect(await inspector.getByText("Dimension · 40").count()).toBe(0);

    // Picking is by position on the sheet; the hover highlight drawn over
    // the label as the pointer arrives is only decoration, so the click does
    // not wait for the label to be the topmost element.
    await label.click({ force: true });
    await inspector.getByText("Dimension · 40").waitFor();
    expect(await inspector.getByText("horizontal · 40 mm").count()).toBe(1);
    expect(await inspector.getByText("Refs: b0:e1.start, b0:e1.end").count()).toBe(1);
    // The picked dimension's line, arrow and text are drawn again in the selection colour.
    expect(await canvas.locator('svg > g > [fill="#2563eb"], svg > g > [stroke="#2563eb"]').count()).toBe(3);

    const decimals = inspector.getByLabel("Decimals");
    await decimals.fill("1");
    await decimals.press("Enter");
    await expect.poll(async () => (await invocations("apply_drawing_operations")).map((i) => i.args)).toEqual([
      { modelId: "m7", ops: [{ op: "update_dimension", id: "d1", patch: { decimals: 1 } }], dryRun: false },
    ]);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
