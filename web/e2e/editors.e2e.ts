import { describe, expect, it } from "vitest";
import { openPage, sharedBrowser, tetraPart } from "./harness";

const part = tetraPart();
const solved = { status: "ok", dof: 0, entities: [], regions: 0 };
const document = { modelId: "p1", revision: 1, document: { features: [], parameters: [] }, report: { revision: 1, features: [], bodies: [] } };

const browser = sharedBrowser();

describe("editors over the viewport", () => {
  it("reads an opened part's document, draws a new sketch's grid on the viewport and takes clicks on it as sketch points", async () => {
    const { page, invocations } = await openPage(browser(), { answers: { list_models: [part], get_document: document, solve_sketch: solved } });
    await page.getByText("Tetra is empty").waitFor();
    expect((await invocations("get_document")).length).toBe(1);
    await page.getByRole("group", { name: "Sketch" }).getByRole("button", { name: "Sketch", exact: true }).click(); // the ribbon's
    const overlay = page.getByTestId("sketch-overlay");
    await overlay.waitFor();
    // Grid lines, the two axes and the origin come from rays cast onto the sketch plane.
    expect(await overlay.locator("path").count()).toBeGreaterThan(10);
    await page.getByRole("button", { name: "Line", exact: true }).click();
    const canvas = (await page.locator("main canvas").first().boundingBox())!;
    await page.mouse.click(canvas.x + 300, canvas.y + 300);
    await page.mouse.click(canvas.x + 450, canvas.y + 350);
    const entities = async () => (await invocations("solve_sketch")).map((i) => ((i.args.sketch as { entities?: unknown[] } | undefined)?.entities ?? []).length);
    await expect.poll(entities).toContain(1);
    await page.context().close();
  });
});
