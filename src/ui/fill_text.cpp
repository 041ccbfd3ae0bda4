#include "ui/fill_text.h"

#include <cstdio>
#include <cstdlib>

namespace mireth {

namespace {

// Calls conv(kind, at) for each conversion and conv('%', at) for "%%"; plain
// runs go to text(begin, end). At an unknown conversion or a lone '%' the
// rest goes to text as written and the answer is false.
template <typename Text, typename Conv>
bool Scan(std::string_view p, Text text, Conv conv) {
  size_t run = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    // '%' is never a GBK trail byte (those start at 0x40), so a byte scan is
    // safe on GBK patterns.
    if (p[i] != '%') continue;
    const char c = i + 1 < p.size() ? p[i + 1] : '\0';
    if (c != 'd' && c != 's' && c != '%') {
      text(run, p.size());
      return false;
    }
    text(run, i);
    conv(c, i);
    run = ++i + 1;
  }
  text(run, p.size());
  return true;
}

}  // namespace

bool PatternConversions(std::string_view pattern, std::string* kinds) {
  kinds->clear();
  return Scan(
      pattern, [](size_t, size_t) {},
      [&](char c, size_t) {
        if (c != '%') kinds->push_back(c);
      });
}

bool TextFits(std::string_view pattern, std::span<const TextArg> args) {
  std::string kinds;
  if (!PatternConversions(pattern, &kinds) || kinds.size() != args.size()) return false;
  size_t k = 0;
  for (const TextArg& a : args) {
    const char want = a.kind() == TextArg::Kind::kNumber ? 'd' : 's';
    if (kinds[k++] != want) return false;
  }
  return true;
}

std::string FillText(std::string_view pattern, std::span<const TextArg> args) {
  if (!TextFits(pattern, args)) {
#ifndef NDEBUG
    std::fprintf(stderr, "mireth: text and its arguments disagree: %.*s\n",
                 static_cast<int>(pattern.size()), pattern.data());
    std::abort();
#endif
  }
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = args.begin();
  Scan(
      pattern, [&](size_t b, size_t e) { out.append(pattern.substr(b, e - b)); },
      [&](char c, size_t at) {
        if (c == '%') {
          out.push_back('%');
        } else if (next == args.end()) {
          out.append(pattern.substr(at, 2));
        } else {
          if (next->kind() == TextArg::Kind::kNumber)
            out += std::to_string(next->number());
          else
            out.append(next->text());
          ++next;
        }
      });
  return out;
}

}  // namespace mireth
