import { describe, expect, it } from "vitest";
import { busyRows, kBusyAfterMs, kPartRow, RegenBusy } from "./regen_busy";
import { fakeClock } from "../testing/fake_clock";

describe("regeneration marks", () => {
  it.each<[string, unknown[], string[]]>([
    ["an edited feature", [{ op: "update_feature", id: "f1", patch: { radius: 3 } }], ["f1"]],
    ["an added feature", [{ op: "add_feature", feature: { id: "e2", type: "extrude" } }], ["e2"]],
    ["several, once each", [{ op: "suppress_feature", id: "h1" }, { op: "update_feature", id: "h1" }, { op: "delete_feature", id: "s2" }], ["h1", "s2"]],
    ["no feature named: the part's row", [{ op: "set_material", material: "steel" }], [kPartRow]],
  ])("marks %s", (_what, ops, rows) => {
    expect(busyRows(ops)).toEqual(rows);
  });

  it("shows only a regeneration longer than the threshold, until it ends", () => {
    const c = fakeClock();
    const busy = new RegenBusy(c.timers);
    let noticed = 0;
    const quick = busy.start("p", ["f1"], () => noticed++);
    c.advance(kBusyAfterMs - 1);
    quick();
    c.advance(10);
    expect([busy.rows("p"), noticed]).toEqual([[], 0]);
    const slow = busy.start("p", ["f2"], () => noticed++);
    const other = busy.start("q", [kPartRow]);
    c.advance(kBusyAfterMs);
    expect([busy.rows("p"), busy.rows("q"), noticed]).toEqual([["f2"], [kPartRow], 1]);
    slow();
    slow(); // ending twice is harmless
    expect(busy.rows("p")).toEqual([]);
    other();
    expect(busy.rows("q")).toEqual([]);
  });
});
