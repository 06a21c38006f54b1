// One-pass LL(1) parser of the ISO 10303-21 clear-text encoding.
//
// Grammar (one token of look-ahead decides every branch; white space and
// /* comments */ may stand between any two tokens):
//   exchange_file   := "ISO-10303-21;" header_section data_section*
//                      "END-ISO-10303-21;"
//   header_section  := "HEADER;" (KEYWORD parameter_list ";")* "ENDSEC;"
//   data_section    := "DATA" [parameter_list] ";" entity_instance* "ENDSEC;"
//   entity_instance := "#" digits "=" (simple_record | "(" simple_record+ ")") ";"
//   simple_record   := KEYWORD parameter_list
//   parameter_list  := "(" [parameter ("," parameter)*] ")"
//   parameter       := KEYWORD "(" parameter ")" | integer | real | string
//                    | enumeration | parameter_list | reference | "$" | "*"
//
// Element arrays are gathered on one scratch stack (a nested list is
// finished before its parent takes its next element) and copied into the
// arena when their list closes. The stack is kept in blocks, and a block is
// given back as soon as its elements are copied, so that a long list is held
// about once (not in the stack and the arena both) at its close. A list of
// numbers of one kind alone (or of entity references by number alone, or of
// $ and * alone) is gathered as bare values on a stack of its own and stored
// packed. `depth_` counts open parentheses.
#include "kernel/io/load/step_parser.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include <sys/mman.h>

#include "base/utf8.hpp"

namespace vantorel::kernel::io::load {

std::string describe_step_parse_error(const StepLoadError& error) {
  using E = StepLoadError;
  if (const auto* p = std::get_if<E::Parser>(&error.detail)) {
    return "STEP parser error: " + p->message;
  }
  if (const auto* s = std::get_if<E::Syntax>(&error.detail)) {
    std::string out = "not a valid STEP file: syntax error";
    if (s->line != 0) {
      out += " at line " + std::to_string(s->line);
      if (s->column != 0) out += ", column " + std::to_string(s->column);
    }
    if (s->context) out += " (in " + *s->context + ")";
    return out;
  }
  if (const auto* n = std::get_if<E::NestingTooDeep>(&error.detail)) {
    return "STEP file nests parameter lists deeper than " + std::to_string(n->limit) +
           " levels (line " + std::to_string(n->line) + "); refusing to parse it";
  }
  if (const auto* c = std::get_if<E::Conversion>(&error.detail)) {
    return "STEP conversion error: " + c->message;
  }
  return "STEP load lost part of the input: " + std::get<E::LostInput>(error.detail).message;
}

std::string decode_step_bytes(std::string_view bytes) {
  if (base::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

base::Result<void, StepLoadError> prescan_step_text(std::string_view text) {
  std::uint64_t line = 1;
  std::uint64_t depth = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
    } else if (c == '\'') {
      ++i;
      for (;; ++i) {
        if (i >= n) return {};
        if (text[i] == '\n') ++line;
        if (text[i] == '\'') {
          if (i + 1 < n && text[i + 1] == '\'') {
            ++i;
            continue;
          }
          break;
        }
      }
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      i += 2;
      for (;; ++i) {
        if (i + 1 >= n) return {};
        if (text[i] == '\n') ++line;
        if (text[i] == '*' && text[i + 1] == '/') {
          ++i;
          break;
        }
      }
    } else if (c == '(') {
      if (++depth > kMaxParameterNesting) {
        return base::Err(StepLoadError{StepLoadError::NestingTooDeep{kMaxParameterNesting, line}});
      }
    } else if (c == ')') {
      if (depth > 0) --depth;
    }
  }
  return {};
}

StepExchange::StepExchange()
    : arena_(std::make_unique<std::pmr::monotonic_buffer_resource>()) {}
StepExchange::StepExchange(StepExchange&&) noexcept = default;
StepExchange& StepExchange::operator=(StepExchange&&) noexcept = default;
StepExchange::~StepExchange() = default;

namespace {

// Thrown inside the parser only; parse_step_exchange turns it into a value.
struct ParseStop {
  StepLoadError error;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_letter(char c) { return is_upper(c) || (c >= 'a' && c <= 'z'); }
bool is_keyword_start(char c) { return is_letter(c) || c == '_' || c == '!'; }
bool is_keyword_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

using base::append_utf8;

// The elements as they are: `move_top` then copies whole blocks.
struct Unchanged {
  template <class T>
  const T& operator()(const T& v) const {
    return v;
  }
};

// A stack of values in fixed blocks (parameters, or the bare numbers of a
// list that holds nothing else). `move_top` copies the elements from `first`
// up into an array and releases every block it has emptied, top first, so
// that the copy and the stack together hold one block more than the
// elements. The blocks are mapped pages of their own: a block given back to
// the heap would stay resident below whatever was allocated after it.
template <class T, std::size_t kBlock>
class BlockStack {
 public:
  BlockStack() = default;
  BlockStack(const BlockStack&) = delete;
  BlockStack& operator=(const BlockStack&) = delete;
  ~BlockStack() {
    for (T* block : blocks_) unmap(block);
  }

  std::size_t size() const { return size_; }
  const T& at(std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
  T& at(std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
  void push_back(const T& p) {
    if (size_ == blocks_.size() * kBlock) [[unlikely]]
      add_block();
    new (blocks_[size_ / kBlock] + size_ % kBlock) T(p);
    ++size_;
  }
  // out[i − first] = convert(element i) for every element from `first` up.
  template <class Out, class Convert>
  void move_top(std::size_t first, Out* out, Convert convert) {
    while (size_ > first) {
      const std::size_t block = (size_ - 1) / kBlock;
      const std::size_t lo = std::max(first, block * kBlock);
      const T* from = blocks_[block] + (lo - block * kBlock);
      if constexpr (std::is_same_v<Out, T> && std::is_trivially_copyable_v<T> &&
                    std::is_same_v<Convert, Unchanged>) {
        std::memcpy(static_cast<void*>(out + (lo - first)), from, (size_ - lo) * sizeof(T));
      } else {
        for (std::size_t k = 0; k < size_ - lo; ++k) new (out + (lo - first) + k) Out(convert(from[k]));
      }
      size_ = lo;
      // The lowest block stays for the next small lists.
      if (lo == block * kBlock && block > 0) {
        unmap(blocks_.back());
        blocks_.pop_back();
      }
    }
  }
  void drop_top(std::size_t first) {
    while (size_ > first) {
      const std::size_t block = (size_ - 1) / kBlock;
      size_ = std::max(first, block * kBlock);
      if (size_ == block * kBlock && block > 0) {
        unmap(blocks_.back());
        blocks_.pop_back();
      }
    }
  }

  // Called before each block is added (the stack grows by a block).
  void on_growth(void (*hook)(void*), void* context) {
    hook_ = hook;
    hook_context_ = context;
  }

 private:
  static constexpr std::size_t kBlockBytes = kBlock * sizeof(T);
  static void unmap(T* block) { ::munmap(block, kBlockBytes); }
  [[gnu::noinline]] void add_block() {
    if (hook_ != nullptr) hook_(hook_context_);
    // Room first, so that a mapped block is never left unrecorded.
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(2 * blocks_.size() + 1);
    void* pages =
        ::mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    blocks_.push_back(static_cast<T*>(pages));
  }

  std::vector<T*> blocks_;
  std::size_t size_ = 0;
  void (*hook_)(void*) = nullptr;
  void* hook_context_ = nullptr;
};

// 384 KiB blocks of parameters, 512 KiB blocks of numbers.
using ParameterStack = BlockStack<StepParameter, 16384>;
using NumberStack = BlockStack<StepParameter::Value, 65536>;

// A batch of data instances handed on while parsing: at most this many
// instances, or the instances that began within this many bytes of text
// (whichever ends first). Its nodes take an arena of about a megabyte.
constexpr std::size_t kBatchInstances = 4096;
constexpr std::size_t kBatchTextBytes = 64 * 1024;
constexpr std::size_t kBatchArenaBytes = 1024 * 1024;

class Parser {
 public:
  Parser(std::string_view text, StepExchange& out, const InstanceBatchSink* sink = nullptr)
      : text_(text), out_(out), arena_(&out.arena()), sink_(sink) {
    // A list that grows the stacks by a block is measured against its text.
    auto check = [](void* parser) { static_cast<Parser*>(parser)->check_instance_size(); };
    scratch_.on_growth(check, this);
    numbers_.on_growth(check, this);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  void exchange_file() {
    Rule rule(*this, "exchange_file");
    skip_space();
    if (text_.substr(pos_, 3) == "\xEF\xBB\xBF") pos_ += 3;
    expect_word("ISO-10303-21");
    expect(';');
    header_section();
    for (;;) {
      skip_space();
      if (at_word("END-ISO-10303-21")) {
        pos_ += 16;
        expect(';');
        return;  // whatever follows the end line is not read
      }
      if (at_word("DATA")) {
        data_section();
        continue;
      }
      fail();
    }
  }

 private:
  struct Rule {
    Rule(Parser& p, const char* name) : p_(p), saved_(p.rule_) { p.rule_ = name; }
    ~Rule() { p_.rule_ = saved_; }
    Parser& p_;
    const char* saved_;
  };

  void header_section() {
    Rule rule(*this, "header_section");
    expect_word("HEADER");
    expect(';');
    for (;;) {
      skip_space();
      if (at_word("ENDSEC")) {
        pos_ += 6;
        expect(';');
        return;
      }
      start_instance();
      const std::string_view keyword = view(read_keyword());
      skip_space();
      const StepParameter* params = parameter_list();
      expect(';');
      out_.header.push_back({keyword, params});
    }
  }

  void data_section() {
    Rule rule(*this, "data_section");
    pos_ += 4;
    skip_space();
    if (peek() == '(') (void)parameter_list();
    expect(';');
    StepExchange::DataSection section;
    if (sink_ != nullptr) start_batches();
    std::size_t batch_start = pos_;
    for (;;) {
      skip_space();
      if (at_word("ENDSEC")) {
        pos_ += 6;
        expect(';');
        if (sink_ != nullptr) hand_on(section);
        out_.data_sections.push_back(std::move(section));
        arena_ = &out_.arena();
        return;
      }
      section.instances.push_back(entity_instance());
      if (sink_ != nullptr &&
          (section.instances.size() >= kBatchInstances || pos_ - batch_start >= kBatchTextBytes)) {
        hand_on(section);
        batch_start = pos_;
      }
    }
  }

  // The instances of a data section then live in an arena of their own,
  // emptied after each batch is handed on, so that the parsed form of only
  // one batch is held at a time, whatever the size of the file.
  void start_batches() {
    if (!batch_arena_) {
      batch_buffer_ = std::make_unique<std::byte[]>(kBatchArenaBytes);
      batch_arena_ = std::make_unique<std::pmr::monotonic_buffer_resource>(batch_buffer_.get(),
                                                                           kBatchArenaBytes);
    }
    arena_ = batch_arena_.get();
  }
  void hand_on(StepExchange::DataSection& section) {
    if (!section.instances.empty()) (*sink_)(section.instances);
    section.instances.clear();
    batch_arena_->release();
  }

  StepInstance entity_instance() {
    Rule rule(*this, "entity_instance");
    start_instance();
    expect('#');
    StepInstance instance;
    instance.id = read_unsigned();
    instance_id_ = instance.id;
    expect('=');
    skip_space();
    const std::size_t first = records_.size();
    if (peek() == '(') {
      open_paren();
      instance.complex = true;
      do {
        records_.push_back(simple_record());
        skip_space();
      } while (peek() != ')');
      close_paren();
    } else {
      records_.push_back(simple_record());
    }
    expect(';');
    const std::size_t n = records_.size() - first;
    auto* stored =
        static_cast<PartialRecord*>(allocate(n * sizeof(PartialRecord), alignof(PartialRecord)));
    for (std::size_t i = 0; i < n; ++i) new (stored + i) PartialRecord(records_[first + i]);
    records_.resize(first);
    instance.records = {stored, n};
    return instance;
  }

  PartialRecord simple_record() {
    Rule rule(*this, "simple_record");
    skip_space();
    PartialRecord record;
    record.keyword = view(read_keyword());
    skip_space();
    record.parameter = parameter_list();
    return record;
  }

  // "(" … ")" as a List node in the arena.
  const StepParameter* parameter_list() {
    StepParameter list = list_body();
    auto* node =
        static_cast<StepParameter*>(allocate(sizeof(StepParameter), alignof(StepParameter)));
    return new (node) StepParameter(list);
  }

  // A list's elements go to the parameter stack, except while every one so
  // far is a number of one kind, an entity reference by number, or an unset
  // value: those stay bare values on the number stack and the list is stored
  // packed (ListPacking), a third of the nodes' size or less; the first
  // element of another sort turns the run into nodes.
  StepParameter list_body() {
    Rule rule(*this, "parameter_list");
    if (peek() != '(') fail();
    open_paren();
    const std::size_t first = scratch_.size();
    const std::size_t first_number = numbers_.size();
    NumberRun run;
    skip_space();
    if (peek() != ')') {
      for (;;) {
        skip_space();
        const char c = peek();
        if (run.open && (c == '+' || c == '-' || is_digit(c))) {
          const StepParameter p = number();
          const RunKind kind = p.kind == ParameterKind::Real ? RunKind::Reals : RunKind::Integers;
          const bool narrow = p.kind != ParameterKind::Integer ||
                              (p.value.integer >= INT32_MIN && p.value.integer <= INT32_MAX);
          if (run.kind == RunKind::None || run.kind == kind) {
            run.kind = kind;
            run.narrow = run.narrow && narrow;
            numbers_.push_back(p.value);
          } else if ((run.kind == RunKind::Reals || run.kind == RunKind::Integers ||
                      run.kind == RunKind::Numbers) &&
                     run.narrow && narrow) {
            if (run.kind != RunKind::Numbers) mix_numbers(run, first_number);
            numbers_.push_back(boxed_number(p));
          } else {
            spill(run, first_number);
            scratch_.push_back(p);
          }
        } else if (run.open && (c == '#' || c == '$' || c == '*')) {
          const StepParameter p = parameter();
          const RunKind kind = run_kind_of(p);
          if (kind != RunKind::None && (run.kind == RunKind::None || run.kind == kind)) {
            run.kind = kind;
            StepParameter::Value v{0};
            if (kind == RunKind::References) v.number = p.value.number;
            if (kind == RunKind::Unset) v.integer = p.kind == ParameterKind::Omitted;
            numbers_.push_back(v);
          } else {
            spill(run, first_number);
            scratch_.push_back(p);
          }
        } else {
          if (run.open) spill(run, first_number);
          scratch_.push_back(parameter());
        }
        skip_space();
        if (peek() == ',') {
          ++pos_;
          continue;
        }
        if (peek() == ')') break;
        fail();
      }
    }
    close_paren();
    StepParameter list;
    list.kind = ParameterKind::List;
    if (run.open && numbers_.size() > first_number) {
      const std::size_t n = numbers_.size() - first_number;
      if (n > UINT32_MAX) fail();
      list.count = static_cast<std::uint32_t>(n);
      list.packing = run.kind == RunKind::Reals        ? ListPacking::Reals
                     : run.kind == RunKind::Numbers    ? ListPacking::Numbers
                     : run.kind == RunKind::References ? ListPacking::References
                     : run.kind == RunKind::Unset      ? ListPacking::Unset
                     : run.narrow                      ? ListPacking::Integers
                                                       : ListPacking::Wide;
      list.value.items = store_numbers(list.packing, first_number, n);
      return list;
    }
    const std::size_t n = scratch_.size() - first;
    if (n > UINT32_MAX) fail();
    list.count = static_cast<std::uint32_t>(n);
    if (n != 0) {
      auto* items = static_cast<StepParameter*>(
          allocate_moved(n * sizeof(StepParameter), alignof(StepParameter)));
      scratch_.move_top(first, items, Unchanged{});
      list.value.items = items;
    }
    return list;
  }

  // The sorts of element a list may hold packed: numbers of one kind (or
  // reals and 32-bit integers mixed), entity references by number, or values
  // left unset ($ and *).
  enum class RunKind : std::uint8_t { None, Reals, Integers, Numbers, References, Unset };
  static RunKind run_kind_of(const StepParameter& p) {
    if (p.kind == ParameterKind::Reference && p.ref_kind == InstanceRefKind::EntityInstance)
      return RunKind::References;
    if (p.kind == ParameterKind::NotProvided || p.kind == ParameterKind::Omitted)
      return RunKind::Unset;
    return RunKind::None;
  }

  // The bare values of the list being read while they are all of one sort.
  struct NumberRun {
    bool open = true;  // no element of another sort yet
    RunKind kind = RunKind::None;  // none read yet
    bool narrow = true;  // every integer within 32 bits
  };

  // A run of reals met by an integer, or of integers met by a real, goes on
  // as one of reals and 32-bit integers boxed in NaNs (ListPacking::Numbers).
  static StepParameter::Value boxed_number(const StepParameter& p) {
    StepParameter::Value v{0};
    if (p.kind == ParameterKind::Real) {
      v.real = p.value.real;
    } else {
      v.number = box_integer(static_cast<std::int32_t>(p.value.integer));
    }
    return v;
  }
  void mix_numbers(NumberRun& run, std::size_t first_number) {
    if (run.kind == RunKind::Integers) {
      for (std::size_t i = first_number; i < numbers_.size(); ++i) {
        StepParameter::Value& v = numbers_.at(i);
        v.number = box_integer(static_cast<std::int32_t>(v.integer));
      }
    }
    run.kind = RunKind::Numbers;
  }

  // The run's values as nodes on the parameter stack, in order.
  void spill(NumberRun& run, std::size_t first_number) {
    for (std::size_t i = first_number; i < numbers_.size(); ++i) {
      const StepParameter::Value v = numbers_.at(i);
      StepParameter p;
      p.value = v;
      switch (run.kind) {
        case RunKind::None:
        case RunKind::Reals:
          p.kind = ParameterKind::Real;
          break;
        case RunKind::Integers:
          p.kind = ParameterKind::Integer;
          break;
        case RunKind::Numbers:
          if (is_boxed_integer(v.number)) {
            p.kind = ParameterKind::Integer;
            p.value.integer = unbox_integer(v.number);
          } else {
            p.kind = ParameterKind::Real;
          }
          break;
        case RunKind::References:
          p.kind = ParameterKind::Reference;
          break;
        case RunKind::Unset:
          p.kind = v.integer != 0 ? ParameterKind::Omitted : ParameterKind::NotProvided;
          p.value.integer = 0;
          break;
      }
      scratch_.push_back(p);
    }
    numbers_.drop_top(first_number);
    run.open = false;
  }

  const void* store_numbers(ListPacking packing, std::size_t first_number, std::size_t n) {
    if (packing == ListPacking::References || packing == ListPacking::Numbers) {
      auto* out = static_cast<std::uint64_t*>(
          allocate_moved(n * sizeof(std::uint64_t), alignof(std::uint64_t)));
      numbers_.move_top(first_number, out, [](const StepParameter::Value& v) { return v.number; });
      return out;
    }
    if (packing == ListPacking::Unset) {
      auto* out = static_cast<std::uint8_t*>(allocate_moved(n, 1));
      numbers_.move_top(first_number, out, [](const StepParameter::Value& v) {
        return static_cast<std::uint8_t>(v.integer);
      });
      return out;
    }
    if (packing == ListPacking::Reals) {
      auto* out = static_cast<double*>(allocate_moved(n * sizeof(double), alignof(double)));
      numbers_.move_top(first_number, out, [](const StepParameter::Value& v) { return v.real; });
      return out;
    }
    if (packing == ListPacking::Integers) {
      auto* out = static_cast<std::int32_t*>(
          allocate_moved(n * sizeof(std::int32_t), alignof(std::int32_t)));
      numbers_.move_top(first_number, out, [](const StepParameter::Value& v) {
        return static_cast<std::int32_t>(v.integer);
      });
      return out;
    }
    auto* out =
        static_cast<std::int64_t*>(allocate_moved(n * sizeof(std::int64_t), alignof(std::int64_t)));
    numbers_.move_top(first_number, out, [](const StepParameter::Value& v) { return v.integer; });
    return out;
  }

  StepParameter parameter() {
    Rule rule(*this, "parameter");
    skip_space();
    const char c = peek();
    StepParameter p;
    switch (c) {
      case '$':
        ++pos_;
        p.kind = ParameterKind::NotProvided;
        return p;
      case '*':
        ++pos_;
        p.kind = ParameterKind::Omitted;
        return p;
      case '\'':
        return string_parameter();
      case '.':
        return enumeration();
      case '#':
      case '@':
        return reference();
      case '(':
        return list_body();
      default:
        break;
    }
    if (c == '+' || c == '-' || is_digit(c)) return number();
    if (is_keyword_start(c)) return typed_parameter();
    fail();
  }

  StepParameter typed_parameter() {
    Rule rule(*this, "typed_parameter");
    StepParameter p;
    p.kind = ParameterKind::Typed;
    p.text_chars = read_keyword();
    skip_space();
    if (peek() != '(') fail();
    open_paren();
    StepParameter inner = parameter();
    skip_space();
    if (peek() != ')') fail();
    close_paren();
    p.count = 1;
    p.value.items = store(&inner, 1);
    return p;
  }

  StepParameter number() {
    Rule rule(*this, "number");
    const std::size_t start = pos_;
    std::size_t i = pos_;
    const bool negative = text_[i] == '-';
    if (text_[i] == '+' || text_[i] == '-') ++i;
    const std::size_t int_start = i;
    while (i < text_.size() && is_digit(text_[i])) ++i;
    if (i == int_start) fail_at(start);
    const std::size_t int_end = i;
    StepParameter p;
    if (i < text_.size() && text_[i] == '.') {
      ++i;
      const std::size_t frac_start = i;
      while (i < text_.size() && is_digit(text_[i])) ++i;
      const std::size_t frac_end = i;
      std::size_t exp_start = i, exp_end = i;
      if (i < text_.size() && (text_[i] == 'E' || text_[i] == 'e')) {
        std::size_t j = i + 1;
        if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
        const std::size_t digits = j;
        while (j < text_.size() && is_digit(text_[j])) ++j;
        if (j == digits) fail_at(j);
        exp_start = i + 1;
        exp_end = j;
        i = j;
      }
      p.kind = ParameterKind::Real;
      p.value.real = read_real(start, negative, int_start, int_end, frac_start, frac_end,
                               exp_start, exp_end);
    } else {
      Rule integer(*this, "integer");
      std::int64_t v = 0;
      const char* b = text_.data() + (negative ? int_start - 1 : int_start);
      const auto r = std::from_chars(b, text_.data() + int_end, v);
      if (r.ec != std::errc() || r.ptr != text_.data() + int_end) fail_at(start);
      p.kind = ParameterKind::Integer;
      p.value.integer = v;
    }
    pos_ = i;
    return p;
  }

  double read_real(std::size_t start, bool negative, std::size_t int_start, std::size_t int_end,
                   std::size_t frac_start, std::size_t frac_end, std::size_t exp_start,
                   std::size_t exp_end) {
    Rule rule(*this, "real");
    std::string buffer;
    buffer.reserve(exp_end - start + 2);
    if (negative) buffer.push_back('-');
    buffer.append(text_.substr(int_start, int_end - int_start));
    buffer.push_back('.');
    buffer.append(frac_end > frac_start ? text_.substr(frac_start, frac_end - frac_start) : "0");
    if (exp_end > exp_start) {
      buffer.push_back('e');
      buffer.append(text_.substr(exp_start, exp_end - exp_start));
    }
    double v = 0.0;
    const auto r = std::from_chars(buffer.data(), buffer.data() + buffer.size(), v);
    if (r.ec == std::errc() && r.ptr == buffer.data() + buffer.size() && std::isfinite(v)) {
      return v;
    }
    if (r.ec != std::errc::result_out_of_range) fail_at(start);
    // Out of range: overflow is refused, underflow reads as zero. The
    // decimal magnitude decides: the place of the first non-zero digit
    // plus the written exponent.
    long long place = 0;
    bool found = false;
    for (std::size_t k = int_start; k < int_end && !found; ++k) {
      if (text_[k] != '0') {
        place = static_cast<long long>(int_end - k);
        found = true;
      }
    }
    for (std::size_t k = frac_start; k < frac_end && !found; ++k) {
      if (text_[k] != '0') {
        place = -static_cast<long long>(k - frac_start);
        found = true;
      }
    }
    long long exponent = 0;
    {
      std::size_t k = exp_start;
      bool neg_exp = false;
      if (k < exp_end && (text_[k] == '+' || text_[k] == '-')) neg_exp = text_[k++] == '-';
      for (; k < exp_end; ++k) {
        exponent = std::min<long long>(exponent * 10 + (text_[k] - '0'), 1'000'000'000);
      }
      if (neg_exp) exponent = -exponent;
    }
    if (found && place + exponent > 0) fail_at(start);
    return negative ? -0.0 : 0.0;
  }

  StepParameter string_parameter() {
    Rule rule(*this, "string");
    ++pos_;
    std::string decoded;
    for (;;) {
      if (pos_ >= text_.size()) fail();
      const char c = text_[pos_];
      if (c == '\'') {
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
          decoded.push_back('\'');
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      if (c == '\\' && decode_escape(decoded)) continue;
      decoded.push_back(c);
      ++pos_;
    }
    StepParameter p;
    p.kind = ParameterKind::String;
    p.text_chars = store_text(decoded);
    return p;
  }

  // At a backslash: appends the decoded escape and moves past it, or
  // returns false (a malformed escape stays as written).
  bool decode_escape(std::string& out) {
    const std::string_view rest = text_.substr(pos_);
    if (rest.starts_with("\\\\")) {
      out.push_back('\\');
      pos_ += 2;
      return true;
    }
    if (rest.starts_with("\\X\\") && rest.size() >= 5) {
      const int hi = hex_value(rest[3]), lo = hex_value(rest[4]);
      if (hi < 0 || lo < 0) return false;
      append_utf8(out, static_cast<std::uint32_t>(hi * 16 + lo));
      pos_ += 5;
      return true;
    }
    if (rest.starts_with("\\X2\\") || rest.starts_with("\\X4\\")) {
      const std::size_t width = rest[2] == '2' ? 4 : 8;
      const std::size_t end = rest.find("\\X0\\", 4);
      if (end == std::string_view::npos || rest.find('\'') < end) return false;
      const std::string_view hex = rest.substr(4, end - 4);
      if (hex.empty() || hex.size() % width != 0) return false;
      std::string piece;
      for (std::size_t k = 0; k < hex.size(); k += width) {
        std::uint32_t unit = 0;
        for (std::size_t d = 0; d < width; ++d) {
          const int h = hex_value(hex[k + d]);
          if (h < 0) return false;
          unit = unit * 16 + static_cast<std::uint32_t>(h);
        }
        if (width == 4 && unit >= 0xD800 && unit <= 0xDBFF) {
          // A high surrogate needs its low half next.
          if (k + 8 > hex.size()) return false;
          std::uint32_t low = 0;
          for (std::size_t d = 4; d < 8; ++d) {
            const int h = hex_value(hex[k + d]);
            if (h < 0) return false;
            low = low * 16 + static_cast<std::uint32_t>(h);
          }
          if (low < 0xDC00 || low > 0xDFFF) return false;
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          k += 4;
        } else if ((unit >= 0xD800 && unit <= 0xDFFF) || unit > 0x10FFFF) {
          return false;
        }
        append_utf8(piece, unit);
      }
      out += piece;
      pos_ += end + 4;
      return true;
    }
    if (rest.starts_with("\\S\\") && rest.size() >= 4) {
      const unsigned char c = static_cast<unsigned char>(rest[3]);
      if (c < 0x20 || c > 0x7E) return false;
      if (c == '\'') {
        // The apostrophe of \S\ is written doubled like any other.
        if (rest.size() < 5 || rest[4] != '\'') return false;
        append_utf8(out, c + 0x80u);
        pos_ += 5;
        return true;
      }
      append_utf8(out, c + 0x80u);
      pos_ += 4;
      return true;
    }
    return false;
  }

  StepParameter enumeration() {
    Rule rule(*this, "enumeration");
    ++pos_;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_keyword_char(text_[pos_])) ++pos_;
    if (pos_ == start || peek() != '.') fail();
    StepParameter p;
    p.kind = ParameterKind::Enumeration;
    p.text_chars = store_text(text_.substr(start, pos_ - start));
    ++pos_;
    return p;
  }

  StepParameter reference() {
    Rule rule(*this, "reference");
    const bool entity = text_[pos_] == '#';
    ++pos_;
    StepParameter p;
    p.kind = ParameterKind::Reference;
    if (is_digit(peek())) {
      p.ref_kind = entity ? InstanceRefKind::EntityInstance : InstanceRefKind::ValueInstance;
      p.value.number = read_unsigned();
      return p;
    }
    if (!is_keyword_start(peek())) fail();
    p.ref_kind = entity ? InstanceRefKind::ConstantEntity : InstanceRefKind::ConstantValue;
    p.text_chars = read_keyword();
    return p;
  }

  std::uint64_t read_unsigned() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    if (pos_ == start) fail();
    std::uint64_t v = 0;
    const auto r = std::from_chars(text_.data() + start, text_.data() + pos_, v);
    if (r.ec != std::errc()) fail_at(start);
    return v;
  }

  const char* read_keyword() {
    Rule rule(*this, "keyword");
    const std::size_t start = pos_;
    if (pos_ < text_.size() && is_keyword_start(text_[pos_])) ++pos_;
    while (pos_ < text_.size() && is_keyword_char(text_[pos_])) ++pos_;
    if (pos_ == start || (pos_ == start + 1 && text_[start] == '!')) fail_at(start);
    return store_text(text_.substr(start, pos_ - start));
  }

  void open_paren() {
    ++pos_;
    if (++depth_ > kMaxParameterNesting) {
      throw ParseStop{StepLoadError{
          StepLoadError::NestingTooDeep{kMaxParameterNesting, line_of(pos_ - 1)}}};
    }
  }
  void close_paren() {
    ++pos_;
    --depth_;
  }

  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool at_word(std::string_view w) const { return text_.substr(pos_, w.size()) == w; }
  void expect_word(std::string_view w) {
    skip_space();
    if (!at_word(w)) fail();
    pos_ += w.size();
  }
  void expect(char c) {
    skip_space();
    if (peek() != c) fail();
    if (c == '(') {
      open_paren();
    } else if (c == ')') {
      close_paren();
    } else {
      ++pos_;
    }
  }

  void skip_space() {
    // Most tokens follow one another directly.
    if (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > 0x20 && text_[pos_] != '/')
      return;
    for (;;) {
      while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= 0x20) ++pos_;
      if (text_.substr(pos_, 2) != "/*") return;
      const std::size_t end = text_.find("*/", pos_ + 2);
      if (end == std::string_view::npos) {
        Rule rule(*this, "comment");
        fail();
      }
      pos_ = end + 2;
    }
  }

  // The parsed form of one instance (its nodes, texts, packed values and
  // what its open lists hold on the stacks) may pass kInstanceSlack only
  // while it stays within kMaxParsedBytesPer2TextBytes / 2 bytes a byte of
  // the instance's text. Packed lists stay far within it; a long list of
  // short elements that must be nodes (a mix of $ and #1, 24 bytes a node
  // for 2.5 bytes of text) is refused here, before its memory is taken.
  static constexpr std::size_t kInstanceSlack = 4u << 20;
  static constexpr std::size_t kMaxParsedBytesPer2TextBytes = 15;

  void start_instance() {
    instance_start_ = pos_;
    instance_bytes_ = 0;
    instance_id_.reset();
  }
  void* allocate(std::size_t bytes, std::size_t align) {
    instance_bytes_ += bytes;
    if (instance_bytes_ > kInstanceSlack) [[unlikely]]
      check_instance_size();
    return arena_->allocate(bytes, align);
  }
  // The room for elements moved off a stack, which gives their blocks back
  // as it copies them: they were counted on the stack while the list grew.
  void* allocate_moved(std::size_t bytes, std::size_t align) {
    instance_bytes_ += bytes;
    return arena_->allocate(bytes, align);
  }
  void check_instance_size() {
    const std::size_t held = instance_bytes_ + scratch_.size() * sizeof(StepParameter) +
                             numbers_.size() * sizeof(StepParameter::Value);
    const std::size_t text = pos_ - instance_start_ + 1;
    if (held <= kInstanceSlack || 2 * held <= kMaxParsedBytesPer2TextBytes * text) return;
    std::string what =
        instance_id_ ? "instance #" + std::to_string(*instance_id_) : "header entity";
    throw ParseStop{StepLoadError{StepLoadError::Parser{
        what + " (line " + std::to_string(line_of(instance_start_)) +
        ") holds so many short elements that reading it would take more than 7.5 bytes of memory "
        "for each byte of its text; the file is not read"}}};
  }

  const StepParameter* store(const StepParameter* items, std::size_t n) {
    if (n == 0) return nullptr;
    auto* mem =
        static_cast<StepParameter*>(allocate(n * sizeof(StepParameter), alignof(StepParameter)));
    std::memcpy(static_cast<void*>(mem), items, n * sizeof(StepParameter));
    return mem;
  }
  // The characters behind their length, as StepParameter::text reads them
  // (nullptr for an empty text). A text longer than 4 GiB is refused.
  const char* store_text(std::string_view s) {
    if (s.empty()) return nullptr;
    if (s.size() > UINT32_MAX) fail();
    const auto size = static_cast<std::uint32_t>(s.size());
    auto* mem = static_cast<char*>(allocate(sizeof size + s.size(), 1));
    std::memcpy(mem, &size, sizeof size);
    std::memcpy(mem + sizeof size, s.data(), s.size());
    return mem + sizeof size;
  }
  static std::string_view view(const char* stored) {
    StepParameter p;
    p.text_chars = stored;
    return p.text();
  }

  std::uint64_t line_of(std::size_t at) const {
    std::uint64_t line = 1;
    for (std::size_t i = 0; i < at && i < text_.size(); ++i) line += text_[i] == '\n';
    return line;
  }

  [[noreturn]] void fail() { fail_at(pos_); }
  [[noreturn]] void fail_at(std::size_t at) {
    at = std::min(at, text_.size());
    std::size_t line_start = at;
    while (line_start > 0 && text_[line_start - 1] != '\n') --line_start;
    std::uint64_t column = 1;
    for (std::size_t i = line_start; i < at; ++i) {
      column += (static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80;
    }
    throw ParseStop{StepLoadError{
        StepLoadError::Syntax{std::string(rule_), line_of(at), column}}};
  }

  std::string_view text_;
  StepExchange& out_;
  std::pmr::memory_resource* arena_;
  const InstanceBatchSink* sink_;
  std::unique_ptr<std::byte[]> batch_buffer_;
  std::unique_ptr<std::pmr::monotonic_buffer_resource> batch_arena_;
  std::size_t pos_ = 0;
  std::size_t instance_start_ = 0;
  std::size_t instance_bytes_ = 0;
  std::optional<std::uint64_t> instance_id_;
  std::uint32_t depth_ = 0;
  const char* rule_ = "exchange_file";
  ParameterStack scratch_;
  NumberStack numbers_;
  std::vector<PartialRecord> records_;
};

}  // namespace

namespace {

base::Result<StepExchange, StepLoadError> run_parser(std::string_view text,
                                                     const InstanceBatchSink* sink) {
  StepExchange exchange;
  try {
    Parser parser(text, exchange, sink);
    parser.exchange_file();
  } catch (const ParseStop& stop) {
    return base::Err(stop.error);
  }
  return exchange;
}

}  // namespace

base::Result<StepExchange, StepLoadError> parse_step_exchange(std::string_view text) {
  return run_parser(text, nullptr);
}

base::Result<StepExchange, StepLoadError> parse_step_text(std::string_view text) {
  if (auto scan = prescan_step_text(text); !scan) return base::Err(std::move(scan).error());
  return parse_step_exchange(text);
}

base::Result<StepExchange, StepLoadError> parse_step_text(std::string_view text,
                                                          const InstanceBatchSink& take) {
  if (auto scan = prescan_step_text(text); !scan) return base::Err(std::move(scan).error());
  return run_parser(text, &take);
}

}  // namespace vantorel::kernel::io::load
