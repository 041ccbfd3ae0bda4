// Arbitrary index, title and content bytes and a term: every scan, in every
// mode, must give the hits that matching one entry at a time gives, and
// read nothing outside the files (the sanitizers watch the mappings' ends).
// With a flag, a scan for several forms of the term must give the entries
// that any form alone gives. Scans read in place or through buffers whose
// windows are a few bytes (texts across their edges) or of the usual size.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dict/fzd.h"
#include "dict/match_reference.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mireth;
  if (size < 6) return 0;
  // Layout: index length (2 bytes), title length (2), term length (low four
  // bits) and a second form's length (high four), flags (1: case, forms,
  // then three bits choosing the buffers and two the full-text scan's
  // mode), then index, titles, term, second form (with flag 2 only) and
  // contents.
  size_t il = (data[0] | data[1] << 8), tl = (data[2] | data[3] << 8), kl = data[4] % 16;
  const bool ignore_case = !(data[5] & 1), several = data[5] & 2;
  // None, windows of 1, 2, 3, 5, 7 or 16 bytes, or the usual size.
  static const size_t kWindows[] = {0, 1, 2, 3, 5, 7, 16, 0};
  const int choice = (data[5] >> 2) & 7;
  ScanBuffers buffers;
  buffers.SetWindowBytesForTesting(kWindows[choice]);
  ScanBuffers* through = choice == 0 ? nullptr : &buffers;
  std::string rest(reinterpret_cast<const char*>(data) + 6, size - 6);
  il = std::min(il, rest.size());
  std::string idx = rest.substr(0, il);
  rest.erase(0, il);
  tl = std::min(tl, rest.size());
  std::string tit = rest.substr(0, tl);
  rest.erase(0, tl);
  kl = std::min(kl, rest.size());
  std::string term = rest.substr(0, kl);
  rest.erase(0, kl);
  std::vector<std::string> forms;
  if (several) {
    // The term, the second form, and the term ending as the second form
    // ends: same lengths share a pass, and their bytes mix.
    const size_t fl = std::min<size_t>(data[4] >> 4, rest.size());
    forms = {term, rest.substr(0, fl), term};
    rest.erase(0, fl);
    if (!term.empty() && fl > 0) forms[2].back() = forms[1].back();
  }
  std::string nr = rest;
  const std::string& d = fuzz::FuzzDir();
  fuzz::Put(d + "f.idx", idx);
  fuzz::Put(d + "f.tit", tit);
  fuzz::Put(d + "f.nr", nr);
  Fzd dict(d + "f.idx", d + "f.tit", d + "f.nr");
  if (!dict.Opened()) return 0;
  const reference::Files ref{idx, tit, nr};
  SetCaseInsensitiveSearchAvailable(ignore_case);
  auto check = [&](uint8_t mode, bool full) {
    std::vector<int32_t> got, want;
    if (several) {
      for (int32_t r = dict.BeginScanAny(forms, mode, full, through); r >= 0;
           r = dict.ContinueScanAny())
        got.push_back(r);
      for (const std::string& f : forms)
        for (int32_t i : reference::Hits(ref, f, mode, full, ignore_case)) want.push_back(i);
      std::sort(want.begin(), want.end());
      want.erase(std::unique(want.begin(), want.end()), want.end());
    } else {
      for (int32_t r = dict.BeginScan(term, mode, full, through); r >= 0; r = dict.ContinueScan())
        got.push_back(r);
      want = reference::Hits(ref, term, mode, full, ignore_case);
    }
    if (got != want) {
      std::fprintf(stderr, "scan differs: mode %d full %d case %d forms %d buffers %d\n", mode,
                   full, ignore_case, several, choice);
      std::abort();
    }
  };
  for (uint8_t mode = 0; mode < 4; ++mode) check(mode, false);
  // Full text searches as include does whatever the mode (so does the
  // reference): one full-text scan, in the mode the input names.
  check(static_cast<uint8_t>((data[5] >> 5) % 4), true);
  SetCaseInsensitiveSearchAvailable(true);
  return 0;
}
