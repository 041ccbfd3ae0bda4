// Appending items: the line rules of each kind and the line splitting of
// the text appends.
#include "docview/document.h"

#include <algorithm>

namespace mireth::docview {

namespace {

// Line breaks: CR LF, LF CR, a lone CR and a lone LF each count as one. The
// text is walked once, by two byte searches, without collecting its lines:
// an entry hands over thousands of short runs.
template <class First, class Next>
void SplitLines(std::string_view text, First first, Next next, bool empty_adds_one) {
  constexpr size_t npos = std::string_view::npos;
  const size_t n = text.size();
  size_t start = 0, cr = text.find('\r'), lf = text.find('\n');
  bool first_line = true;
  for (size_t b; (b = std::min(cr, lf)) != npos;) {
    const std::string_view line = text.substr(start, b - start);
    if (first_line) {
      first(line);
      first_line = false;
    } else {
      next(line);
    }
    const char pair = text[b] == '\r' ? '\n' : '\r';
    start = b + (b + 1 < n && text[b + 1] == pair ? 2 : 1);
    if (cr != npos && cr < start) cr = text.find('\r', start);
    if (lf != npos && lf < start) lf = text.find('\n', start);
  }
  if (first_line) {
    if (n > 0 || empty_adds_one) first(text);
  } else if (start < n) {
    next(text.substr(start));  // a trailing break adds nothing
  }
}

}  // namespace

TItem& TDocument::NewItem(std::string_view text, int style) {
  TItem& it = items_.emplace_back();
  it.Text = std::string(text);
  it.Info.ItemStyle = style;
  return it;
}

bool TDocument::PrevStartsBand() const {
  if (items_.empty()) return true;
  int s = items_.back().Info.ItemStyle;
  return s == kItemBreak || s == kItemPicture;
}

void TDocument::Add(std::string_view text, int style) {
  bool cont = !PrevStartsBand();
  NewItem(text, style).Info.ContinuesLine = cont;
}

void TDocument::AddFromNewLine(std::string_view text, int style) { NewItem(text, style); }

void TDocument::AddCenterLine(std::string_view text, int style) {
  NewItem(text, style).Info.Centered = true;
}

void TDocument::AddText(std::string_view text, int style) {
  SplitLines(
      text, [&](std::string_view t) { Add(t, style); },
      [&](std::string_view t) { AddFromNewLine(t, style); }, false);
}

void TDocument::AddTextFromNewLine(std::string_view text, int style) {
  auto nl = [&](std::string_view t) { AddFromNewLine(t, style); };
  SplitLines(text, nl, nl, true);
}

int TDocument::AddBreak() {
  NewItem("", kItemBreak);
  return Count() - 1;
}

int TDocument::AddPicture(const Picture* picture) {
  TItem& it = NewItem("", kItemPicture);
  it.Info.Centered = true;
  it.Info.Graphic = picture;
  return Count() - 1;
}

void TDocument::AddQz(std::string_view text, const Picture* picture) {
  bool cont = !PrevStartsBand();
  TItem& it = NewItem(text, kItemQz);
  it.Info.ContinuesLine = cont;
  it.Info.Graphic = picture;
}

}  // namespace mireth::docview
