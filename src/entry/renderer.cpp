#include "entry/renderer.h"

#include <algorithm>
#include <array>

#include "base/gbk.h"
#include "base/glyph_code.h"
#include "dict/catalogue.h"
#include "ui/uitext.h"

namespace mireth::entry {

bool HasPictureExtension(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return false;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static constexpr std::array<std::string_view, 7> kExtensions = {"gif", "jpg", "jpeg", "bmp",
                                                                  "ico", "wmf", "emf"};
  return std::find(kExtensions.begin(), kExtensions.end(), ext) != kExtensions.end();
}

std::string WithSlashes(std::string_view name) {
  std::string out(name);
  if (name.find('\\') == std::string_view::npos) return out;
  for (size_t i = 0; i < out.size(); i += gbk::CharLen(out, i))
    if (out[i] == '\\') out[i] = '/';
  return out;
}

bool StaysInFolder(std::string_view name) {
  if (!name.empty() && name.front() == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string_view::npos) slash = name.size();
    if (name.substr(start, slash - start) == "..") return false;
    start = slash + 1;
  }
  return true;
}

std::string PicturePath(const std::string& folder, std::string_view gbk_name) {
  // Most names are ASCII, the same in every encoding: no conversion, no
  // look at the disk.
  if (std::none_of(gbk_name.begin(), gbk_name.end(), [](char c) { return gbk::IsLead(c); }))
    return folder + std::string(gbk_name);
  return ResolveDataPath(folder, gbk_name);
}

bool SplitTagged(std::string_view& rest, std::string_view tag, std::string_view* before,
                 std::string_view* inside) {
  *inside = {};
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  size_t o = rest.find(open);
  size_t c = o == std::string_view::npos ? o : rest.find(close, o);
  if (c == std::string_view::npos) {
    *before = rest;
    rest = {};
    return false;
  }
  *before = rest.substr(0, o);
  *inside = rest.substr(o + open.size(), c - o - open.size());
  rest = rest.substr(c + close.size());
  return true;
}

bool NextBracket(std::string_view text, size_t& pos, std::string* before, std::string* code) {
  before->clear();
  code->clear();
  bool inside = false;
  const size_t n = text.size();
  while (pos < n) {
    // Brackets are found by a byte search; one that is the second byte of
    // a double-byte character is passed over.
    size_t end = pos, from = pos;  // from: a known character start
    for (;;) {
      // Two plain searches: a search for a set of bytes tests every byte.
      size_t open = text.find('[', end);
      end = inside ? std::min(open, text.find(']', end)) : open;
      if (end == std::string_view::npos) {
        end = n;
        break;
      }
      if (gbk::IsCharStart(text.substr(from), end - from)) break;
      from = ++end;  // after a second byte a character starts
    }
    (inside ? code : before)->append(text.substr(pos, end - pos));
    pos = end;
    if (pos >= n) break;
    if (text[pos] == ']') {
      ++pos;
      if (pos < n && text[pos] == ']') {
        code->push_back(']');
        ++pos;
      }
      return true;
    }
    // "[": opens a code; inside one, what came before it is plain text.
    if (inside && !code->empty()) {
      before->push_back('[');
      before->append(*code);
      code->clear();
    }
    inside = true;
    ++pos;
  }
  if (!code->empty()) {
    before->push_back('[');
    before->append(*code);
    code->clear();
  }
  return false;
}

namespace {

// Whether position p of text lies inside a glyph code (after its first
// byte, before its end); where the code starts and ends.
bool CodeAround(std::string_view text, size_t p, size_t* start, size_t* end) {
  const size_t lo = p >= glyph::kMaxCodeLen ? p - glyph::kMaxCodeLen + 1 : 0;
  for (size_t s = p; s-- > lo;) {
    if (text[s] != '[') continue;
    char32_t cp;
    const size_t n = glyph::CodeAt(text, s, &cp);
    if (n != 0 && s + n > p && gbk::IsCharStart(text, s)) {
      if (start) *start = s;
      if (end) *end = s + n;
      return true;
    }
  }
  return false;
}

}  // namespace

void MarkupRenderer::RenderMarkup(std::string_view text) {
  std::string_view rest = text, before, inside;
  while (SplitTagged(rest, "SEEALSO", &before, &inside)) {
    RenderPictures(before);
    ctx_.sink->AddText("(" + GetUiText(107), ctx_.content_style);
    ctx_.sink->AddText(inside, kJumpStyle);
    ctx_.sink->AddText(")", ctx_.content_style);
  }
  if (!before.empty()) RenderPictures(before);
}

void MarkupRenderer::RenderPictures(std::string_view text) {
  std::string_view rest = text, before, inside;
  while (SplitTagged(rest, "PIC", &before, &inside)) {
    RenderBrackets(before);
    AddEntryPicture(inside);
  }
  if (!before.empty()) RenderBrackets(before);
}

void MarkupRenderer::RenderBrackets(std::string_view text) {
  size_t pos = 0;
  std::string before, code;
  // Text and codes drawn as text gather here, so a keyword match may span
  // them; a picture ends the run.
  std::string run;
  run.reserve(text.size());  // it holds at most the text again
  while (NextBracket(text, pos, &before, &code)) {
    run += before;
    // A Unicode code ends at its first "]": "[U+4E00]]" is the code and "]".
    std::string_view after;
    std::optional<char32_t> cp = glyph::CodeValue(code);
    if (!cp && code.size() > 1 && code.back() == ']') {
      cp = glyph::CodeValue(std::string_view(code).substr(0, code.size() - 1));
      if (cp) after = "]";
    }
    const std::string_view name =
        after.empty() ? std::string_view(code) : std::string_view(code).substr(0, code.size() - 1);
    if (cp && glyph::Drawable(*cp)) {
      // Written as it stands: the canvas draws the code as the character.
      run += "[";
      run += name;
      run += "]";
      run += after;
      continue;
    }
    if (!cp && ctx_.table) {
      // A code the table maps to a character is drawn as that character.
      if (auto mapped = ctx_.table->CharFor(code); mapped && glyph::Drawable(*mapped)) {
        RenderHighlighted(run);
        run.clear();
        ctx_.sink->AddText(glyph::CodeFor(*mapped), ctx_.content_style);
        continue;
      }
    }
    const FQzItem* item = ctx_.table ? ctx_.table->FindPicture(name) : nullptr;
    if (item) {
      RenderHighlighted(run);
      run.clear();
      AddGlyph(*item);
      run += after;
    } else {
      // An unknown code is shown as written and may hold the keyword.
      run += '[';
      run += code;
      run += ']';
      RenderHighlighted(run);
      run.clear();
    }
  }
  run += before;
  if (!run.empty()) RenderHighlighted(run);
}

void MarkupRenderer::RenderHighlighted(std::string_view text) {
  auto find = [this](std::string_view hay, std::string_view key) {
    return ctx_.case_insensitive ? gbk::FindNoCase(hay, key) : gbk::FindExact(hay, key);
  };
  constexpr size_t kUnknown = std::string_view::npos - 1;
  constexpr size_t kNone = std::string_view::npos;
  // Each keyword's next match in text, kept until the scan passes it: a form
  // that never occurs is searched once, not once per hit of another form.
  const size_t n = 1 + ctx_.keywords.size();
  next_.assign(n, kUnknown);
  auto key_at = [this](size_t i) {
    return i == 0 ? ctx_.keyword : std::string_view(ctx_.keywords[i - 1]);
  };
  const bool codes = text.find("[U+") != std::string_view::npos;
  size_t at = 0;
  while (at < text.size()) {
    size_t m = kNone;
    std::string_view key;
    for (size_t i = 0; i < n; ++i) {
      const std::string_view k = key_at(i);
      if (k.empty()) continue;
      if (next_[i] == kUnknown || (next_[i] != kNone && next_[i] < at)) {
        const size_t r = find(text.substr(at), k);
        next_[i] = r == kNone ? kNone : at + r;
      }
      const size_t mk = next_[i];
      if (mk < m || (mk == m && mk != kNone && k.size() > key.size())) {
        m = mk;
        key = k;
      }
    }
    if (m == kNone) break;
    size_t end = m + key.size();
    // A match that cuts a glyph code marks all of it: a code is one
    // character on the screen.
    if (codes) {
      size_t start = m;
      if (CodeAround(text, m, &start, nullptr)) m = std::max(start, at);
      CodeAround(text, end, nullptr, &end);
    }
    if (m > at) ctx_.sink->AddText(text.substr(at, m - at), ctx_.content_style);
    ctx_.sink->AddText(text.substr(m, end - m), kKeywordStyle);
    at = end;
  }
  if (at < text.size()) ctx_.sink->AddText(text.substr(at), ctx_.content_style);
}

void MarkupRenderer::AddEntryPicture(std::string_view name) {
  const std::string folder = ctx_.dict_dir + "images/";
  const std::string file = WithSlashes(name);
  std::unique_ptr<LoadedPicture> pic;
  if (HasPictureExtension(file) && StaysInFolder(file) && ctx_.loader)
    pic = ctx_.loader->Load(PicturePath(folder, file));
  if (!pic) {
    if (ctx_.show_message)
      ctx_.show_message("Open Picture Error:" + FileNameToGbk(folder) + std::string(name));
  } else if (!pic->Empty()) {
    pic->SetTransparent(true);
    ctx_.sink->AddPicture(&pic->Graphic());
    ctx_.pictures->push_back(std::move(pic));
    return;
  }
  ctx_.sink->AddText("[PIC:" + std::string(name) + "]", ctx_.content_style);
}

void MarkupRenderer::AddGlyph(const FQzItem& item) {
  const std::string text = "[" + item.Zz + "]";
  if (auto it = glyphs_.find(&item); it != glyphs_.end()) {
    if (it->second) {
      ctx_.sink->AddQz(text, it->second);
    } else {
      ctx_.sink->AddText(text, ctx_.content_style);
    }
    return;
  }
  std::unique_ptr<LoadedPicture> pic = ctx_.loader ? item.LoadPicture(*ctx_.loader) : nullptr;
  if (pic && !pic->Empty()) {
    pic->SetTransparent(true);
    ctx_.sink->AddQz(text, &pic->Graphic());
    glyphs_[&item] = &pic->Graphic();
    ctx_.pictures->push_back(std::move(pic));
    return;
  }
  glyphs_[&item] = nullptr;
  ctx_.sink->AddText(text, ctx_.content_style);
}

}  // namespace mireth::entry
