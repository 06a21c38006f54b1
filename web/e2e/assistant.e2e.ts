import { describe, expect, it } from "vitest";
import { openPage, type OpenedPage, sharedBrowser, tetraPart } from "./harness";

const tetra = tetraPart();

const browser = sharedBrowser();

/** Sends one view request the way the shell forwards it and returns the page's answer as the JSON text it sent. */
async function ask(opened: OpenedPage, requestId: string, method: string, params?: unknown): Promise<string> {
  await opened.emit("vantorel://ui-request", { requestId, method, ...(params === undefined ? {} : { params }) });
  await expect.poll(async () => (await opened.invocations("ui_response")).some((i) => i.args.requestId === requestId), { timeout: 20000 }).toBe(true);
  const answers = (await opened.invocations("ui_response")).filter((i) => i.args.requestId === requestId);
  expect(answers).toHaveLength(1);
  return JSON.stringify(answers[0]!.args);
}

describe("assistants' view requests in the browser", () => {
  it("answers each request once, byte for byte", async () => {
    const opened = await openPage(browser(), { answers: { list_models: [tetra] } });
    const { page } = opened;
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.getByText("Loaded Tetra (1 body)").waitFor();
    await expect.poll(async () => (await opened.invocations("ui_ready")).length).toBeGreaterThan(0);

    const cases: Array<[string, string, unknown, string]> = [
      ["r1", "active_model", undefined, '{"requestId":"r1","ok":true,"result":{"modelId":"p1"}}'],
      ["r2", "set_view", { view: "top", projection: "ortho" }, '{"requestId":"r2","ok":true,"result":{"projection":"ortho","section":null}}'],
      ["r3", "set_selection", { items: [{ modelId: "p1", bodyId: "b0", kind: "face", id: 10 }] }, '{"requestId":"r3","ok":true,"result":{"selected":1,"requested":1}}'],
      ["r4", "get_selection", {}, '{"requestId":"r4","ok":true,"result":{"items":[{"modelId":"p1","bodyId":"b0","bodyName":"Body","kind":"face","id":10,"area":0.5}]}}'],
      ["r5", "set_view", { view: "sideways" }, '{"requestId":"r5","ok":false,"error":{"code":"bad_request","message":"unknown view \'sideways\'","hint":"use front, back, left, right, top, bottom, iso"}}'],
      ["r6", "explode", {}, '{"requestId":"r6","ok":false,"error":{"code":"unknown_method","message":"the window does not handle \'explode\'"}}'],
      ["r7", "set_selection", { items: [{ modelId: "p9", bodyId: "b0", kind: "body" }] }, '{"requestId":"r7","ok":false,"error":{"code":"not_found","message":"no open model with id \'p9\'"}}'],
    ];
    for (const [id, method, params, expected] of cases) expect(await ask(opened, id, method, params)).toBe(expected);
    // The refused selection left the earlier one in place.
    expect(await ask(opened, "r8", "get_selection", {})).toBe(cases[3]![3].replace("r4", "r8"));

    const render = JSON.parse(await ask(opened, "r9", "render_views", { views: ["front"], width: 64, height: 48 }));
    expect(render).toMatchObject({ requestId: "r9", ok: true, result: { images: [{ view: "front", mimeType: "image/png" }] } });
    const png = Buffer.from(render.result.images[0].data, "base64");
    expect(png.subarray(1, 4).toString("latin1")).toBe("PNG");
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([64, 48]);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
