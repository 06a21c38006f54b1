import { describe, expect, it } from "vitest";
import { filterSections, noticeSections, parseInline, parseMarkdown, sectionCount, type Block } from "./markdown";

const kinds = (blocks: Block[]) => blocks.map((b) => (b.kind === "heading" ? `h${b.level}:${b.text}` : b.kind === "list" ? `${b.ordered ? "ol" : "ul"}${b.start}x${b.items.length}` : b.kind === "code" ? `code:${b.text}` : b.kind === "paragraph" ? `p:${b.text}` : b.kind));

describe("markdown blocks", () => {
  it("reads the block kinds", () => {
    const md = [
      "# Title", "", "Setext", "===", "", "Sub", "---", "", "***", "",
      "```js", "let a = 1;", "~~~", "``", "````", "", "    indented", "", "> quoted", "> more", "",
      "- one", "  continued", "", "- two", "", "3) three", "4) four", "", "plain *text*",
    ].join("\n");
    expect(kinds(parseMarkdown(md))).toEqual([
      "h1:Title", "h1:Setext", "h2:Sub", "rule", "code:let a = 1;\n~~~\n``", "code:indented", "quote", "ul1x2", "ol3x2", "p:plain text",
    ]);
    const list = parseMarkdown("- one\n  continued\n\n- two")[0] as Extract<Block, { kind: "list" }>;
    expect(list.items.map((it) => kinds(it))).toEqual([["p:one\ncontinued"], ["p:two"]]);
  });

  it("counts tabs as four spaces", () => {
    expect(kinds(parseMarkdown("\tcode"))).toEqual(["code:code"]);
  });
});

describe("markdown inlines", () => {
  it.each([
    ["**bold** and *em*", [{ kind: "strong", children: [{ kind: "text", text: "bold" }] }, { kind: "text", text: " and " }, { kind: "em", children: [{ kind: "text", text: "em" }] }]],
    ["snake_case_name", [{ kind: "text", text: "snake_case_name" }]],
    ["`a*b*`", [{ kind: "code", text: "a*b*" }]],
    ["\\*not em\\*", [{ kind: "text", text: "*not em*" }]],
    ["[site](https://example.com)", [{ kind: "link", href: "https://example.com", children: [{ kind: "text", text: "site" }] }]],
    ["[bad](javascript:alert(1))", [{ kind: "text", text: "bad" }, { kind: "text", text: ")" }]],
    ["<mailto:a@b.c>", [{ kind: "link", href: "mailto:a@b.c", children: [{ kind: "text", text: "mailto:a@b.c" }] }]],
    ["&copy; &#65;&#x42; &bogus; &#99999999;", [{ kind: "text", text: "© AB &bogus; &#99999999;" }]],
    ["<script>x</script>", [{ kind: "text", text: "<script>x</script>" }]],
  ])("%s", (src, inlines) => {
    expect(parseInline(src)).toEqual(inlines);
  });
});

describe("notice sections", () => {
  it("splits at the next level when the top one heads the whole text, and filters by every word", () => {
    const sections = noticeSections(parseMarkdown("# Notices\n\nintro\n\n## zlib\n\nzlib License\n\n## three.js\n\nMIT License\n"));
    expect(sections.map((s) => s.title)).toEqual(["", "zlib", "three.js"]);
    expect(filterSections(sections, "mit THREE").map((s) => s.title)).toEqual(["three.js"]);
    expect(filterSections(sections, "license").length).toBe(2);
    expect(sectionCount(1, 3, true)).toBe("1 of 3 sections match");
    expect(sectionCount(3, 3, false)).toBe("3 sections");
    expect(noticeSections(parseMarkdown("# A\n\nx\n\n# B\n\ny")).map((s) => s.title)).toEqual(["A", "B"]);
  });
});
