import { describe, expect, it } from "vitest";
import { chosenImages } from "./reference_chooser";

describe("the reference image chooser", () => {
  it("keeps only PNG and JPEG files, by type or by name", () => {
    const file = (name: string, type: string) => Object.assign(new Blob(["x"], { type }), { name });
    const files = [file("a.png", "image/png"), file("b.JPG", ""), file("c.gif", "image/gif"), file("d.step", ""), file("e", "image/jpeg")];
    expect(chosenImages(files).map((f) => f.name)).toEqual(["a.png", "b.JPG", "e"]);
  });
});
