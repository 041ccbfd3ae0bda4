// Where a drawn piece of GBK text ends when the rest of an item does not fit
// on the line. Kept apart from the view so that the rule can be checked on
// byte strings alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace mireth::docview {

// piece_len bytes are drawn; used bytes are consumed (one more than drawn
// when the break swallows a space).
struct LineBreak {
  size_t piece_len = 0;
  size_t used = 0;
  bool operator==(const LineBreak&) const = default;
};

// rest: the item text not yet laid out; fit: how many of its leading bytes
// fit on the line (a character boundary, at least one character).
// All of rest fits: the whole of it. Otherwise the last break point in the
// fitting part: right after it when a space or a two-byte character follows;
// after a two-byte character; at a space past the first byte; or, after a
// control byte past the first byte, anywhere (the line is filled).
// nullopt: no break point, the word does not fit.
std::optional<LineBreak> FindLineBreak(std::string_view rest, size_t fit);

// Chinese punctuation that must not begin a line (，。、；：？！）」』》〉】, the
// full-width closing forms and closing quotes) and brackets that must not
// end one (（「『《〈【 and the like). s is read from character start i.
bool IsClosingPunctuation(std::string_view s, size_t i = 0);
bool IsOpeningBracket(std::string_view s, size_t i = 0);
// Whether the last character of s is an opening bracket.
bool EndsWithOpeningBracket(std::string_view s);

// The Chinese rule applied to a break found in rest: while the next line
// would begin with closing punctuation, or this one end with an opening
// bracket, the break moves back one character (no hanging). closing_after:
// when the break takes all of rest, whether what follows rest on the line
// (the next item) begins with closing punctuation. piece_len 0: no
// character is left before the break.
LineBreak KeepPunctuation(std::string_view rest, LineBreak brk, bool closing_after);

}  // namespace mireth::docview
