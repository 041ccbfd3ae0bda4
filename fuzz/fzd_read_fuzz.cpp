// Feeds arbitrary bytes to a dictionary as its index, title and content
// files, then reads every entry and runs every kind of scan over it.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/file.h"
#include "dict/fzd.h"

namespace {

const std::string& Dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/mireth-fuzz-XXXXXX";
    return std::string(mkdtemp(tmpl)) + "/";
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mireth;
  if (size < 5) return 0;
  // Layout: index length (2 bytes), title length (2 bytes), term length
  // (1 byte), then index, titles, term and contents.
  size_t il = (data[0] | data[1] << 8), tl = (data[2] | data[3] << 8), kl = data[4] % 8;
  std::string rest(reinterpret_cast<const char*>(data) + 5, size - 5);
  il = std::min(il, rest.size());
  std::string idx = rest.substr(0, il);
  rest.erase(0, il);
  tl = std::min(tl, rest.size());
  std::string tit = rest.substr(0, tl);
  rest.erase(0, tl);
  kl = std::min(kl, rest.size());
  std::string term = rest.substr(0, kl);
  std::string nr = rest.substr(kl);
  const std::string& d = Dir();
  // Without its files the run would test nothing.
  if (!WriteFileAtomic(d + "f.idx", idx).ok() || !WriteFileAtomic(d + "f.tit", tit).ok() ||
      !WriteFileAtomic(d + "f.nr", nr).ok()) {
    std::abort();
  }
  Fzd dict(d + "f.idx", d + "f.tit", d + "f.nr");
  size_t sum = 0;
  for (int32_t i = -1; i <= dict.Count(); ++i)
    sum += dict.GetTitle(i).size() + dict.GetContent(i).size();
  for (uint8_t mode = 0; mode < 4; ++mode) {
    for (bool full : {false, true}) {
      for (int32_t r = dict.BeginScan(term, mode, full); r >= 0; r = dict.ContinueScan()) sum += r;
    }
  }
  SetCaseInsensitiveSearchAvailable(false);
  for (int32_t r = dict.BeginScan(term, kModeInclude, true); r >= 0; r = dict.ContinueScan())
    sum += r;
  SetCaseInsensitiveSearchAvailable(true);
  return sum == 0xFFFFFFFF ? 1 : 0;
}
