// The history tree's rows of a large part: every row's status tag, tooltip
// and sketch visibility, as one render of the panel computes them. A part of
// sketches and extrudes whose extrudes each report a message (the body's
// pieces), as a part of a few thousand features opens. Run from web/ with
// `npm run bench`.
import { bench, describe } from "vitest";
import { rowTooltip, sketchShown, statusTag } from "../../web/src/part/history";

function part(count: number) {
  const features: Array<{ id: string; type: string; sketch?: string }> = [];
  const records = new Map<string, { id: string; status: string; message?: string; ms?: number }>();
  for (let k = 0; features.length < count; k++) {
    features.push({ id: `s${k}`, type: "sketch" });
    features.push({ id: `e${k}`, type: "extrude", sketch: `s${k}` });
    records.set(`s${k}`, { id: `s${k}`, status: "ok", ms: 0.1 });
    records.set(`e${k}`, { id: `e${k}`, status: "ok", ms: 0.2, message: `warning: body b0 now has ${k + 1} disconnected pieces; feature 'e${k}' (Extrude ${k + 1})` });
  }
  return { features, records };
}

for (const count of [1000, 2500, 5000]) {
  const { features, records } = part(count);
  describe(`history rows of ${count} features`, () => {
    bench("one render's rows", () => {
      for (const f of features) {
        const record = records.get(f.id) as never;
        statusTag(f, record, features);
        rowTooltip(features, f, record);
        if (f.type === "sketch") sketchShown(features, f, {}, "m1");
      }
    }, { iterations: 2, time: 0 });
  });
}
