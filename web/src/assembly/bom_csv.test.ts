import { describe, expect, it } from "vitest";
import { bomCsv, bomFileName, kBomHeader } from "./bom_csv";

describe("BOM CSV", () => {
  it("writes quantities, masses with three decimals and CR LF line ends", () => {
    const csv = bomCsv([
      { item: 1, name: "Screw M3, long", quantity: 4, source: "part", path: "/p/screw.vtpt", volume: 320.5, mass: 2.5, components: ["c1", "c2"] },
      { item: 2, number: "2.1", name: 'Plate "A"', quantity: 1, mass: -0.0001, volume: null },
    ]);
    expect(csv).toBe(
      `${kBomHeader}\r\n` +
        '1,"Screw M3, long",4,part,/p/screw.vtpt,320.500,2.500,10.000,c1 c2\r\n' +
        '2.1,"Plate ""A""",1,,,,0.000,0.000,\r\n',
    );
  });

  it.each([
    ["=HYPERLINK(\"x\")", '"\'=HYPERLINK(""x"")"'],
    ["+1", "'+1"],
    ["-2", "'-2"],
    ["@SUM(A1)", "'@SUM(A1)"],
    ["\tTab", "'\tTab"],
    ["\rCR", "\"'\rCR\""],
    ["Bracket-2", "Bracket-2"],
  ])("keeps the text cell %j as text: %s", (name, cell) => {
    const line = bomCsv([{ item: 1, name, quantity: 1 }]).split("\r\n")[1];
    expect(line).toBe(`1,${cell},1,,,,,,`);
  });

  it("names the file after the assembly", () => {
    expect(bomFileName("Gear box/rev B")).toBe("Gear-box-rev-B-bom.csv");
    expect(bomFileName("a_b.c-d")).toBe("a_b.c-d-bom.csv");
  });
});
