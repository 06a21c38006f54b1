import { describe, expect, it } from "vitest";
import { openPage, sharedBrowser, tetraPart } from "./harness";

const tetra = tetraPart();
const browser = sharedBrowser();

const report = {
  modelId: tetra.modelId,
  revision: tetra.revision,
  spec: { required: "G1" },
  edges: [{ edgeId: 1, achieved: "G1", passes: true }],
  faces: [],
  issues: [],
};

describe("surface report", () => {
  it("saves the report as JSON to the file picked in the save dialog", async () => {
    const path = "/home/u/Tetra-surface-report.json";
    const { page, invocations } = await openPage(browser(), {
      answers: { list_models: [tetra], analyze_surfaces: report, pick_save_file: path, save_text_file: { path } },
    });
    await page.getByText("Loaded Tetra (1 body)").waitFor();
    await page.getByRole("tablist", { name: "Ribbon" }).getByRole("tab", { name: "Inspect" }).click();
    await page.getByRole("button", { name: "Surface Analysis" }).first().click();
    const panel = page.getByRole("region", { name: "Surface analysis" });
    await panel.getByRole("button", { name: "Run analysis" }).click();
    await panel.getByRole("button", { name: "Export report (JSON)" }).click();
    await panel.getByText(`Saved to ${path}`).waitFor();
    const picked = await invocations("pick_save_file");
    expect(picked.at(-1)!.args).toMatchObject({ extension: "json", defaultPath: "Tetra-surface-report.json" });
    const saved = await invocations("save_text_file");
    expect(saved).toHaveLength(1);
    expect(saved[0]!.args.path).toBe(path);
    expect(JSON.parse(saved[0]!.args.contents as string)).toEqual(report);
    await page.context().close();
  });
});
