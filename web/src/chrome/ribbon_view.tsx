// The ribbon on screen: a tab strip over one panel of captioned groups. All
// decisions (tabs, groups, labels, states) come from ribbon.ts.
import { useEffect, useRef, useState } from "react";
import { ChevronDown, ChevronsDown, ChevronsUp } from "lucide-react";
import type { CommandMap } from "../commands/catalogue";
import { CommandIcon } from "./command_icon";
import { PointerMenu } from "./pointer_menu";
import type { PointerMenuItem } from "./ribbon";
import { badgeText, clickTab, followTab, initialTab, menuButton, menuEntries, ribbonGroups, visibleTabs, type RibbonMenuKind, type RibbonState, type TabConditions } from "./ribbon";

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
  return (
    <div className="border-b border-slate-300 bg-white text-xs">
      <div role="tablist" aria-label="Ribbon" className="flex items-center gap-1 px-2">
        {visibleTabs(props.conditions).map((tab) => (
          <button
            key={tab}
            role="tab"
            aria-selected={tab === state.tab}
            className={`px-2 py-1 ${tab === state.tab ? "border-b-2 border-blue-600 font-semibold" : ""}`}
            onClick={() => setState((s) => clickTab(s, tab))}
            onDoubleClick={() => setState((s) => ({ ...s, collapsed: !s.collapsed }))}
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
      {!state.collapsed && (
        <div ref={panel} role="tabpanel" className="flex overflow-x-auto px-2 py-1">
          {ribbonGroups(state.tab, props.commands, { assemblies: props.conditions.assemblies }).map((group) => (
            <div key={group.caption} role="group" aria-label={group.caption} className="flex flex-col border-r border-slate-200 px-2">
              <div className="flex gap-1">
                {group.items.map((item, i) =>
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
                      {item.label}
                    </button>
                  ) : (
                    <RibbonMenu key={`${item.menu}${i}`} menu={item.menu} {...props} />
                  ),
                )}
              </div>
              <div className="text-center text-slate-500">{group.caption}</div>
            </div>
          ))}
        </div>
      )}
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
        {button.label}
      </button>
      {at && <PointerMenu items={items} at={at} minWidth={props.menu === "display" ? 210 : 180} shortcutOf={(id) => props.shortcutOf(id) ?? ""} onClose={() => setAt(null)} opener={opener.current} />}
    </div>
  );
}
