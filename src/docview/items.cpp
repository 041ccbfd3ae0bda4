// The document: appending items, clearing, sharing with a printing view.
#include <algorithm>

#include "base/gbk.h"
#include "docview/docview.h"

namespace mireth::docview {

namespace {}  // namespace

TDocView::TDocView(ViewHost* host) { SetHost(host); }

// Passing nullptr to SetStyle removes this view from the style's users_ list, so the style keeps
// no pointer to a destroyed view.
TDocView::~TDocView() {
  StopScrollTimer();
  SetStyle(nullptr);
}

void TDocView::SetHost(ViewHost* host) {
  host_ = host;
  if (!host_) return;
  v_small_step_ = 10;
  v_pos_ = 0;
  h_pos_ = 0;
  // Passes the client height counted in small steps, so 100 pixels at a step of 10 give 10.
  UpdateScrollBars(host_->ClientWidth(), host_->ClientHeight() / v_small_step_);
}

void TDocView::SetStyle(TDVStyle* style) {
  if (style_ == style) return;
  if (style_) std::erase(style_->users_, this);
  style_ = style;
  if (style_) style_->users_.push_back(this);
}

TItem& TDocView::NewItem(std::string_view text, int style) {
  TItem& it = own_items_.emplace_back();
  it.Text = std::string(text);
  it.Info.ItemStyle = style;
  return it;
}

// True when there are no items yet or the last one (shared or own) is a break or a picture, so the
// next Add starts its own line instead of continuing.
bool TDocView::PrevStartsBand() const {
  const auto& its = items();
  if (its.empty()) return true;
  int s = its.back().Info.ItemStyle;
  return s == kItemBreak || s == kItemPicture;
}

void TDocView::Add(std::string_view text, int style) {
  // A view that shares another's items never appends, since those items belong to the owner.
  if (shared_) return;
  bool cont = !PrevStartsBand();
  NewItem(text, style).Info.ContinuesLine = cont;
}

void TDocView::AddFromNewLine(std::string_view text, int style) {
  if (shared_) return;
  NewItem(text, style);
}

void TDocView::AddCenterLine(std::string_view text, int style) {
  if (shared_) return;
  NewItem(text, style).Info.Centered = true;
}

// Line breaks: CR LF, LF CR, a lone CR and a lone LF each count as one. The
// text is walked once, by two byte searches, without collecting its lines:
// an entry hands over thousands of short runs.
template <class First, class Next>
void TDocView::SplitLines(std::string_view text, First first, Next next, bool empty_adds_one) {
  // For "a\r\nb\nc\r" (n = 7): CR at 1 pairs with LF at 2, giving first("a") and start 3; LF at 4
  // gives next("b") and start 5; CR at 6 gives next("c") and start 7, so nothing trails.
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
    // Only a search position the break has passed is searched again; the other still points at a
    // later break.
    if (cr != npos && cr < start) cr = text.find('\r', start);
    if (lf != npos && lf < start) lf = text.find('\n', start);
  }
  // With no break the whole text goes to first; empty text adds a line only when empty_adds_one is
  // set, so AddTextFromNewLine("") adds one empty line while AddText("") adds none.
  if (first_line) {
    if (n > 0 || empty_adds_one) first(text);
  } else if (start < n) {
    next(text.substr(start));  // a trailing break adds nothing
  }
}

void TDocView::AddText(std::string_view text, int style) {
  SplitLines(
      text, [&](std::string_view t) { Add(t, style); },
      [&](std::string_view t) { AddFromNewLine(t, style); }, false);
}

void TDocView::AddTextFromNewLine(std::string_view text, int style) {
  auto nl = [&](std::string_view t) { AddFromNewLine(t, style); };
  SplitLines(text, nl, nl, true);
}

int TDocView::AddBreak() {
  if (shared_) return -1;
  NewItem("", kItemBreak);
  return GetLineCount() - 1;
}

int TDocView::AddPicture(const Picture* picture) {
  if (shared_) return -1;
  TItem& it = NewItem("", kItemPicture);
  it.Info.Centered = true;
  it.Info.Graphic = picture;
  return GetLineCount() - 1;
}

void TDocView::AddQz(std::string_view text, const Picture* picture) {
  if (shared_) return;
  bool cont = !PrevStartsBand();
  TItem& it = NewItem(text, kItemQz);
  it.Info.ContinuesLine = cont;
  it.Info.Graphic = picture;
}

void TDocView::Clear() {
  Deselect();
  // A sharing view leaves the owner's items alone and drops only its own layout and pointer state.
  if (!shared_) own_items_.clear();
  StopScrollTimer();
  pieces_.clear();
  jumps_.clear();
  next_jump_index_ = 0;
  // Pointer state refers to jumps that no longer exist.
  hover_jump_ = -1;
  hover_active_ = false;
  pressed_jump_ = -1;
}

void TDocView::ShareItemsOf(const TDocView& owner) {
  own_items_.clear();
  // The owner's vector is referenced rather than copied, so the owner must outlive this view's use
  // of it.
  shared_ = &owner.own_items_;
  pieces_.clear();
  jumps_.clear();
  // The old selection named pieces that were just dropped.
  anchor_ = focus_ = SelPos{};
}

std::string TDocView::GetJumpString(int jump_no) const {
  // Done in long so the subtraction cannot overflow int. With FirstJumpNo 10, jump number 11 gives
  // index 1; anything outside the jumps gives an empty string.
  long idx = static_cast<long>(jump_no) - FirstJumpNo;
  if (idx < 0 || idx >= static_cast<long>(jumps_.size())) return {};
  return jumps_[idx].Text;
}

}  // namespace mireth::docview
