// Arbitrary index and title bytes and a passage: cutting the passage by the
// title set must give, at each place, the longest title that the records
// name (read from the file bytes alone) ending where a character ends, with
// every entry of it, and read nothing outside the files (the sanitizers
// watch the mappings' ends). With a flag the titles and the passage are
// folded first; with another the dictionary is given twice.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/gbk.h"
#include "dict/fzd.h"
#include "dict/match_reference.h"
#include "fuzz_files.h"
#include "lookup/passage.h"

namespace {

// Folds every character whose trail byte is odd onto the next code, so
// titles of two spellings meet; single bytes stay.
const mireth::lookup::CharFold& Fold() {
  static const mireth::lookup::CharFold f = [] {
    mireth::lookup::CharFold f;
    f.to.assign(1 << 16, 0);
    for (int lead = 0x81; lead <= 0xFE; ++lead)
      for (int trail = 0x41; trail < 0xFE; trail += 2)
        f.to[lead << 8 | trail] = static_cast<uint16_t>(lead << 8 | (trail + 1));
    return f;
  }();
  return f;
}

// A text as the fold reads it: character by character from its start.
std::string Folded(const std::string& s, bool fold) {
  if (!fold) return s;
  std::string out = s;
  for (size_t j = 0; j < s.size();) {
    const auto b = static_cast<unsigned char>(s[j]);
    if (mireth::gbk::IsLead(b) && j + 1 < s.size()) {
      const uint16_t f =
          Fold().Fold(static_cast<uint16_t>(b << 8 | static_cast<unsigned char>(s[j + 1])));
      out[j] = static_cast<char>(f >> 8);
      out[j + 1] = static_cast<char>(f & 0xFF);
      j += 2;
    } else {
      ++j;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mireth;
  if (size < 5) return 0;
  // Layout: index length (2 bytes), title length (2), flags (1), then
  // index, titles and the passage.
  size_t il = (data[0] | data[1] << 8), tl = (data[2] | data[3] << 8);
  const bool fold = data[4] & 1, twice = data[4] & 2;
  std::string rest(reinterpret_cast<const char*>(data) + 5, size - 5);
  il = std::min(il, rest.size());
  const std::string idx = rest.substr(0, il);
  rest.erase(0, il);
  tl = std::min(tl, rest.size());
  const std::string tit = rest.substr(0, tl);
  const std::string passage = rest.substr(tl);
  const std::string& d = fuzz::FuzzDir();
  fuzz::Put(d + "f.idx", idx);
  fuzz::Put(d + "f.tit", tit);
  fuzz::Put(d + "f.nr", std::string(1, '\0'));
  // The second opening only when it is used: opening costs more than
  // most cuts.
  Fzd a(d + "f.idx", d + "f.tit", d + "f.nr");
  std::optional<Fzd> b;
  if (twice) b.emplace(d + "f.idx", d + "f.tit", d + "f.nr");
  if (!a.Opened() || (b && !b->Opened())) return 0;
  std::vector<Fzd*> dicts{&a};
  if (b) dicts.push_back(&*b);
  const lookup::TitleSet set(dicts, fold ? &Fold() : nullptr);
  auto got = set.Cut(passage);
  if (passage.size() > lookup::kMaxPassageBytes) {
    if (got.ok()) std::abort();
    return 0;
  }
  if (!got.ok()) std::abort();

  // The plain definition: each title as the records name it, folded alike.
  const reference::Files ref{idx, tit, "\0"};
  std::vector<std::string> titles;
  for (int32_t i = 0; i < reference::Count(ref); ++i)
    titles.push_back(Folded(reference::Title(ref, i), fold));
  const std::string text = Folded(passage, fold);
  // The titles by length, longest first, then by their bytes: the entries
  // of each, in index order. (Comparing every title at every place made
  // the check cost more than the cut.)
  // Keys are views of `titles`, and places are looked up as views of
  // `text`: the check allocates nothing per place.
  std::map<size_t, std::unordered_map<std::string_view, std::vector<int32_t>>, std::greater<>>
      by_len;
  for (int32_t i = 0; i < static_cast<int32_t>(titles.size()); ++i)
    if (!titles[i].empty()) by_len[titles[i].size()][titles[i]].push_back(i);
  // Where characters of the passage start, as gbk::IsCharStart says, found
  // in one pass: asked at every place for every length, it would walk back
  // over every run of high bytes again.
  std::vector<char> starts(passage.size() + 1);
  for (size_t j = 0, run = 0; j <= passage.size(); ++j) {
    starts[j] = run % 2 == 0;
    run = j < passage.size() && gbk::IsLead(static_cast<unsigned char>(passage[j])) ? run + 1 : 0;
  }
  const std::string_view text_view(text);
  std::vector<lookup::PassageTerm> want;
  for (size_t p = 0; p < text.size();) {
    // The longest title standing at p and ending where a character ends.
    const std::vector<int32_t>* ids = nullptr;
    size_t best = 0;
    for (const auto& [len, same_len] : by_len) {
      const size_t end = p + len;
      if (end > text.size() || (end != text.size() && !starts[end])) continue;
      auto it = same_len.find(text_view.substr(p, len));
      if (it == same_len.end()) continue;
      ids = &it->second;
      best = len;
      break;
    }
    if (best == 0) {
      p += gbk::CharLen(passage, p);
      continue;
    }
    lookup::PassageTerm term{p, best, {}};
    for (Fzd* dict : dicts)
      for (int32_t i : *ids) term.entries.push_back({dict, i});
    want.push_back(std::move(term));
    p += best;
  }
  bool same = got->size() == want.size();
  for (size_t k = 0; same && k < want.size(); ++k)
    same = (*got)[k].offset == want[k].offset && (*got)[k].length == want[k].length &&
           (*got)[k].entries == want[k].entries;
  if (!same) {
    std::fprintf(stderr, "cut differs: fold %d twice %d, %zu terms against %zu\n", fold, twice,
                 got->size(), want.size());
    std::abort();
  }
  return 0;
}
