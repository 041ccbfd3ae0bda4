// Arbitrary bytes as a dictionary's title cache: reading it must never
// crash nor read outside what it read in, and a lookup answered from it
// gives the hits that matching each entry alone gives. Three ways to make
// the cache: the input's bytes as they are; the dictionary's own cache
// with bytes changed (found damaged, or unchanged and used); the same with
// every checksum and stamp made to match again, so the block parsing is
// reached (such a cache may leave hits out, never add one).

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dict/fzd.h"
#include "dict/match_reference.h"
#include "dict/title_cache.h"
#include "fuzz_files.h"

namespace {

using namespace mireth;

template <typename T>
void PutAt(std::string& b, size_t at, T v) {
  if (at + sizeof v <= b.size()) std::memcpy(b.data() + at, &v, sizeof v);
}
template <typename T>
T GetAt(const std::string& b, size_t at) {
  T v{};
  if (at + sizeof v <= b.size()) std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

void PutStamp(std::string& b, size_t at, const FileStamp& s) {
  PutAt(b, at, s.dev);
  PutAt(b, at + 8, s.ino);
  PutAt(b, at + 16, s.size);
  PutAt(b, at + 24, s.mtime_ns);
  PutAt(b, at + 32, s.ctime_ns);
}

// Makes stamps, counts, sizes and checksums match again, wherever the
// block table's entries point.
void FixUp(std::string& b, const FileStamp& idx, const FileStamp& tit, int32_t count) {
  if (b.size() < 136) return;
  std::memcpy(b.data(), "MIRTITLE", 8);
  PutAt<uint32_t>(b, 8, 1);
  PutAt<uint32_t>(b, 12, 136);
  PutStamp(b, 16, idx);
  PutStamp(b, 56, tit);
  PutAt<uint32_t>(b, 96, static_cast<uint32_t>(count));
  PutAt<uint64_t>(b, 112, b.size());
  const uint64_t blocks = std::min<uint64_t>(GetAt<uint32_t>(b, 104), (b.size() - 136) / 40);
  PutAt<uint32_t>(b, 104, static_cast<uint32_t>(blocks));
  for (uint64_t k = 0; k < blocks; ++k) {
    const size_t e = 136 + k * 40;
    const uint64_t off = GetAt<uint64_t>(b, e + 16), len = GetAt<uint32_t>(b, e + 24);
    if (off <= b.size() && len <= b.size() - off)
      PutAt(b, e + 32, TitleCacheChecksum(std::string_view(b).substr(off, len)));
  }
  PutAt(b, 120, TitleCacheChecksum(std::string_view(b).substr(136, blocks * 40)));
  PutAt(b, 128, TitleCacheChecksum(std::string_view(b).substr(0, 128)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  // Layout: flags (1: how the cache is made, low two bits, 3 as 0; a second form,
  // the term in upper case, bit 2), index length (2), title length (2), term
  // length (1), then index, titles, term, and the cache's bytes or its
  // changes (position (2), xor (1), repeated).
  const int how = (data[0] & 3) % 3;
  const bool two_forms = data[0] & 4;
  size_t il = data[1] | data[2] << 8, tl = data[3] | data[4] << 8, kl = data[5];
  std::string rest(reinterpret_cast<const char*>(data) + 6, size - 6);
  // 128 records reach every path (several blocks need long titles, not
  // many records); more only slow each run down with sorting.
  il = std::min({il, rest.size(), size_t{128} * kRecordSize});
  std::string idx = rest.substr(0, il);
  rest.erase(0, il);
  tl = std::min(tl, rest.size());
  std::string tit = rest.substr(0, tl);
  rest.erase(0, tl);
  kl = std::min(kl, rest.size());
  std::vector<std::string> forms{rest.substr(0, kl)};
  rest.erase(0, kl);
  if (two_forms) {
    std::string upper = forms[0];
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c -= 0x20;
    forms.push_back(upper);
  }

  const std::string& d = fuzz::FuzzDir();
  fuzz::Put(d + "f.idx", idx);
  fuzz::Put(d + "f.tit", tit);
  // No run writes the contents: made once.
  static const bool nr_made = (fuzz::Put(d + "f.nr", ""), true);
  (void)nr_made;
  Fzd dict(d + "f.idx", d + "f.tit", d + "f.nr");
  if (!dict.Opened()) return 0;
  auto si = StampFile(d + "f.idx");
  auto st = StampFile(d + "f.tit");
  if (!si.ok() || !st.ok()) std::abort();

  std::string cache = rest;
  bool changed = true;
  if (how != 0) {
    cache = BuildTitleCache(idx, tit, *si, *st);
    changed = false;
    for (size_t p = 0; p + 3 <= rest.size() && !cache.empty(); p += 3) {
      const size_t at = (uint8_t(rest[p]) | uint8_t(rest[p + 1]) << 8) % cache.size();
      cache[at] = static_cast<char>(cache[at] ^ rest[p + 2]);
      changed = changed || rest[p + 2] != 0;
    }
    if (how >= 2) FixUp(cache, *si, *st, dict.Count());
  }
  // The cache folder is the run's own folder; the file is named as a
  // lookup names it.
  const std::string path = TitleCachePath(d, dict.Index_FileName, dict.Title_FileName);
  fuzz::Put(path, cache);

  const reference::Files ref{idx, tit, ""};
  for (uint8_t mode : {uint8_t{kModeNormal}, uint8_t{kModeExact}}) {
    std::vector<int32_t> want;
    for (const std::string& f : forms)
      for (int32_t i : reference::Hits(ref, f, mode, false, true)) want.push_back(i);
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    // Checked against the dictionary's titles, and not: both give what the
    // scan gives, or, from a cache whose checksums were made to match, the
    // checked one a part of it and the other at least records that exist.
    auto checked = CachedTitleHits(dict, d, forms, mode, true);
    auto unchecked = CachedTitleHits(dict, d, forms, mode, false);
    auto records = [](const std::optional<std::vector<TitleHit>>& hits) {
      std::vector<int32_t> r;
      for (const TitleHit& h : *hits) r.push_back(h.record);
      return r;
    };
    const bool whole = how != 2;  // no checksum was made to match
    bool bad = false;
    if (checked) {
      const std::vector<int32_t> got = records(checked);
      bad = whole ? got != want : !std::includes(want.begin(), want.end(), got.begin(), got.end());
      bad = bad || !std::is_sorted(got.begin(), got.end()) ||
            std::adjacent_find(got.begin(), got.end()) != got.end();
    } else if (how == 1 && !changed && !forms[0].empty()) {
      bad = true;  // the dictionary's own cache, unchanged, must be used
    }
    if (unchecked) {
      const std::vector<int32_t> got = records(unchecked);
      if (whole) bad = bad || got != want || unchecked != checked;
      for (int32_t r : got) bad = bad || r < 0 || r >= dict.Count();
    }
    if (bad) {
      std::fprintf(stderr, "cache lookup differs: how %d mode %d\n", how, mode);
      std::abort();
    }
  }
  unlink(path.c_str());
  return 0;
}
