// The one way a text's "%d" and "%s" are filled. The pattern is checked
// against the arguments: a text and its caller that disagree are a
// programming error, which stops debug builds and otherwise still gives a
// safe text (never a read of a missing argument).
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace mireth {

// One argument: a number for "%d", a (GBK) text for "%s".
class TextArg {
 public:
  enum class Kind { kNumber, kText };

  template <std::integral T>
  TextArg(T n) : kind_(Kind::kNumber), number_(static_cast<int64_t>(n)) {}  // NOLINT
  TextArg(std::string_view s) : kind_(Kind::kText), text_(s) {}             // NOLINT
  TextArg(const std::string& s) : kind_(Kind::kText), text_(s) {}           // NOLINT
  TextArg(const char* s) : kind_(Kind::kText), text_(s) {}                  // NOLINT

  Kind kind() const { return kind_; }
  int64_t number() const { return number_; }
  std::string_view text() const { return text_; }

 private:
  Kind kind_;
  int64_t number_ = 0;
  std::string_view text_;
};

// The conversions of a pattern in order, 'd' or 's' each ("%%" is a plain
// '%'); false when the pattern holds any other conversion or a lone '%'.
bool PatternConversions(std::string_view pattern, std::string* kinds);

// Whether the arguments are as many as the conversions and of their kinds.
bool TextFits(std::string_view pattern, std::span<const TextArg> args);
inline bool TextFits(std::string_view pattern, std::initializer_list<TextArg> args) {
  return TextFits(pattern, std::span<const TextArg>(args.begin(), args.size()));
}

// The pattern with each conversion replaced by its argument. On a mismatch a
// debug build stops; otherwise each argument is written as what it is, a
// conversion without one stays as written and extra arguments are dropped.
std::string FillText(std::string_view pattern, std::span<const TextArg> args);
inline std::string FillText(std::string_view pattern, std::initializer_list<TextArg> args) {
  return FillText(pattern, std::span<const TextArg>(args.begin(), args.size()));
}

}  // namespace mireth
