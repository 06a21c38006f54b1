// The ribbon on screen: a tab strip over one panel of captioned groups. All
// decisions (tabs, groups, labels, states) come from ribbon.ts.
import { Fragment, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { ChevronDown, ChevronsDown, ChevronsUp } from "lucide-react";
import type { CommandMap } from "../commands/catalogue";
import { CommandIcon } from "../icons/command_icon";
import { PointerMenu } from "./pointer_menu";
import type { PointerMenuItem } from "./ribbon";
import { badgeText, clickTab, foldedGroupMenu, heldSpace, foldedGroups, foldOrder, followTab, initialTab, labelLines, menuButton, menuEntries, ribbonGroups, visibleTabs, type GroupWidth, type RibbonGroup, type RibbonMenuKind, type RibbonState, type TabConditions } from "./ribbon";

export interface RibbonProps {
  commands: CommandMap;
  conditions: TabConditions;
  designIssues: number;
  displayLabel: string;
  navPreset: { label: string; summary: string } | null;
  /** The shown shortcut of a command. */
  shortcutOf: (id: string) => string | null;
}

export function Ribbon(props: RibbonProps) {
  const [state, setState] = useState<RibbonState>(() => ({ tab: initialTab(props.conditions), collapsed: false }));
  const before = useRef(props.conditions);
  const panel = useRef<HTMLDivElement>(null);
  const convertEnabled = props.commands.get("part.convert")?.disabled === false;
  useEffect(() => {
    const was = before.current;
    const now = props.conditions;
    before.current = now;
    setState((s) => ({ ...s, tab: followTab(s.tab, was, now) }));
  }, [props.conditions]);
  useEffect(() => {
    // Some engines answer scrollTo with a promise; an effect must return nothing or its cleanup.
    void panel.current?.scrollTo?.({ left: 0 });
  }, [state.tab, convertEnabled]);
  const issues = badgeText(props.designIssues);
  const [held, setHeld] = useState<number | null>(null);
  const change = (next: (s: RibbonState) => RibbonState) => {
    const after = next(state);
    setHeld(heldSpace(state, after, panel.current?.offsetHeight ?? 0));
    setState(after);
  };
  return (
    <div className="border-b border-slate-300 bg-white text-xs" onPointerLeave={() => setHeld(null)}>
      <div role="tablist" aria-label="Ribbon" className="flex items-center gap-1 px-2">
        {visibleTabs(props.conditions).map((tab) => (
          <button
            key={tab}
            role="tab"
            aria-selected={tab === state.tab}
            className={`px-2 py-1 ${tab === state.tab ? "border-b-2 border-blue-600 font-semibold" : ""}`}
            onClick={() => change((s) => clickTab(s, tab))}
            onDoubleClick={() => change((s) => ({ ...s, collapsed: !s.collapsed }))}
          >
            {tab}
            {tab === "Inspect" && issues && (
              <span aria-label={`${props.designIssues} design issues`} className="ml-1 rounded-full bg-amber-500 px-1 text-white">
                {issues}
              </span>
            )}
          </button>
        ))}
        <button className="ml-auto" aria-label={state.collapsed ? "Expand ribbon" : "Collapse ribbon"} onClick={() => setState((s) => ({ ...s, collapsed: !s.collapsed }))}>
          {state.collapsed ? <ChevronsDown className="h-4 w-4" /> : <ChevronsUp className="h-4 w-4" />}
        </button>
      </div>
      {!state.collapsed ? <RibbonPanel {...props} tab={state.tab} panel={panel} /> : held !== null && <div aria-hidden="true" data-testid="ribbon-held-space" style={{ height: held }} />}
    </div>
  );
}

/** A group's identity for its measured widths: what it shows, so a change of labels or states measures anew. */
const groupKey = (tab: string, g: RibbonGroup) =>
  `${tab}|${g.caption}|${g.items.map((i) => (i.kind === "button" ? `${i.command.id}:${i.label}:${i.emphasised ? 1 : 0}` : i.menu)).join(",")}`;

/** The assumed width of a folded group before one was measured. */
const kCompactGuess = 56;

function ItemLabel({ text }: { text: string }) {
  return (
    <span className="flex flex-col items-center leading-tight">
      {labelLines(text).map((line, i) => (
        // The space between the lines keeps the button's text (and so its name) "New Part", not "NewPart".
        <Fragment key={line}>
          {i > 0 && " "}
          <span className="whitespace-nowrap">{line}</span>
        </Fragment>
      ))}
    </span>
  );
}

/**
 * The panel of the shown tab. Groups that do not fit fold into one drop-down
 * button each (the row is measured before it is painted), so no button is
 * ever out of reach behind a scrollbar.
 */
function RibbonPanel(props: RibbonProps & { tab: RibbonState["tab"]; panel: RefObject<HTMLDivElement | null> }) {
  const groups = ribbonGroups(props.tab, props.commands, { assemblies: props.conditions.assemblies });
  const keys = groups.map((g) => groupKey(props.tab, g));
  const widths = useRef(new Map<string, Partial<GroupWidth>>());
  const boxes = useRef<Array<HTMLDivElement | null>>([]);
  const [folded, setFolded] = useState<Record<string, boolean>>({});
  const [available, setAvailable] = useState(0);
  useLayoutEffect(() => {
    const el = props.panel.current;
    if (!el) return;
    // The padding, and a pixel for widths that round up when laid out.
    const read = () => setAvailable(el.clientWidth - 17);
    read();
    const RO = (globalThis as { ResizeObserver?: typeof ResizeObserver }).ResizeObserver;
    if (!RO) return;
    const ro = new RO(read);
    ro.observe(el);
    return () => ro.disconnect();
  }, [props.panel]);
  useLayoutEffect(() => {
    keys.forEach((key, i) => {
      const box = boxes.current[i];
      if (!box) return;
      const w = widths.current.get(key) ?? {};
      const width = box.getBoundingClientRect().width;
      if (folded[key]) w.compact = width;
      else w.full = width;
      widths.current.set(key, w);
    });
    if (!(available > 0)) return;
    // A group never measured whole is shown whole once, so that it is measured.
    const known = keys.map((k) => widths.current.get(k)?.full);
    const plan = foldedGroups(
      keys.map((k, i) => ({ full: known[i] ?? 0, compact: widths.current.get(k)?.compact ?? kCompactGuess })),
      available,
      foldOrder(groups.map((g) => g.caption)),
    );
    const next: Record<string, boolean> = {};
    keys.forEach((k, i) => (next[k] = known[i] !== undefined && plan[i]!));
    if (keys.some((k) => !!folded[k] !== next[k]) || Object.keys(folded).length !== keys.length) setFolded(next);
  });
  return (
    <div ref={props.panel} role="tabpanel" className="flex overflow-hidden px-2 py-1">
      {groups.map((group, gi) => {
        const key = keys[gi]!;
        return (
          <div key={group.caption} ref={(e) => void (boxes.current[gi] = e)} role="group" aria-label={group.caption} data-folded={folded[key] ? "true" : undefined} className="flex shrink-0 flex-col border-r border-slate-200 px-2">
            <div className="flex flex-1 gap-1">
              {folded[key] ? (
                <FoldedGroup group={group} {...props} />
              ) : (
                group.items.map((item, i) =>
                  item.kind === "button" ? (
                    <button
                      key={`${item.command.id}${i}`}
                      disabled={item.command.disabled}
                      aria-pressed={item.command.checked}
                      data-tip={item.command.hint ?? item.command.title}
                      data-tip-key={props.shortcutOf(item.command.id) ?? undefined}
                      data-tip-note={item.command.disabled ? item.command.disabledReason : undefined}
                      className={`flex flex-col items-center rounded px-1 py-0.5 disabled:opacity-40 ${item.emphasised ? "bg-blue-600 text-white" : item.command.checked ? "bg-blue-100" : ""}`}
                      onClick={() => item.command.run()}
                    >
                      <CommandIcon command={item.command} />
                      <ItemLabel text={item.label} />
                    </button>
                  ) : (
                    <RibbonMenu key={`${item.menu}${i}`} menu={item.menu} {...props} />
                  ),
                )
              )}
            </div>
            <div className="whitespace-nowrap text-center text-slate-500">{group.caption}</div>
          </div>
        );
      })}
    </div>
  );
}

/** A group folded into one button, under its caption, whose drop-down holds every button and menu entry of the group. */
function FoldedGroup(props: RibbonProps & { group: RibbonGroup }) {
  const [at, setAt] = useState<{ x: number; y: number } | null>(null);
  const opener = useRef<HTMLButtonElement>(null);
  const items = foldedGroupMenu(props.group, props.commands, props.displayLabel, props.navPreset);
  const first = props.group.items.find((i) => i.kind === "button");
  return (
    <div className="relative">
      <button
        ref={opener}
        aria-haspopup="menu"
        aria-expanded={at !== null}
        aria-label={props.group.caption}
        data-tip={`${props.group.caption}: ${props.group.items.length} commands`}
        className="mx-auto flex flex-col items-center rounded px-2 py-0.5 hover:bg-slate-100"
        onClick={(e) => {
          const r = e.currentTarget.getBoundingClientRect();
          setAt(at ? null : { x: r.left, y: r.bottom + 2 });
        }}
      >
        {first?.kind === "button" ? <CommandIcon command={first.command} /> : <ChevronDown className="h-4 w-4" />}
        <ChevronDown className="h-3 w-3" aria-hidden="true" />
      </button>
      {at && <PointerMenu items={items} at={at} minWidth={200} shortcutOf={(id) => props.shortcutOf(id) ?? ""} onClose={() => setAt(null)} opener={opener.current} />}
    </div>
  );
}

function RibbonMenu(props: RibbonProps & { menu: RibbonMenuKind }) {
  const [at, setAt] = useState<{ x: number; y: number } | null>(null);
  const opener = useRef<HTMLButtonElement>(null);
  const button = menuButton(props.menu, props.commands, props.displayLabel, props.navPreset);
  const items: PointerMenuItem[] = [
    ...("heading" in button && button.heading ? [{ kind: "label" as const, text: button.heading }] : []),
    ...menuEntries(props.menu, props.commands).map((e): PointerMenuItem => ({ kind: "entry", command: e.command, label: `${e.command.checked ? "✓ " : ""}${e.label}`, detail: e.command.hint })),
  ];
  return (
    <div className="relative">
      <button
        ref={opener}
        disabled={button.disabled}
        aria-haspopup="menu"
        aria-expanded={at !== null}
        data-tip={button.tip}
        data-tip-key={"shortcut" in button ? (props.shortcutOf("part.export") ?? undefined) : undefined}
        data-tip-note={button.note}
        className="flex flex-col items-center rounded px-1 py-0.5 disabled:opacity-40"
        onClick={(e) => {
          const r = e.currentTarget.getBoundingClientRect();
          setAt(at ? null : { x: r.left, y: r.bottom + 2 });
        }}
      >
        <ChevronDown className="h-4 w-4" />
        <ItemLabel text={button.label} />
      </button>
      {at && <PointerMenu items={items} at={at} minWidth={props.menu === "display" ? 210 : 180} shortcutOf={(id) => props.shortcutOf(id) ?? ""} onClose={() => setAt(null)} opener={opener.current} />}
    </div>
  );
}
