// The kernel encoder's KDM buffers under web/testdata/kdm, for tests only.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const fixtureDir = fileURLToPath(new URL("../../testdata/kdm/", import.meta.url));

/** A fixture's bytes, in a buffer of their own. */
export function fixtureBytes(name: string): ArrayBuffer {
  const b = readFileSync(`${fixtureDir}${name}.kdm`);
  return b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength) as ArrayBuffer;
}

/** The arrays the generator encoded into that fixture. */
export function fixtureArrays(name: string): Record<string, number[]> {
  return JSON.parse(readFileSync(`${fixtureDir}${name}.json`, "utf8")) as Record<string, number[]>;
}
