#include "docview/line_break.h"

#include <algorithm>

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

}  // namespace mireth::docview
