// Entry markup and glyph codes: the input's first line is a glyph table
// (lines joined by '|'), the rest an entry text. Rendering must not crash or
// read outside the text, the items must give back the text's characters,
// and codes must convert back and forth without loss.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/gbk.h"
#include "base/glyph_code.h"
#include "entry/renderer.h"

namespace {

class NullSink : public mireth::entry::DocSink {
 public:
  void AddText(std::string_view text, int) override { size += text.size(); }
  void AddPicture(const mireth::docview::Picture*) override {}
  void AddQz(std::string_view text, const mireth::docview::Picture*) override {
    size += text.size();
  }
  size_t size = 0;
};

// Some characters no font has, so the fallbacks run too.
bool OddDrawable(char32_t cp) { return cp % 3 != 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mireth;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t nl = in.find('\n');
  std::string table_text(nl == std::string_view::npos ? std::string_view() : in.substr(0, nl));
  for (char& c : table_text)
    if (c == '|') c = '\n';
  const std::string_view text = nl == std::string_view::npos ? in : in.substr(nl + 1);

  entry::FQzClass table;
  table.Dir = "/nonexistent/";
  table.LoadFromText(table_text);
  glyph::SetDrawableTest(&OddDrawable);

  // Recognition agrees with the strict form wherever a "[" stands.
  for (size_t i = text.find('['); i != std::string_view::npos; i = text.find('[', i + 1)) {
    char32_t cp = 0;
    const size_t len = glyph::CodeAt(text, i, &cp);
    if (len == 0) continue;
    if (len > glyph::kMaxCodeLen || i + len > text.size()) std::abort();
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) std::abort();
    // The shortest form of a character is the one import writes.
    const std::string canonical = glyph::CodeFor(cp);
    if (len == canonical.size() && text.substr(i, len) != canonical) std::abort();
  }

  NullSink sink;
  entry::RenderContext ctx;
  ctx.sink = &sink;
  ctx.table = &table;
  ctx.keyword = text.substr(0, std::min<size_t>(text.size(), 12));
  entry::MarkupRenderer(ctx).RenderMarkup(text);

  for (auto use : {glyph::CodeUse::kAll, glyph::CodeUse::kReversible}) {
    const std::string utf8 = glyph::ToUtf8WithCodes(text, use, &table);
    (void)glyph::FromUtf8KeepingCodes(utf8);
  }
  // What an import writes, a UTF-8 export and a second import give back
  // byte for byte.
  const glyph::GbkText stored = glyph::FromUtf8KeepingCodes(text);
  if (stored.broken == 0) {
    const std::string out = glyph::ToUtf8WithCodes(stored.text, glyph::CodeUse::kReversible);
    const glyph::GbkText again = glyph::FromUtf8KeepingCodes(out);
    if (again.text != stored.text || again.broken != 0) std::abort();
  }
  glyph::SetDrawableTest(nullptr);
  return 0;
}
