// Feeds arbitrary bytes to the StarDict reader as its three files: the
// input is a 2-byte length of the .ifo, a 4-byte length of the .idx, the
// two files, then the data (.dict, or dictzip when it starts with the gzip
// magic). Besides memory errors and hangs it checks that every read that
// succeeds gives exactly the bytes asked for, and that article text stays
// valid UTF-8 (so GBK conversion loses nothing).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/glyph_code.h"
#include "userdict/stardict.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mireth;
  if (size < 6) return 0;
  const size_t ifo_len = std::min<size_t>(data[0] | (data[1] << 8), size - 6);
  const size_t idx_len = std::min<size_t>(
      static_cast<size_t>(data[2]) | (data[3] << 8) | (data[4] << 16) | (size_t{data[5]} << 24),
      size - 6 - ifo_len);
  const std::string_view in(reinterpret_cast<const char*>(data) + 6, size - 6);
  const std::string_view ifo = in.substr(0, ifo_len), idx = in.substr(ifo_len, idx_len);
  const std::string dict(in.substr(ifo_len + idx_len));

  auto info = ParseStarDictIfo(ifo, "f.ifo");
  if (!info.ok()) return 0;
  auto words = ParseStarDictIdx(idx, *info, "f.idx");
  if (!words.ok()) return 0;
  Check(words->size() == info->wordcount);
  auto syns = ParseStarDictSyn(idx, *info, "f.syn");  // the same bytes as a synonym list
  if (syns.ok())
    for (const auto& s : *syns) Check(s.index < info->wordcount);
  auto d = StarDictData::FromBytes(dict, "f.dict");
  if (!d.ok()) return 0;
  auto picture = [](std::string_view src) -> std::optional<std::string> {
    if (src.size() < 8) return std::string(src);
    return std::nullopt;
  };
  std::string article;
  size_t n = 0;
  for (const auto& w : *words) {
    if (++n > 256) break;
    if (w.size > (1u << 20)) continue;
    if (!d->Read(w.offset, w.size, &article).ok()) continue;
    Check(article.size() == w.size);
    StarDictArticle a = StarDictArticleText(article, info->sametypesequence, picture);
    if (a.bad) continue;
    Check(IsUtf8(a.text));
    Check(glyph::FromUtf8KeepingCodes(a.text).broken == 0);
  }
  return 0;
}
