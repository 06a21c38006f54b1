// Scanner, recursive-descent parser and evaluator of expression texts.
//
// Grammar, lowest precedence first (every chain groups to the left except
// "^", which groups to the right and binds tighter than a leading sign):
//   sum     = product { ("+" | "-") product }
//   product = unary { ("*" | "/") unary }
//   unary   = { "+" } ( "-" unary | power )
//   power   = primary [ "^" unary ]
//   primary = number | name | name "(" sum { "," sum } ")" | "(" sum ")"
//
// Two measures bound the recursion: `nesting_` counts the constructs the
// parser is inside of (parentheses, call arguments, signs, powers), and a
// node's height counts the operators below it (a left chain of 2000 terms is
// 1999 high although it parses without recursion). Both stay at or below
// kMaxExpressionDepth, so evaluation, name collection and destruction, which
// recurse over the tree, are bounded too.
#include "core/part/expr/expression.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "base/number_text.hpp"
#include "base/utf8.hpp"

namespace vantorel::core::part {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegreesToRadians = 0.017453292519943295;  // pi / 180
constexpr double kRadiansToDegrees = 57.29577951308232;     // 180 / pi

std::string too_deep_message() {
  return "expression is nested too deeply (more than " + std::to_string(kMaxExpressionDepth) +
         " levels)";
}

// ---- functions ------------------------------------------------------------

enum class Function { kSqrt, kAbs, kMin, kMax, kSin, kCos, kTan, kAsin, kAcos, kAtan, kAtan2,
                      kRound, kFloor, kCeil };

struct FunctionRow {
  std::string_view name;
  int arity;  // 0: one or more arguments
  Function function;
};

constexpr FunctionRow kFunctions[] = {
    {"sqrt", 1, Function::kSqrt},   {"abs", 1, Function::kAbs},     {"min", 0, Function::kMin},
    {"max", 0, Function::kMax},     {"sin", 1, Function::kSin},     {"cos", 1, Function::kCos},
    {"tan", 1, Function::kTan},     {"asin", 1, Function::kAsin},   {"acos", 1, Function::kAcos},
    {"atan", 1, Function::kAtan},   {"atan2", 2, Function::kAtan2}, {"round", 1, Function::kRound},
    {"floor", 1, Function::kFloor}, {"ceil", 1, Function::kCeil},
};

const FunctionRow* find_function(std::string_view name) {
  for (const FunctionRow& row : kFunctions) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

std::string arity_message(const FunctionRow& row, std::size_t count) {
  return std::string(row.name) + "() takes " + std::to_string(row.arity) + " argument(s), got " +
         std::to_string(count);
}

// ---- scanning -------------------------------------------------------------

struct Token {
  enum class Kind { kNumber, kName, kSymbol };
  Kind kind;
  double number = 0.0;
  std::string_view text;  // the name, or the one-character symbol
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_symbol(char c) {
  return c == '+' || c == '-' || c == '*' || c == '/' || c == '^' || c == '(' || c == ')' ||
         c == ',';
}

// A run that the conversion took whole but whose value lies beyond a
// double: the decimal exponent of its first non-zero digit says which way.
// Exponent digits saturate, far past the range that matters.
bool run_overflows(std::string_view run) {
  long long magnitude = 0;  // decimal exponent of the first non-zero digit
  bool found = false;
  std::size_t i = 0;
  std::size_t integral_digits = 0;
  while (i < run.size() && is_digit(run[i])) ++integral_digits, ++i;
  for (std::size_t k = 0; k < integral_digits && !found; ++k) {
    if (run[k] != '0') {
      magnitude = static_cast<long long>(integral_digits - 1 - k);
      found = true;
    }
  }
  if (i < run.size() && run[i] == '.') ++i;
  for (long long q = 1; i < run.size() && is_digit(run[i]); ++i, ++q) {
    if (!found && run[i] != '0') {
      magnitude = -q;
      found = true;
    }
  }
  if (!found) return false;
  long long exponent = 0;
  bool negative = false;
  if (i < run.size() && (run[i] == 'e' || run[i] == 'E')) {
    ++i;
    if (i < run.size() && (run[i] == '+' || run[i] == '-')) negative = run[i++] == '-';
    for (; i < run.size(); ++i) exponent = std::min(exponent * 10 + (run[i] - '0'), 1000000000LL);
  }
  return magnitude + (negative ? -exponent : exponent) > 0;
}

// The character at `at` as it stands in the text: a whole UTF-8 sequence
// outside ASCII (a text that is not UTF-8 there shows the replacement
// character, so that the message stays valid text).
std::string character_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (lead >= 0xF0) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  std::string_view piece = text.substr(at, length);
  if (lead < 0x80 || base::is_valid_utf8(piece)) return std::string(piece);
  return "\xEF\xBF\xBD";
}

bool scan(std::string_view text, std::vector<Token>& tokens, std::string& error) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (is_space(c)) {
      ++i;
    } else if (is_digit(c) || (c == '.' && i + 1 < n && is_digit(text[i + 1]))) {
      std::size_t end = i;
      while (end < n && (is_digit(text[end]) || text[end] == '.')) ++end;
      if (end < n && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t k = end + 1;
        if (k < n && (text[k] == '+' || text[k] == '-')) ++k;
        if (k < n && is_digit(text[k])) {
          end = k;
          while (end < n && is_digit(text[end])) ++end;
        }
      }
      const std::string_view run = text.substr(i, end - i);
      double value = 0.0;
      const auto [ptr, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
      if (ec == std::errc::invalid_argument || ptr != run.data() + run.size()) {
        error = "invalid number '" + base::quoted_head(run) + "'";
        return false;
      }
      if (ec == std::errc::result_out_of_range) {
        value = run_overflows(run) ? std::numeric_limits<double>::infinity() : 0.0;
      }
      tokens.push_back({Token::Kind::kNumber, value, run});
      i = end;
    } else if (is_letter(c) || c == '_') {
      std::size_t end = i;
      while (end < n && (is_letter(text[end]) || is_digit(text[end]) || text[end] == '_')) ++end;
      tokens.push_back({Token::Kind::kName, 0.0, text.substr(i, end - i)});
      i = end;
    } else if (is_symbol(c)) {
      tokens.push_back({Token::Kind::kSymbol, 0.0, text.substr(i, 1)});
      ++i;
    } else {
      error = "unexpected character '" + character_at(text, i) + "'";
      return false;
    }
  }
  if (tokens.empty()) {
    error = "empty expression";
    return false;
  }
  return true;
}

// ---- parsing --------------------------------------------------------------

// The recursive steps keep no tree nodes and build no message texts in
// their own frames: each parses straight into the node's slot that the
// helpers below prepare, and messages are assembled out of line, so that
// a thousand levels stay well inside a worker thread's stack.
class Parser {
 public:
  explicit Parser(const std::vector<Token>& tokens) : tokens_(tokens) {}

  bool whole(ExprNode& out) {
    int height = 0;
    if (!sum(out, height)) return false;
    if (pos_ < tokens_.size()) return fail_trailing(tokens_[pos_]);
    return true;
  }

  std::string& error() { return error_; }

 private:
  [[gnu::noinline]] bool fail(std::string_view a, std::string_view b = {},
                              std::string_view c = {}) {
    // The pieces quote the input (a name, a token): a head of it at most.
    error_.assign(base::quoted_head(a));
    error_.append(base::quoted_head(b));
    error_.append(c);
    return false;
  }

  [[gnu::noinline]] bool fail_trailing(const Token& t) {
    switch (t.kind) {
      case Token::Kind::kNumber:
        return fail("unexpected number ", base::plain_number(t.number));
      case Token::Kind::kName:
        return fail("unexpected name '", t.text, "'");
      case Token::Kind::kSymbol:
        break;
    }
    return fail("unexpected '", t.text, "'");
  }

  [[gnu::noinline]] bool fail_too_deep() { return fail(too_deep_message()); }

  // `tree` becomes Binary(op, tree, empty); the empty right side is returned.
  [[gnu::noinline]] static ExprNode& wrap_binary(ExprNode& tree, char op) {
    ExprNode left = std::move(tree);
    tree = ExprNode{};
    tree.kind = ExprNode::Kind::kBinary;
    tree.op = op;
    tree.operands.resize(2);
    tree.operands[0] = std::move(left);
    return tree.operands[1];
  }

  // `tree` (empty) becomes Negate(empty); the empty operand is returned.
  [[gnu::noinline]] static ExprNode& make_negate(ExprNode& tree) {
    tree.kind = ExprNode::Kind::kNegate;
    tree.operands.resize(1);
    return tree.operands[0];
  }

  bool at_symbol(char c) const {
    return pos_ < tokens_.size() && tokens_[pos_].kind == Token::Kind::kSymbol &&
           tokens_[pos_].text[0] == c;
  }

  // One construct deeper; the caller leaves with `--nesting_` on success
  // (a failure ends the parse, so the count no longer matters).
  bool enter() {
    if (++nesting_ > kMaxExpressionDepth) return fail_too_deep();
    return true;
  }

  // A node over children as high as `height` and `child`.
  bool grow(int& height, int child) {
    height = std::max(height, child) + 1;
    if (height > kMaxExpressionDepth) return fail_too_deep();
    return true;
  }

  bool sum(ExprNode& out, int& height) {
    if (!product(out, height)) return false;
    while (at_symbol('+') || at_symbol('-')) {
      ExprNode& right = wrap_binary(out, tokens_[pos_++].text[0]);
      int right_height = 0;
      if (!product(right, right_height) || !grow(height, right_height)) return false;
    }
    return true;
  }

  bool product(ExprNode& out, int& height) {
    if (!unary(out, height)) return false;
    while (at_symbol('*') || at_symbol('/')) {
      ExprNode& right = wrap_binary(out, tokens_[pos_++].text[0]);
      int right_height = 0;
      if (!unary(right, right_height) || !grow(height, right_height)) return false;
    }
    return true;
  }

  bool unary(ExprNode& out, int& height) {
    while (at_symbol('+')) ++pos_;
    if (!at_symbol('-')) return power(out, height);
    ++pos_;
    if (!enter()) return false;
    int operand_height = 0;
    if (!unary(make_negate(out), operand_height)) return false;
    --nesting_;
    height = 0;
    return grow(height, operand_height);
  }

  bool power(ExprNode& out, int& height) {
    if (!primary(out, height)) return false;
    if (!at_symbol('^')) return true;
    ++pos_;
    if (!enter()) return false;
    int exponent_height = 0;
    if (!unary(wrap_binary(out, '^'), exponent_height)) return false;
    --nesting_;
    return grow(height, exponent_height);
  }

  // `out` is empty on entry.
  bool primary(ExprNode& out, int& height) {
    if (pos_ >= tokens_.size()) return fail("unexpected end of expression");
    const Token& t = tokens_[pos_];
    height = 0;
    switch (t.kind) {
      case Token::Kind::kNumber:
        ++pos_;
        out.number = t.number;
        return true;
      case Token::Kind::kName:
        ++pos_;
        if (at_symbol('(')) return call(t.text, out, height);
        out.kind = ExprNode::Kind::kName;
        out.text.assign(t.text);
        return true;
      case Token::Kind::kSymbol:
        break;
    }
    if (t.text[0] != '(') return fail("unexpected '", t.text, "'");
    ++pos_;
    if (!enter() || !sum(out, height)) return false;
    --nesting_;
    if (!at_symbol(')')) return fail("missing ')'");
    ++pos_;
    return true;
  }

  // At the "(" after a function's name; `out` is empty.
  bool call(std::string_view name, ExprNode& out, int& height) {
    ++pos_;
    const FunctionRow* row = find_function(name);
    if (row == nullptr) return fail("unknown function '", name, "'");
    if (at_symbol(')')) {
      ++pos_;
      if (row->arity == 0) return fail(name, "() needs at least one argument");
      return fail(arity_message(*row, 0));
    }
    if (!enter()) return false;
    out.kind = ExprNode::Kind::kCall;
    out.text.assign(name);
    int arguments_height = 0;  // the highest argument
    for (;;) {
      int argument_height = 0;
      if (!sum(out.operands.emplace_back(), argument_height)) return false;
      arguments_height = std::max(arguments_height, argument_height);
      if (at_symbol(',')) {
        ++pos_;
      } else if (at_symbol(')')) {
        ++pos_;
        break;
      } else {
        return fail("expected ',' or ')' in call to ", name);
      }
    }
    --nesting_;
    if (row->arity != 0 && out.operands.size() != static_cast<std::size_t>(row->arity)) {
      return fail(arity_message(*row, out.operands.size()));
    }
    height = 0;
    return grow(height, arguments_height);
  }

  const std::vector<Token>& tokens_;
  std::size_t pos_ = 0;
  int nesting_ = 0;
  std::string error_;
};

// ---- evaluation -----------------------------------------------------------

class Evaluator {
 public:
  explicit Evaluator(const NameLookup& lookup) : lookup_(lookup) {}

  bool value(const ExprNode& node, double& out, int depth = 0) {
    // Trees from the parser are at most kMaxExpressionDepth high; one built
    // by hand is held to the same bound.
    if (depth > kMaxExpressionDepth) return fail_too_deep();
    if (!compute(node, out, depth)) return false;
    if (!std::isfinite(out)) return fail("result is not a finite number");
    return true;
  }

  std::string& error() { return error_; }

 private:
  // Messages are assembled out of line, keeping the recursive frames small.
  [[gnu::noinline]] bool fail(std::string_view a, std::string_view b = {},
                              std::string_view c = {}) {
    // The pieces quote the input (a name, a token): a head of it at most.
    error_.assign(base::quoted_head(a));
    error_.append(base::quoted_head(b));
    error_.append(c);
    return false;
  }
  [[gnu::noinline]] bool fail_too_deep() { return fail(too_deep_message()); }
  [[gnu::noinline]] bool fail_arity(const FunctionRow& row, std::size_t count) {
    return fail(arity_message(row, count));
  }

  [[gnu::noinline]] bool name_value(const ExprNode& node, double& out) {
    if (node.text == "pi") {
      out = kPi;
      return true;
    }
    const std::optional<double> found = lookup_ ? lookup_(node.text) : std::nullopt;
    if (!found) return fail("unknown name '", node.text, "'");
    out = *found;
    return true;
  }

  bool compute(const ExprNode& node, double& out, int depth) {
    switch (node.kind) {
      case ExprNode::Kind::kNumber:
        out = node.number;
        return true;
      case ExprNode::Kind::kName:
        return name_value(node, out);
      case ExprNode::Kind::kNegate:
        if (node.operands.size() != 1) return fail("a sign needs one operand");
        if (!value(node.operands[0], out, depth + 1)) return false;
        out = -out;
        return true;
      case ExprNode::Kind::kBinary:
        return binary(node, out, depth);
      case ExprNode::Kind::kCall:
        return call(node, out, depth);
    }
    return fail("unknown expression node");
  }

  bool binary(const ExprNode& node, double& out, int depth) {
    if (node.operands.size() != 2) return fail("an operator needs two operands");
    double left = 0.0;
    double right = 0.0;
    if (!value(node.operands[0], left, depth + 1) || !value(node.operands[1], right, depth + 1)) {
      return false;
    }
    switch (node.op) {
      case '+':
        out = left + right;
        return true;
      case '-':
        out = left - right;
        return true;
      case '*':
        out = left * right;
        return true;
      case '/':
        if (right == 0.0) return fail("division by zero");
        out = left / right;
        return true;
      case '^':
        out = std::pow(left, right);
        return true;
      default:
        return fail("unknown operator '", std::string_view(&node.op, 1), "'");
    }
  }

  bool call(const ExprNode& node, double& out, int depth) {
    const FunctionRow* row = find_function(node.text);
    if (row == nullptr) return fail("unknown function '", node.text, "'");
    const std::size_t count = node.operands.size();
    if (row->arity == 0 && count == 0) return fail(node.text, "() needs at least one argument");
    if (row->arity != 0 && count != static_cast<std::size_t>(row->arity)) {
      return fail_arity(*row, count);
    }
    // Fixed-arity functions take at most two arguments; min and max fold
    // as they go, so no call needs a list of its values.
    double a = 0.0;
    double b = 0.0;
    double folded = row->function == Function::kMin ? std::numeric_limits<double>::infinity()
                                                    : -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < count; ++i) {
      double v = 0.0;
      if (!value(node.operands[i], v, depth + 1)) return false;
      if (i == 0) a = v;
      if (i == 1) b = v;
      folded = row->function == Function::kMin ? std::min(folded, v) : std::max(folded, v);
    }
    switch (row->function) {
      case Function::kSqrt:
        if (a < 0.0) return fail("sqrt() argument out of range");
        out = std::sqrt(a);
        return true;
      case Function::kAbs:
        out = std::fabs(a);
        return true;
      case Function::kMin:
      case Function::kMax:
        out = folded;
        return true;
      case Function::kSin:
        out = std::sin(a * kDegreesToRadians);
        return true;
      case Function::kCos:
        out = std::cos(a * kDegreesToRadians);
        return true;
      case Function::kTan:
        out = std::tan(a * kDegreesToRadians);
        return true;
      case Function::kAsin:
        if (std::fabs(a) > 1.0) return fail("asin() argument out of range");
        out = std::asin(a) * kRadiansToDegrees;
        return true;
      case Function::kAcos:
        if (std::fabs(a) > 1.0) return fail("acos() argument out of range");
        out = std::acos(a) * kRadiansToDegrees;
        return true;
      case Function::kAtan:
        out = std::atan(a) * kRadiansToDegrees;
        return true;
      case Function::kAtan2:
        out = std::atan2(a, b) * kRadiansToDegrees;
        return true;
      case Function::kRound:
        out = std::round(a);
        return true;
      case Function::kFloor:
        out = std::floor(a);
        return true;
      case Function::kCeil:
        out = std::ceil(a);
        return true;
    }
    return fail("unknown function '", node.text, "'");
  }

  const NameLookup& lookup_;
  std::string error_;
};

void collect_names(const ExprNode& node, std::vector<std::string>& names,
                   std::unordered_set<std::string_view>& seen, int depth) {
  if (depth > kMaxExpressionDepth) return;
  if (node.kind == ExprNode::Kind::kName) {
    if (node.text != "pi" && seen.insert(node.text).second) names.push_back(node.text);
    return;
  }
  for (const ExprNode& operand : node.operands) collect_names(operand, names, seen, depth + 1);
}

}  // namespace

base::Result<ExprNode, std::string> parse_expression(std::string_view text) {
  std::vector<Token> tokens;
  std::string error;
  if (!scan(text, tokens, error)) return base::Err(std::move(error));
  Parser parser(tokens);
  ExprNode tree;
  if (!parser.whole(tree)) return base::Err(std::move(parser.error()));
  return tree;
}

void collect_expression_names(const ExprNode& tree, std::vector<std::string>& names) {
  // The set views the names of the tree (and those given), which outlive it;
  // a call with thousands of arguments stays linear.
  std::unordered_set<std::string_view> seen(names.begin(), names.end());
  const std::size_t given = names.size();
  std::vector<std::string> found;
  collect_names(tree, found, seen, 0);
  names.reserve(given + found.size());
  for (std::string& name : found) names.push_back(std::move(name));
}

base::Result<double, std::string> call_expression_function(const ExprNode& tree,
                                                           const NameLookup& lookup) {
  Evaluator evaluator(lookup);
  double out = 0.0;
  if (!evaluator.value(tree, out)) return base::Err(std::move(evaluator.error()));
  return out;
}

}  // namespace vantorel::core::part
