#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace vantorel::kernel::io::load {

// The label of a record, or the name of a constant reference (#NAME,
// @NAME). Every record keeps a label and every reference slot a name, and
// nearly all of a large file's are empty, so a label is one word: empty, a
// text of up to seven bytes held in that word ('NONE', as some systems label
// every record), or a pointer to a block that owns a longer text behind its
// length. Copies own copies; labels compare by their text. A view of a short
// label looks into the label itself, so it lasts as long as the label stays
// where it is.
class Label {
 public:
  Label() = default;
  Label(std::string_view text) { assign(text); }
  Label(const std::string& text) : Label(std::string_view(text)) {}
  Label(const char* text) : Label(std::string_view(text)) {}
  Label(const Label& other) { assign(other.view()); }
  Label& operator=(const Label& other) {
    if (this != &other) *this = Label(other);
    return *this;
  }
  Label(Label&& other) noexcept : bits_(other.bits_) { other.bits_ = 0; }
  Label& operator=(Label&& other) noexcept {
    if (this != &other) {
      release();
      bits_ = other.bits_;
      other.bits_ = 0;
    }
    return *this;
  }
  ~Label() { release(); }

  std::string_view view() const {
    if (bits_ & kShortTag) {
      return {reinterpret_cast<const char*>(&bits_) + 1,
              static_cast<std::size_t>((bits_ & 0xFF) >> 1)};
    }
    if (bits_ == 0) return {};
    const char* block = reinterpret_cast<const char*>(bits_);
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    return {block + sizeof size, size};
  }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }
  operator std::string() const { return str(); }
  bool empty() const { return bits_ == 0; }
  std::size_t size() const { return view().size(); }

  friend bool operator==(const Label& a, const Label& b) { return a.view() == b.view(); }
  friend bool operator==(const Label& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const Label& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const Label& a, const char* b) { return a.view() == b; }

 private:
  // The word's first byte in memory: a short text's length times two, plus
  // one; a block's address is aligned, so its first byte never has that bit.
  static constexpr std::uint64_t kShortTag = 1;
  static constexpr std::size_t kShortMost = sizeof(std::uint64_t) - 1;
  static_assert(std::endian::native == std::endian::little, "the tag is the word's first byte");
  static_assert(sizeof(void*) == sizeof(std::uint64_t));

  void assign(std::string_view text) {
    if (text.empty()) return;
    if (text.size() <= kShortMost) {
      bits_ = (static_cast<std::uint64_t>(text.size()) << 1) | kShortTag;
      std::memcpy(reinterpret_cast<char*>(&bits_) + 1, text.data(), text.size());
      return;
    }
    const std::size_t size = text.size();
    char* block = static_cast<char*>(::operator new(sizeof size + size));
    std::memcpy(block, &size, sizeof size);
    std::memcpy(block + sizeof size, text.data(), text.size());
    bits_ = reinterpret_cast<std::uint64_t>(block);
  }
  void release() {
    if (bits_ != 0 && !(bits_ & kShortTag)) ::operator delete(reinterpret_cast<char*>(bits_));
    bits_ = 0;
  }

  std::uint64_t bits_ = 0;
};
static_assert(sizeof(Label) == sizeof(void*));

}  // namespace vantorel::kernel::io::load
