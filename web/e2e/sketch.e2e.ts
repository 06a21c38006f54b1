import { describe, expect, it } from "vitest";
import { openPage, sharedBrowser } from "./harness";

const plate = { modelId: "p1", name: "Plate", kind: "part", bodies: [], revision: 1 };
const empty = { document: { name: "Plate", features: [], parameters: [] }, report: { revision: 1, features: [], bodies: [] } };

const browser = sharedBrowser();

interface SolvedSketch {
  entities: Array<{ id: string; start: [number, number]; end: [number, number] }>;
  dimensions: Array<{ id: string; refs: string[]; value: unknown }>;
}

describe("the sketch editor in the browser", () => {
  it("draws a rectangle from the origin, and two dimensions define it fully in the page's solver", async () => {
    const { page, emit, invocations } = await openPage(browser(), { answers: { get_document: empty } });
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.getByText("Ready").first().waitFor();
    await emit("vantorel://model-changed", { modelId: "p1", kind: "part", summary: plate, ...empty });
    await page.getByRole("group", { name: "Sketch" }).getByRole("button", { name: "Sketch", exact: true }).click(); // the ribbon's
    const status = page.getByTestId("sketch-status");
    await status.getByText("Empty sketch — pick a tool (L, R, C, A)").waitFor();

    // The new sketch looks along the XY normal at the origin; wait until the view has settled there.
    const view = (await page.locator('main[aria-label="3D viewport"]').boundingBox())!;
    const [x0, y0] = [view.x + view.width / 2, view.y + view.height / 2];
    const overlay = page.getByTestId("sketch-overlay");
    const origin = async () => {
      const c = overlay.locator('circle[r="3.5"]').first();
      return [Number(await c.getAttribute("cx")) + view.x, Number(await c.getAttribute("cy")) + view.y];
    };
    await expect.poll(async () => (await origin()).map((v, i) => Math.round(Math.abs(v - [x0, y0][i]!)))).toEqual([0, 0]);
    await page.getByTitle("Corner rectangle (R)").click();
    await page.mouse.click(x0, y0);
    await page.mouse.click(x0 + 200, y0 - 120);
    await status.getByText("Under defined · 2 DOF").waitFor();
    expect(await page.getByText("1 region").count()).toBeGreaterThan(0);
    // The far corner where the solver put it (the grid may have moved the pointer's point).
    const corners = await overlay.locator('circle[r="3"]').evaluateAll((cs) => cs.map((c) => [Number(c.getAttribute("cx")), Number(c.getAttribute("cy"))]));
    const [x1, y1] = [Math.max(...corners.map((c) => c[0]!)) + view.x, Math.min(...corners.map((c) => c[1]!)) + view.y];
    expect(x1 - x0).toBeGreaterThan(150);

    await page.getByTitle("Smart dimension (D)").click();
    await page.mouse.click((x0 + x1) / 2, y0);
    await page.mouse.click((x0 + x1) / 2, y0 + 40);
    const value = page.getByLabel("Dimension value");
    await value.waitFor();
    await page.mouse.click(x1, (y0 + y1) / 2);
    await page.mouse.click(x1 + 50, (y0 + y1) / 2);
    await status.getByText("Fully defined").waitFor();

    await value.fill("35");
    await value.press("Enter");
    await value.waitFor({ state: "detached" });
    const solves = (await invocations("solve_sketch")).map((i) => i.args.sketch as SolvedSketch);
    const last = solves.at(-1)!;
    expect(last.dimensions.map((d) => [d.refs, d.value])).toEqual([
      [["l1"], expect.any(Number)],
      [["l2"], 35],
    ]);
    expect(await status.textContent()).toContain("Fully defined");
    expect(await page.getByRole("button", { name: "35", exact: true }).count()).toBe(1);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
