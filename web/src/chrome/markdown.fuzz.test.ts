import { describe, expect, it } from "vitest";
import { pick, seededRandom } from "../testing/fuzz";
import { noticeSections, parseMarkdown, type Block, type Inline } from "./markdown";

const pieces = ["#", "## ", "```", "~~~", "    ", "> ", "- ", "1. ", "* ", "**", "_", "`", "[", "](", ")", "<", ">", "http://x", "javascript:", "&amp;", "&#", ";", "\\", "\n", "\n\n", "\t", "===", "---", "text", " ", "9999999999. "];

function links(blocks: Block[]): string[] {
  const fromInlines = (xs: Inline[]): string[] => xs.flatMap((x) => (x.kind === "link" ? [x.href, ...fromInlines(x.children)] : x.kind === "strong" || x.kind === "em" ? fromInlines(x.children) : []));
  return blocks.flatMap((b) =>
    b.kind === "heading" || b.kind === "paragraph" ? fromInlines(b.inlines) : b.kind === "quote" ? links(b.blocks) : b.kind === "list" ? b.items.flatMap(links) : [],
  );
}

describe("markdown under random text", () => {
  it("always ends and keeps only safe link addresses", () => {
    const random = seededRandom(41105);
    for (let i = 0; i < 2000; i++) {
      const src = Array.from({ length: Math.floor(random() * 40) }, () => pick(random, pieces)).join("");
      const blocks = parseMarkdown(src);
      for (const href of links(blocks)) expect(href).toMatch(/^(https?:|mailto:)/i);
      noticeSections(blocks);
    }
  });
});
