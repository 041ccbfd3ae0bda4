#include "lookup/variants.h"

#include <opencc.h>

#include <algorithm>

#include "base/gbk.h"
#include "base/glyph_code.h"

namespace mireth::lookup {
namespace {

// Splits UTF-8 text into its characters (a stray byte stands alone).
std::vector<std::string_view> SplitUtf8(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    n = std::min(n, s.size() - i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

const opencc_t kFailed = reinterpret_cast<opencc_t>(-1);

}  // namespace

struct ScriptVariants::OpenCc {
  opencc_t s2t = kFailed, t2s = kFailed;
  ~OpenCc() {
    if (s2t != kFailed) opencc_close(s2t);
    if (t2s != kFailed) opencc_close(t2s);
  }
};

ScriptVariants::ScriptVariants(std::string config_dir) : config_dir_(std::move(config_dir)) {}
ScriptVariants::~ScriptVariants() = default;

void ScriptVariants::Load() const {
  std::call_once(load_once_, [this] {
    auto cc = std::make_unique<OpenCc>();
    // The standard traditional forms (as in printed sutras), not a regional
    // variant; both with their phrase tables, which settle one-to-many
    // characters by context.
    auto open = [this](const char* name, opencc_t* out) {
      const std::string path = config_dir_.empty() ? name : config_dir_ + "/" + name;
      *out = opencc_open(path.c_str());
      if (*out != kFailed) return Status::Ok();
      const char* why = opencc_error();
      return Status::NotFound("OpenCC cannot load " + path + (why ? std::string(": ") + why : ""));
    };
    Status s = open("s2t.json", &cc->s2t);
    if (s.ok()) s = open("t2s.json", &cc->t2s);
    status_ = s;
    if (s.ok()) cc_ = std::move(cc);
  });
}

const Status& ScriptVariants::status() const {
  Load();
  return status_;
}

std::string ScriptVariants::Convert(bool to_traditional, std::string_view utf8) const {
  if (!cc_ || utf8.empty()) return {};
  std::lock_guard lk(convert_mu_);
  char* r = opencc_convert_utf8(to_traditional ? cc_->s2t : cc_->t2s, utf8.data(), utf8.size());
  if (r == nullptr) return {};
  std::string out(r);
  opencc_convert_utf8_free(r);
  return out;
}

std::string ScriptVariants::ToGbkForm(bool to_traditional, std::string_view utf8) const {
  const std::string conv = Convert(to_traditional, utf8);
  if (conv.empty()) return {};
  if (auto g = gbk::FromUtf8(conv)) return *g;
  // Some converted character has no GBK code: that character keeps the
  // term's own, the others are converted. Pairs are matched by position
  // when the conversion kept the length, else each character is converted
  // alone.
  const std::vector<std::string_view> from = SplitUtf8(utf8);
  std::vector<std::string_view> to = SplitUtf8(conv);
  std::vector<std::string> alone;
  if (to.size() != from.size()) {
    for (std::string_view c : from) alone.push_back(Convert(to_traditional, c));
    to.assign(alone.begin(), alone.end());
  }
  std::string out;
  for (size_t i = 0; i < from.size(); ++i) {
    if (auto g = gbk::FromUtf8(to[i]); g && !to[i].empty()) {
      out += *g;
    } else if (glyph::GbkText o = glyph::FromUtf8KeepingCodes(from[i]); o.broken == 0) {
      out += o.text;  // the term's own, a glyph code when GBK lacks it
    } else {
      return {};
    }
  }
  return out;
}

std::vector<std::string> ScriptVariants::Forms(std::string_view gbk_term) const {
  std::vector<std::string> forms{std::string(gbk_term)};
  if (gbk_term.empty() || !status().ok()) return forms;
  // A glyph code is converted as the character it stands for.
  const auto utf8 =
      gbk::ToUtf8(gbk_term).has_value()
          ? std::optional(glyph::ToUtf8WithCodes(gbk_term, glyph::CodeUse::kReversible))
          : std::nullopt;
  if (!utf8) return forms;
  for (bool to_traditional : {false, true}) {
    std::string f = ToGbkForm(to_traditional, *utf8);
    if (!f.empty() && std::find(forms.begin(), forms.end(), f) == forms.end())
      forms.push_back(std::move(f));
  }
  return forms;
}

const CharFold& ScriptVariants::SimplifiedFold() const {
  std::call_once(fold_once_, [this] {
    if (!status().ok()) return;
    // Every double-byte character on a line of its own, converted in one
    // call: no phrase spans a line end, so each reads as it would alone.
    std::vector<uint16_t> codes;
    std::string batch;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        const char c[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        auto u = gbk::ToUtf8(std::string_view(c, 2));
        if (!u || u->empty()) continue;
        codes.push_back(static_cast<uint16_t>(lead << 8 | trail));
        batch += *u;
        batch += '\n';
      }
    }
    std::vector<std::string> simplified;
    const std::string conv = Convert(false, batch);
    for (size_t at = 0; at < conv.size();) {
      size_t nl = conv.find('\n', at);
      if (nl == std::string::npos) nl = conv.size();
      simplified.emplace_back(conv, at, nl - at);
      at = nl + 1;
    }
    if (simplified.size() != codes.size()) {
      // Not line for line after all: one call per character.
      simplified.clear();
      for (uint16_t code : codes) {
        const char c[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        simplified.push_back(Convert(false, gbk::ToUtf8(std::string_view(c, 2)).value_or("")));
      }
    }
    CharFold fold;
    fold.to.assign(0x10000, 0);
    for (size_t i = 0; i < codes.size(); ++i) {
      auto g = gbk::FromUtf8(simplified[i]);
      if (!g || g->size() != 2 || !gbk::IsLead(static_cast<unsigned char>((*g)[0]))) continue;
      const uint16_t to = static_cast<uint16_t>(static_cast<unsigned char>((*g)[0]) << 8 |
                                                static_cast<unsigned char>((*g)[1]));
      if (to != codes[i]) fold.to[codes[i]] = to;
    }
    fold_ = std::move(fold);
  });
  return fold_;
}

}  // namespace mireth::lookup
