// A small Markdown reader for release notes and licence notices: blocks and
// inline spans as plain data, never HTML, so no text can become markup. Links
// keep their address only for http, https and mailto. The notices split into
// sections that a filter can search.

export type Inline =
  | { kind: "text"; text: string }
  | { kind: "code"; text: string }
  | { kind: "strong"; children: Inline[] }
  | { kind: "em"; children: Inline[] }
  | { kind: "link"; href: string; children: Inline[] };

export type Block =
  | { kind: "heading"; level: number; inlines: Inline[]; text: string }
  | { kind: "paragraph"; inlines: Inline[]; text: string }
  | { kind: "code"; text: string }
  | { kind: "rule" }
  | { kind: "quote"; blocks: Block[] }
  | { kind: "list"; ordered: boolean; start: number; items: Block[][] };

const kEntities: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: "\u00a0", copy: "©" };
const safeHref = (href: string) => /^(https?:|mailto:)/i.test(href.trim());

function entity(src: string, i: number): [string, number] | null {
  const m = /^&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-z]+);/.exec(src.slice(i));
  if (!m) return null;
  const body = m[1]!;
  if (body.startsWith("#")) {
    const code = body[1] === "x" || body[1] === "X" ? parseInt(body.slice(2), 16) : parseInt(body.slice(1), 10);
    if (!(code >= 0 && code <= 1114111)) return null;
    return [String.fromCodePoint(code === 0 ? 0xfffd : code), m[0].length];
  }
  return Object.hasOwn(kEntities, body) ? [kEntities[body]!, m[0].length] : null;
}

/** Inline spans of one block's text. */
export function parseInline(src: string): Inline[] {
  const out: Inline[] = [];
  let text = "";
  const flush = () => {
    if (text) out.push({ kind: "text", text });
    text = "";
  };
  let i = 0;
  while (i < src.length) {
    const c = src[i]!;
    if (c === "\\" && i + 1 < src.length && /[!-/:-@[-`{-~]/.test(src[i + 1]!)) {
      text += src[i + 1];
      i += 2;
      continue;
    }
    if (c === "`") {
      const run = /^`+/.exec(src.slice(i))![0];
      const close = src.indexOf(run, i + run.length);
      if (close > 0) {
        flush();
        out.push({ kind: "code", text: src.slice(i + run.length, close).replace(/^ (.*) $/, "$1") });
        i = close + run.length;
        continue;
      }
      text += run;
      i += run.length;
      continue;
    }
    if (c === "&") {
      const e = entity(src, i);
      if (e) {
        text += e[0];
        i += e[1];
        continue;
      }
    }
    if (c === "<") {
      const m = /^<((?:https?:\/\/|mailto:)[^\s<>]+)>/i.exec(src.slice(i));
      if (m) {
        flush();
        out.push({ kind: "link", href: m[1]!, children: [{ kind: "text", text: m[1]! }] });
        i += m[0].length;
        continue;
      }
    }
    if (c === "[") {
      const close = matchBracket(src, i);
      if (close > 0 && src[close + 1] === "(") {
        const end = src.indexOf(")", close + 2);
        if (end > 0) {
          const href = src.slice(close + 2, end).trim().split(/\s+/)[0] ?? "";
          const children = parseInline(src.slice(i + 1, close));
          flush();
          if (safeHref(href)) out.push({ kind: "link", href, children });
          else out.push(...children);
          i = end + 1;
          continue;
        }
      }
    }
    if (c === "*" || c === "_") {
      const double = src[i + 1] === c;
      const mark = double ? c + c : c;
      const inWord = c === "_" && i > 0 && /[\p{L}\p{N}]/u.test(src[i - 1]!);
      const close = findClose(src, i + mark.length, mark, c === "_");
      if (!inWord && close > i + mark.length && !/\s/.test(src[i + mark.length]!)) {
        flush();
        const children = parseInline(src.slice(i + mark.length, close));
        out.push(double ? { kind: "strong", children } : { kind: "em", children });
        i = close + mark.length;
        continue;
      }
    }
    text += c;
    i++;
  }
  flush();
  return out;
}

function matchBracket(src: string, at: number): number {
  let depth = 0;
  for (let i = at; i < src.length; i++) {
    if (src[i] === "\\") i++;
    else if (src[i] === "[") depth++;
    else if (src[i] === "]" && --depth === 0) return i;
  }
  return -1;
}

function findClose(src: string, from: number, mark: string, underscore: boolean): number {
  for (let i = from; i <= src.length - mark.length; i++) {
    if (src[i] === "\\") {
      i++;
      continue;
    }
    if (src.startsWith(mark, i) && !/\s/.test(src[i - 1]!) && (mark.length === 2 || src[i + 1] !== mark[0])) {
      if (underscore && i + mark.length < src.length && /[\p{L}\p{N}]/u.test(src[i + mark.length]!)) continue;
      return i;
    }
  }
  return -1;
}

export function inlineText(inlines: Inline[]): string {
  return inlines.map((n) => (n.kind === "text" || n.kind === "code" ? n.text : inlineText(n.children))).join("");
}

const detab = (line: string) => line.replace(/\t/g, "    ");
const kFence = /^ {0,3}(`{3,}|~{3,})/;
const kHeading = /^ {0,3}(#{1,6})(?:\s+(.*?))?(?:\s+#+)?\s*$/;
const kRule = /^ {0,3}([-*_])(?:\s*\1){2,}\s*$/;
const kBullet = /^ {0,3}([-*+])\s+(.*)$/;
const kOrdered = /^ {0,3}(\d{1,9})[.)]\s+(.*)$/;

/** The blocks of a Markdown text. */
export function parseMarkdown(source: string): Block[] {
  return parseLines(source.replace(/\r\n?/g, "\n").split("\n").map(detab));
}

function paragraph(lines: string[]): Block {
  const src = lines.map((l) => l.trim()).join("\n");
  const inlines = parseInline(src);
  return { kind: "paragraph", inlines, text: inlineText(inlines) };
}

function parseLines(lines: string[]): Block[] {
  const out: Block[] = [];
  let para: string[] = [];
  const endPara = () => {
    if (para.length) out.push(paragraph(para));
    para = [];
  };
  let i = 0;
  while (i < lines.length) {
    const line = lines[i]!;
    if (line.trim() === "") {
      endPara();
      i++;
      continue;
    }
    const fence = kFence.exec(line);
    if (fence) {
      endPara();
      const mark = fence[1]!;
      const body: string[] = [];
      i++;
      while (i < lines.length && !new RegExp(`^ {0,3}${mark[0] === "`" ? "`" : "~"}{${mark.length},}\\s*$`).test(lines[i]!)) body.push(lines[i++]!);
      i++;
      out.push({ kind: "code", text: body.join("\n") });
      continue;
    }
    const h = kHeading.exec(line);
    if (h) {
      endPara();
      const inlines = parseInline(h[2] ?? "");
      out.push({ kind: "heading", level: h[1]!.length, inlines, text: inlineText(inlines) });
      i++;
      continue;
    }
    if (para.length && /^ {0,3}(=+|-+)\s*$/.test(line)) {
      const inlines = parseInline(para.map((l) => l.trim()).join("\n"));
      para = [];
      out.push({ kind: "heading", level: line.trim()[0] === "=" ? 1 : 2, inlines, text: inlineText(inlines) });
      i++;
      continue;
    }
    if (kRule.test(line)) {
      endPara();
      out.push({ kind: "rule" });
      i++;
      continue;
    }
    if (!para.length && /^ {4}/.test(line)) {
      const body: string[] = [];
      while (i < lines.length && (/^ {4}/.test(lines[i]!) || lines[i]!.trim() === "")) body.push(lines[i++]!.slice(4));
      while (body.length && body[body.length - 1]!.trim() === "") body.pop();
      out.push({ kind: "code", text: body.join("\n") });
      continue;
    }
    if (/^ {0,3}>/.test(line)) {
      endPara();
      const body: string[] = [];
      while (i < lines.length && /^ {0,3}>/.test(lines[i]!)) body.push(lines[i++]!.replace(/^ {0,3}> ?/, ""));
      out.push({ kind: "quote", blocks: parseLines(body) });
      continue;
    }
    const bullet = kBullet.exec(line);
    const ordered = kOrdered.exec(line);
    if (bullet || ordered) {
      endPara();
      const isOrdered = !bullet;
      const items: string[][] = [];
      const start = ordered ? Number(ordered[1]) : 1;
      while (i < lines.length) {
        const l = lines[i]!;
        const m = isOrdered ? kOrdered.exec(l) : kBullet.exec(l);
        if (m) {
          items.push([m[2]!]);
          i++;
          continue;
        }
        if (/^ {2,}\S/.test(l) && items.length) {
          items[items.length - 1]!.push(l.replace(/^ {2,4}/, ""));
          i++;
          continue;
        }
        if (l.trim() === "" && i + 1 < lines.length && ((isOrdered ? kOrdered : kBullet).test(lines[i + 1]!) || /^ {2,}\S/.test(lines[i + 1]!))) {
          items[items.length - 1]!.push("");
          i++;
          continue;
        }
        break;
      }
      out.push({ kind: "list", ordered: isOrdered, start, items: items.map((it) => parseLines(it)) });
      continue;
    }
    para.push(line);
    i++;
  }
  endPara();
  return out;
}

function blockText(b: Block): string {
  switch (b.kind) {
    case "heading":
    case "paragraph":
      return b.text;
    case "code":
      return b.text;
    case "rule":
      return "";
    case "quote":
      return b.blocks.map(blockText).join(" ");
    case "list":
      return b.items.map((it) => it.map(blockText).join(" ")).join(" ");
  }
}

export interface NoticeSection {
  title: string;
  blocks: Block[];
  /** Lower-cased text of the section for searching. */
  search: string;
}

/** Splits at the top heading level, or at the next one when the top level occurs once above deeper headings. */
export function noticeSections(blocks: Block[]): NoticeSection[] {
  const levels = blocks.filter((b): b is Extract<Block, { kind: "heading" }> => b.kind === "heading").map((b) => b.level);
  if (levels.length === 0) return blocks.length ? [{ title: "", blocks, search: blocks.map(blockText).join(" ").toLowerCase() }] : [];
  let level = Math.min(...levels);
  const deeper = levels.filter((l) => l > level);
  if (levels.filter((l) => l === level).length === 1 && deeper.length) level = Math.min(...deeper);
  const out: NoticeSection[] = [];
  let current: NoticeSection | null = null;
  for (const b of blocks) {
    if (b.kind === "heading" && b.level === level) {
      current = { title: b.text, blocks: [], search: b.text.toLowerCase() };
      out.push(current);
      continue;
    }
    if (!current) {
      current = { title: "", blocks: [], search: "" };
      out.push(current);
    }
    current.blocks.push(b);
    current.search += ` ${blockText(b).toLowerCase()}`;
  }
  return out;
}

/** Sections whose text holds every word of the query. */
export function filterSections(sections: NoticeSection[], query: string): NoticeSection[] {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  return words.length ? sections.filter((s) => words.every((w) => s.search.includes(w))) : sections;
}

export function sectionCount(shown: number, total: number, filtered: boolean): string {
  return filtered ? `${shown} of ${total} sections match` : `${total} sections`;
}
