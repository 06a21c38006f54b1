// Markdown blocks drawn as elements: headings one level smaller than
// written, links as underlined text with the address as a tip (never opened),
// and the words of a filter highlighted.
import type { ReactNode } from "react";
import type { Block, Inline } from "./markdown";

function highlight(text: string, words: string[]): ReactNode {
  if (words.length === 0) return text;
  const re = new RegExp(`(${words.map((w) => w.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")).join("|")})`, "gi");
  return text.split(re).map((part, i) => (i % 2 === 1 ? <mark key={i}>{part}</mark> : part));
}

function Inlines({ items, words }: { items: Inline[]; words: string[] }) {
  return (
    <>
      {items.map((n, i) => {
        switch (n.kind) {
          case "text":
            return <span key={i}>{highlight(n.text, words)}</span>;
          case "code":
            return <code key={i} className="rounded bg-slate-100 px-0.5">{n.text}</code>;
          case "strong":
            return <strong key={i}><Inlines items={n.children} words={words} /></strong>;
          case "em":
            return <em key={i}><Inlines items={n.children} words={words} /></em>;
          case "link":
            return <span key={i} className="underline" title={n.href}><Inlines items={n.children} words={words} /></span>;
        }
      })}
    </>
  );
}

export function MarkdownBlocks({ blocks, words = [] }: { blocks: Block[]; words?: string[] }) {
  return (
    <>
      {blocks.map((b, i) => {
        switch (b.kind) {
          case "heading": {
            const level = Math.min(6, b.level + 2);
            const H = `h${level}` as "h3";
            return <H key={i} className="mt-2 font-semibold"><Inlines items={b.inlines} words={words} /></H>;
          }
          case "paragraph":
            return <p key={i} className="my-1 whitespace-pre-line"><Inlines items={b.inlines} words={words} /></p>;
          case "code":
            return <pre key={i} className="my-1 overflow-x-auto rounded bg-slate-100 p-1 text-xs">{b.text}</pre>;
          case "rule":
            return <hr key={i} className="my-2" />;
          case "quote":
            return <blockquote key={i} className="border-l-2 border-slate-300 pl-2"><MarkdownBlocks blocks={b.blocks} words={words} /></blockquote>;
          case "list": {
            const items = b.items.map((it, k) => <li key={k}><MarkdownBlocks blocks={it} words={words} /></li>);
            return b.ordered ? <ol key={i} start={b.start} className="list-decimal pl-5">{items}</ol> : <ul key={i} className="list-disc pl-5">{items}</ul>;
          }
        }
      })}
    </>
  );
}
