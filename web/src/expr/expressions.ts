// The expression language of numeric fields, evaluated in the page so that
// forms, sketches and the page's solver need no round trip.
//
// Grammar (recursive descent, binary levels left-associative but power):
//   expression = term { ("+" | "-") term }
//   term       = unary { ("*" | "/") unary }
//   unary      = "-" unary | power
//   power      = primary [ "^" unary ]        (so 2^3^2 = 512, -2^2 = -4)
//   primary    = number | name "(" [expression { "," expression }] ")" | name | "(" expression ")"
// Angles are degrees. Positions are 0-based indices into the text; messages
// show them 1-based.

export class ExprError extends Error {
  readonly position: number;
  constructor(message: string, position = -1) {
    super(message);
    this.name = "ExprError";
    this.position = position;
  }
}

export type ExprNode =
  | { kind: "number"; value: number }
  | { kind: "name"; name: string; position: number }
  | { kind: "negate"; operand: ExprNode }
  | { kind: "binary"; operator: "+" | "-" | "*" | "/" | "^"; left: ExprNode; right: ExprNode }
  | { kind: "call"; name: string; args: ExprNode[]; position: number };

export type Resolver = (name: string) => number | undefined;

/** Deeper than any expression a person writes, shallow enough for the page's stack. */
export const kMaxExpressionDepth = 500;

export const kReservedNames = ["pi", "sqrt", "abs", "min", "max", "sin", "cos", "tan", "asin", "acos", "atan", "atan2", "round", "floor", "ceil"] as const;

const deg = Math.PI / 180;
const kFunctions: Record<string, { arity: number | "1+"; fn: (...a: number[]) => number }> = {
  sqrt: { arity: 1, fn: Math.sqrt },
  abs: { arity: 1, fn: Math.abs },
  min: { arity: "1+", fn: Math.min },
  max: { arity: "1+", fn: Math.max },
  sin: { arity: 1, fn: (x) => Math.sin(x * deg) },
  cos: { arity: 1, fn: (x) => Math.cos(x * deg) },
  tan: { arity: 1, fn: (x) => Math.tan(x * deg) },
  asin: { arity: 1, fn: (x) => Math.asin(x) / deg },
  acos: { arity: 1, fn: (x) => Math.acos(x) / deg },
  atan: { arity: 1, fn: (x) => Math.atan(x) / deg },
  atan2: { arity: 2, fn: (y, x) => Math.atan2(y, x) / deg },
  // Halves away from zero, as the core evaluates the stored expression, so a
  // preview never shows another value than the regenerated part.
  round: { arity: 1, fn: (x: number) => Math.sign(x) * Math.round(Math.abs(x)) },
  floor: { arity: 1, fn: Math.floor },
  ceil: { arity: 1, fn: Math.ceil },
};
const kConstants: Record<string, number> = { pi: Math.PI };

interface Token {
  kind: "number" | "ident" | "op" | "end";
  text: string;
  value: number;
  position: number;
}

const numberPattern = /(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?/y;
const identPattern = /[A-Za-z_][A-Za-z0-9_]*/y;

function tokenize(text: string): Token[] {
  const tokens: Token[] = [];
  let i = 0;
  while (i < text.length) {
    const c = text[i]!;
    if (c === " " || c === "\t" || c === "\n" || c === "\r") {
      i++;
      continue;
    }
    if ((c >= "0" && c <= "9") || c === ".") {
      numberPattern.lastIndex = i;
      const m = numberPattern.exec(text);
      if (!m) throw new ExprError(`Unexpected "${c}"`, i);
      tokens.push({ kind: "number", text: m[0], value: Number(m[0]), position: i });
      i += m[0].length;
      continue;
    }
    if ((c >= "A" && c <= "Z") || (c >= "a" && c <= "z") || c === "_") {
      identPattern.lastIndex = i;
      const m = identPattern.exec(text)!;
      tokens.push({ kind: "ident", text: m[0], value: 0, position: i });
      i += m[0].length;
      continue;
    }
    if ("+-*/^(),".includes(c)) {
      tokens.push({ kind: "op", text: c, value: 0, position: i });
      i++;
      continue;
    }
    // A character beyond the basic plane is one character to the reader.
    const cp = text.codePointAt(i)!;
    throw new ExprError(`Unexpected "${String.fromCodePoint(cp)}"`, i);
  }
  tokens.push({ kind: "end", text: "", value: 0, position: text.length });
  return tokens;
}

const shown = (t: Token) => (t.kind === "number" ? String(t.value) : t.text);

export function parseExpression(text: string): ExprNode {
  const tokens = tokenize(text);
  if (tokens.length === 1) throw new ExprError("Empty expression", 0);
  let at = 0;
  let depth = 0;
  const peek = () => tokens[at]!;
  const isOp = (s: string) => peek().kind === "op" && peek().text === s;
  const unexpected = (t: Token): never => {
    if (t.kind === "end") throw new ExprError("Unexpected end of expression", t.position);
    throw new ExprError(`Unexpected "${shown(t)}" at ${t.position + 1}`, t.position);
  };
  const expect = (s: string) => {
    const t = peek();
    if (t.kind === "op" && t.text === s) {
      at++;
      return;
    }
    throw new ExprError(t.kind === "end" ? `Expected "${s}"` : `Expected "${s}" at ${t.position + 1}`, t.position);
  };
  const nested = <T>(position: number, f: () => T): T => {
    if (++depth > kMaxExpressionDepth) throw new ExprError("Expression is nested too deeply", position);
    try {
      return f();
    } finally {
      depth--;
    }
  };

  const expression = (): ExprNode =>
    nested(peek().position, () => {
      let left = term();
      while (isOp("+") || isOp("-")) {
        const operator = peek().text as "+" | "-";
        at++;
        left = { kind: "binary", operator, left, right: term() };
      }
      return left;
    });
  const term = (): ExprNode => {
    let left = unary();
    while (isOp("*") || isOp("/")) {
      const operator = peek().text as "*" | "/";
      at++;
      left = { kind: "binary", operator, left, right: unary() };
    }
    return left;
  };
  const unary = (): ExprNode =>
    nested(peek().position, () => {
      if (isOp("-")) {
        at++;
        return { kind: "negate", operand: unary() };
      }
      const base = primary();
      if (isOp("^")) {
        at++;
        return { kind: "binary", operator: "^", left: base, right: unary() };
      }
      return base;
    });
  const primary = (): ExprNode => {
    const t = peek();
    if (t.kind === "number") {
      at++;
      return { kind: "number", value: t.value };
    }
    if (t.kind === "ident") {
      at++;
      if (!isOp("(")) return { kind: "name", name: t.text, position: t.position };
      at++;
      const args: ExprNode[] = [];
      if (!isOp(")")) {
        args.push(expression());
        while (isOp(",")) {
          at++;
          args.push(expression());
        }
      }
      expect(")");
      const f = kFunctions[t.text];
      if (!f || !Object.hasOwn(kFunctions, t.text)) throw new ExprError(`Unknown function "${t.text}"`, t.position);
      if (f.arity === "1+" ? args.length < 1 : args.length !== f.arity) {
        const wording = f.arity === "1+" ? "at least 1 argument" : f.arity === 1 ? "1 argument" : `${f.arity} arguments`;
        throw new ExprError(`${t.text}() takes ${wording}`, t.position);
      }
      return { kind: "call", name: t.text, args, position: t.position };
    }
    if (t.kind === "op" && t.text === "(") {
      at++;
      const inner = expression();
      expect(")");
      return inner;
    }
    return unexpected(t);
  };

  const tree = expression();
  if (peek().kind !== "end") unexpected(peek());
  return tree;
}

export function evaluateTree(tree: ExprNode, resolver?: Resolver): number {
  switch (tree.kind) {
    case "number":
      return tree.value;
    case "name": {
      if (Object.hasOwn(kConstants, tree.name)) return kConstants[tree.name]!;
      const v = resolver?.(tree.name);
      if (v === undefined) throw new ExprError(`Unknown parameter "${tree.name}"`, tree.position);
      return v;
    }
    case "negate":
      return -evaluateTree(tree.operand, resolver);
    case "binary": {
      const l = evaluateTree(tree.left, resolver);
      const r = evaluateTree(tree.right, resolver);
      switch (tree.operator) {
        case "+":
          return l + r;
        case "-":
          return l - r;
        case "*":
          return l * r;
        case "/":
          if (r === 0) throw new ExprError("Division by zero");
          return l / r;
        case "^":
          return Math.pow(l, r);
      }
      break;
    }
    case "call":
      return kFunctions[tree.name]!.fn(...tree.args.map((a) => evaluateTree(a, resolver)));
  }
  throw new ExprError("Unexpected end of expression");
}

export type StoredValue = number | string;

export function evaluateValue(value: StoredValue, resolver?: Resolver): number {
  if (typeof value === "number") {
    if (!Number.isFinite(value)) throw new ExprError("Not a finite number");
    return value;
  }
  const result = evaluateTree(parseExpression(value), resolver);
  if (!Number.isFinite(result)) throw new ExprError("Result is not a finite number");
  return result;
}

export function checkValue(value: StoredValue | null | undefined, resolver?: Resolver): { ok: true; value: number } | { ok: false; error: string } {
  if (value === null || value === undefined || value === "") return { ok: false, error: "Value required" };
  try {
    return { ok: true, value: evaluateValue(value, resolver) };
  } catch (error) {
    return { ok: false, error: error instanceof ExprError ? error.message : String(error) };
  }
}

const plainNumber = /^\s*-?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?\s*$/;

export function isPlainNumber(value: unknown): boolean {
  return typeof value === "number" || (typeof value === "string" && plainNumber.test(value));
}

export function parseValueText(text: string): StoredValue {
  const trimmed = text.trim();
  return trimmed !== "" && isPlainNumber(trimmed) ? Number(trimmed) : trimmed;
}

export function formatValue(value: StoredValue | null | undefined): string {
  if (value === null || value === undefined) return "";
  if (typeof value === "string") return value;
  const rounded = Math.round(value * 1e9) / 1e9;
  const x = Object.is(rounded, -0) ? 0 : rounded;
  // JavaScript's shortest round-trip text uses exponents below 1e-6 and from 1e21, as wanted.
  return String(x);
}

/** Replaces whole identifiers, never the tail of a number such as the exponent of 2e3. */
export function renameInExpression(value: StoredValue, oldName: string, newName: string): StoredValue {
  if (typeof value !== "string") return value;
  return value.replace(/[A-Za-z_][A-Za-z0-9_]*/g, (id, offset: number) => {
    const before = offset > 0 ? value[offset - 1]! : "";
    if (/[0-9.]/.test(before)) return id;
    return id === oldName ? newName : id;
  });
}
