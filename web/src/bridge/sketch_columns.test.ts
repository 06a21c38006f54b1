import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { FakeHost } from "./fake_host";
import { createModelSource, type ModelChangedEvent } from "./model_source";
import { withSketchEntities } from "./sketch_columns";

// The shell's tests write the same document's bare form and columns from its records.
const shared = JSON.parse(
  readFileSync(fileURLToPath(new URL("../../testdata/sketch_entity_columns.json", import.meta.url)), "utf8"),
) as { document: { features: Array<Record<string, unknown>> }; bare: unknown; columns: Array<Record<string, unknown>> };

const change = (columns: unknown = shared.columns): Record<string, unknown> => ({
  modelId: "m1",
  document: structuredClone(shared.bare),
  sketchEntities: structuredClone(columns),
});

const entitiesOf = (e: unknown, feature: number) =>
  ((e as { document: { features: Array<Record<string, unknown>> } }).document.features[feature]!).entities;

describe("sketch entities sent in columns", () => {
  it("puts back the very document the columns came from", () => {
    const e = withSketchEntities(change());
    expect(e).toEqual({ modelId: "m1", document: shared.document });
    // Member for member in the document's own order, so that a text made from an entity is the same too.
    for (const [i, f] of shared.document.features.entries()) {
      expect(JSON.stringify(entitiesOf(e, i))).toBe(JSON.stringify(f.entities));
    }
  });

  it("gives every listener of a change the same entities", () => {
    const host = new FakeHost();
    const source = createModelSource(host);
    const heard: ModelChangedEvent[] = [];
    source.onModelChanged((e) => heard.push(e));
    source.onModelChanged((e) => heard.push(e));
    host.emit("vantorel://model-changed", change());
    expect(heard).toHaveLength(2);
    for (const e of heard) expect(e.document).toEqual(shared.document);
    // A change that came whole is left as it came.
    const whole = { modelId: "m1", document: structuredClone(shared.document) };
    host.emit("vantorel://model-changed", whole);
    expect(heard[2]).toBe(whole);
    expect(heard[2]!.document).toEqual(shared.document);
  });

  const first = shared.columns[0]!;
  it.each([
    { name: "more letters than ids", columns: { ...first, ids: (first.ids as string[]).slice(1) } },
    { name: "fewer numbers", columns: { ...first, numbers: (first.numbers as number[]).slice(1) } },
    { name: "more numbers", columns: { ...first, numbers: [...(first.numbers as number[]), 1] } },
    { name: "more ids than letters", columns: { ...first, ids: [...(first.ids as string[]), "x9"] } },
    { name: "fewer others", columns: { ...first, others: [] } },
    { name: "an unknown letter", columns: { ...first, kinds: `${first.kinds as string}`.replace("c", "x") } },
    { name: "kinds that are no text", columns: { ...first, kinds: null } },
    { name: "a feature that is no sketch", columns: { ...first, feature: 1 } },
    { name: "no feature there", columns: { ...first, feature: 40 } },
  ])("passes over columns with $name", ({ columns }) => {
    const e = withSketchEntities(change([columns, shared.columns[1]]));
    expect(e.sketchEntities).toBeUndefined();
    for (const i of [0, 1]) expect(entitiesOf(e, i)).toBeUndefined();
    expect(entitiesOf(e, 3)).toEqual(shared.document.features[3]!.entities);
  });

  it("keeps the entities a sketch already holds", () => {
    const e = change();
    const held = [{ type: "point", id: "q", at: [1, 2] }];
    (e.document as { features: Array<Record<string, unknown>> }).features[0]!.entities = held;
    expect(entitiesOf(withSketchEntities(e), 0)).toBe(held);
  });
});
