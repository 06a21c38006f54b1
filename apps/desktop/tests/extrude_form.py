"""The ribbon's Extrude and its New Extrude form, as the window scenarios drive them through the page.

Each helper waits, bounded, until what it clicks is there; the readers answer None while the form or the
asked part of it is not shown.
"""
import json

FORM = "document.querySelector('[role=dialog][aria-label=\"New Extrude\"]')"


def radio_in_form(group, label):
    return (f"(() => {{ const f = {FORM}; const g = f && f.querySelector('[role=radiogroup][aria-label={json.dumps(group)}]');"
            f" return g ? [...g.querySelectorAll('[role=radio]')].find((b) => b.textContent.trim() === {json.dumps(label)}) : null; }})()")


def click_radio(desktop, group, label):
    desktop.wait_page(f"(() => {{ const b = {radio_in_form(group, label)}; if (!b) return false; b.click(); return true; }})()",
                      30, f"{group} {label} in the Extrude form")


def checked_radio(desktop, group):
    return desktop.evaluate(f"(() => {{ const f = {FORM}; const g = f && f.querySelector('[role=radiogroup][aria-label={json.dumps(group)}]');"
                            " const b = g && g.querySelector('[role=radio][aria-checked=true]'); return b ? b.textContent.trim() : null; })()")


def form_status(desktop):
    return desktop.evaluate(f"(() => {{ const f = {FORM}; const s = f && f.querySelector('[data-testid=feature-status]');"
                            " return s ? s.textContent.trim() : null; })()")


def model_tab(desktop):
    """The ribbon's Model tab, selected."""
    desktop.wait_page("(() => { const t = [...document.querySelectorAll('[role=tab]')].find((e) => e.textContent.trim().startsWith('Model'));"
                      " if (!t) return false; if (t.getAttribute('aria-selected') !== 'true') t.click(); return true; })()",
                      20, "the Model tab")


def click_ribbon_extrude(desktop):
    """A click of the ribbon's Extrude (the ribbon expanded first), once it can be clicked."""
    desktop.wait_page("(() => { const e = document.querySelector('[aria-label=\"Expand ribbon\"]'); if (e) e.click();"
                      " const b = [...document.querySelectorAll('[role=tabpanel] button')].find((e) => e.textContent.trim() === 'Extrude' && !e.disabled);"
                      " if (!b) return false; b.click(); return true; })()", 30, "the ribbon's Extrude")


def open_new_extrude(desktop):
    """The Model tab's Extrude, until the New Extrude form is up."""
    model_tab(desktop)
    click_ribbon_extrude(desktop)
    desktop.wait_page(f"!!{FORM}", 30, "the New Extrude form")


def tick_through_all(desktop):
    desktop.wait_page(f"(() => {{ const f = {FORM}; const c = f && [...f.querySelectorAll('label')].find((l) => l.textContent.trim().startsWith('Through all'));"
                      " const i = c && c.querySelector('input'); if (!i || i.disabled) return false; if (!i.checked) i.click(); return true; })()",
                      30, "Through all in the Extrude form")
