#include "docview/line_break.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "base/gbk.h"

namespace mireth::docview {

std::optional<LineBreak> FindLineBreak(std::string_view rest, size_t fit) {
  if (fit >= rest.size()) return LineBreak{rest.size(), rest.size()};
  const auto next = static_cast<unsigned char>(rest[fit]);
  if (next == 0x20) return LineBreak{fit, fit + 1};  // the word ends exactly at the width
  if (gbk::IsLead(next)) return LineBreak{fit, fit};
  // One pass forward, keeping the last break point: going by characters
  // means a trail byte is never taken for a space or a control byte.
  std::optional<LineBreak> last;
  for (size_t k = 0; k < fit;) {
    const size_t end = std::min(k + gbk::CharLen(rest, k), fit);
    const auto b = static_cast<unsigned char>(rest[k]);
    if (end - k == 2) {
      // After a two-byte character, so that a word following Chinese text
      // moves whole.
      last = LineBreak{end, end};
    } else if (k > 0 && b == 0x20) {
      last = LineBreak{k, k + 1};
    } else if (k > 0 && b < 0x14) {
      last = LineBreak{fit, fit};
    }
    k = end;
  }
  return last;
}

namespace {

// Two-byte GBK codes, sorted.
constexpr uint16_t kClosing[] = {0xA1A2, 0xA1A3, 0xA1AD, 0xA1AF, 0xA1B1, 0xA1B3, 0xA1B5,
                                 0xA1B7, 0xA1B9, 0xA1BB, 0xA1BD, 0xA1BF, 0xA3A1, 0xA3A9,
                                 0xA3AC, 0xA3AE, 0xA3BA, 0xA3BB, 0xA3BF, 0xA3DD, 0xA3FD};
constexpr uint16_t kOpening[] = {0xA1AE, 0xA1B0, 0xA1B2, 0xA1B4, 0xA1B6, 0xA1B8,
                                 0xA1BA, 0xA1BC, 0xA1BE, 0xA3A8, 0xA3DB, 0xA3FB};

template <size_t N>
bool HasCode(const uint16_t (&set)[N], std::string_view s, size_t i) {
  // Every mark of either set leads with 0xA1 or 0xA3: most characters are
  // turned away by their first byte.
  if (i + 1 >= s.size()) return false;
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead != 0xA1 && lead != 0xA3) return false;
  const auto code = static_cast<uint16_t>(lead << 8 | static_cast<unsigned char>(s[i + 1]));
  return std::binary_search(std::begin(set), std::end(set), code);
}

// Start of the character that ends at end (a character boundary of s).
size_t PreviousCharStart(std::string_view s, size_t end) {
  size_t i = 0, last = 0;
  while (i < end) {
    last = i;
    i += gbk::CharLen(s, i);
  }
  return last;
}

}  // namespace

bool IsClosingPunctuation(std::string_view s, size_t i) { return HasCode(kClosing, s, i); }
bool IsOpeningBracket(std::string_view s, size_t i) { return HasCode(kOpening, s, i); }

bool EndsWithOpeningBracket(std::string_view s) {
  // Only the last two bytes are looked at first; the walk from the start
  // that tells whether they form one character is rarely needed.
  if (s.size() < 2 || !IsOpeningBracket(s, s.size() - 2)) return false;
  return PreviousCharStart(s, s.size()) == s.size() - 2;
}

LineBreak KeepPunctuation(std::string_view rest, LineBreak brk, bool closing_after) {
  for (;;) {
    const bool next_closes =
        brk.used < rest.size() ? IsClosingPunctuation(rest, brk.used) : closing_after;
    if (!next_closes && !EndsWithOpeningBracket(rest.substr(0, brk.piece_len))) return brk;
    if (brk.piece_len == 0) return brk;
    const size_t back = PreviousCharStart(rest, brk.piece_len);
    brk = LineBreak{back, back};
  }
}

}  // namespace mireth::docview
