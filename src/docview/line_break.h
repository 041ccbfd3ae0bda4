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

}  // namespace mireth::docview
