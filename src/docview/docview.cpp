// Items, scrolling, pointer and keys of the document view.
#include "docview/docview.h"

#include <algorithm>

#include "base/gbk.h"

namespace mireth::docview {

namespace {

// Splits text at line breaks (CR LF, LF CR, lone CR, lone LF each count as
// one) into its lines.
std::vector<std::string_view> SplitAtBreaks(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    lines.push_back(text.substr(start, i - start));
    char pair = c == '\r' ? '\n' : '\r';
    i += (i + 1 < text.size() && text[i + 1] == pair) ? 2 : 1;
    start = i;
  }
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

TDocView::TDocView(ViewHost* host) { SetHost(host); }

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
  UpdateScrollBars(host_->ClientWidth(), host_->ClientHeight() / v_small_step_);
}

void TDocView::SetStyle(TDVStyle* style) {
  if (style_ == style) return;
  if (style_) std::erase(style_->users_, this);
  style_ = style;
  if (style_) style_->users_.push_back(this);
}

// ---- Items ----

TItem& TDocView::NewItem(std::string_view text, int style) {
  TItem& it = own_items_.emplace_back();
  it.Text = std::string(text);
  it.Info.ItemStyle = style;
  return it;
}

bool TDocView::PrevStartsBand() const {
  const auto& its = items();
  if (its.empty()) return true;
  int s = its.back().Info.ItemStyle;
  return s == kItemBreak || s == kItemPicture;
}

void TDocView::Add(std::string_view text, int style) {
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

template <class First, class Next>
void TDocView::SplitLines(std::string_view text, First first, Next next, bool empty_adds_one) {
  auto lines = SplitAtBreaks(text);
  if (lines.size() == 1) {
    if (!text.empty() || empty_adds_one) first(text);
    return;
  }
  first(lines[0]);
  for (size_t k = 1; k < lines.size(); ++k) {
    if (k + 1 == lines.size() && lines[k].empty()) break;  // a trailing break adds nothing
    next(lines[k]);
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
  if (!shared_) own_items_.clear();
  StopScrollTimer();
  pieces_.clear();
  jumps_.clear();
  checkpoints_.clear();
  next_jump_index_ = 0;
  // Pointer state refers to jumps that no longer exist.
  hover_jump_ = -1;
  hover_active_ = false;
  pressed_jump_ = -1;
}

void TDocView::ShareItemsOf(const TDocView& owner) {
  own_items_.clear();
  shared_ = &owner.own_items_;
  pieces_.clear();
  jumps_.clear();
  checkpoints_.clear();
  anchor_ = focus_ = SelPos{};
}

std::string TDocView::GetJumpString(int jump_no) const {
  long idx = static_cast<long>(jump_no) - FirstJumpNo;
  if (idx < 0 || idx >= static_cast<long>(jumps_.size())) return {};
  return jumps_[idx].Text;
}

// ---- Scrolling ----

void TDocView::SetScrollBarsState() {
  if (!host_) return;
  int step = v_small_step_ > 0 ? v_small_step_ : 1;
  int ch = host_->ClientHeight();
  int cw = host_->ClientWidth();
  vbar_.min = 0;
  vbar_.max = scroll_height_;
  vbar_.page = std::max(0, ch) / step;
  vbar_.pos = v_pos_;
  vbar_.enabled = scroll_height_ - vbar_.page + 1 > 0;
  vbar_.visible = VScrollVisible;
  hbar_.min = 0;
  hbar_.max = scroll_width_ - 1;
  hbar_.page = std::max(0, cw);
  hbar_.pos = h_pos_;
  hbar_.enabled = scroll_width_ > hbar_.page;
  hbar_.visible = true;
  host_->SetScrollBars(vbar_, hbar_);
}

void TDocView::UpdateScrollBars(int width, int height) {
  scroll_width_ = width;
  scroll_height_ = height;
  SetScrollBarsState();
}

int TDocView::GetVScrollMax() const {
  if (!host_ || v_small_step_ <= 0) return 0;
  return scroll_height_ - std::max(0, host_->ClientHeight()) / v_small_step_ + 1;
}

void TDocView::SetVPos(int p) {
  if (!host_ || v_small_step_ <= 0) return;
  int np = std::clamp(p, 0, std::max(0, GetVScrollMax()));
  if (np != v_pos_) {
    int dy = (v_pos_ - np) * v_small_step_;
    v_pos_ = np;
    SetScrollBarsState();
    if (BackgroundStyle == TBackgroundStyle::bsStretched || BackgroundStyle == TBackgroundStyle::bsTiled)
      host_->InvalidateAll();
    else
      host_->ScrollContent(0, dy);
  }
  if (OnVScrolled) OnVScrolled();
}

void TDocView::SetHPos(int p) {
  if (!host_) return;
  int np = std::clamp(p, 0, std::max(0, scroll_width_ - host_->ClientWidth()));
  if (np == h_pos_) return;
  int dx = h_pos_ - np;
  h_pos_ = np;
  SetScrollBarsState();
  host_->ScrollContent(dx, 0);
}

void TDocView::VScroll(ScrollCommand cmd, int pos) {
  switch (cmd) {
    case ScrollCommand::kLineUp: SetVPos(v_pos_ - 1); break;
    case ScrollCommand::kLineDown: SetVPos(v_pos_ + 1); break;
    case ScrollCommand::kPageUp: SetVPos(v_pos_ - 10); break;
    case ScrollCommand::kPageDown: SetVPos(v_pos_ + 10); break;
    case ScrollCommand::kThumbTrack:
      if (Tracking) SetVPos(pos);
      break;
    case ScrollCommand::kThumbPosition: SetVPos(pos); break;
    case ScrollCommand::kTop: SetVPos(0); break;
    case ScrollCommand::kBottom: SetVPos(scroll_height_); break;
  }
}

void TDocView::HScroll(ScrollCommand cmd, int pos) {
  switch (cmd) {
    case ScrollCommand::kLineUp: SetHPos(h_pos_ - v_small_step_); break;
    case ScrollCommand::kLineDown: SetHPos(h_pos_ + v_small_step_); break;
    case ScrollCommand::kPageUp: SetHPos(h_pos_ - 10 * v_small_step_); break;
    case ScrollCommand::kPageDown: SetHPos(h_pos_ + 10 * v_small_step_); break;
    case ScrollCommand::kThumbTrack:
      if (Tracking) SetHPos(pos);
      break;
    case ScrollCommand::kThumbPosition: SetHPos(pos); break;
    case ScrollCommand::kTop: SetHPos(0); break;
    case ScrollCommand::kBottom: SetHPos(scroll_width_); break;
  }
}

// ---- Pointer ----

void TDocView::Repaint() {
  if (host_) host_->InvalidateAll();
}

void TDocView::StopScrollTimer() {
  if (timer_running_ && host_) host_->StopTimer();
  timer_running_ = false;
}

int TDocView::JumpAt(int x, int y) const {
  for (const TJumpInfo& j : jumps_)
    if (x >= j.Left && x <= j.Left + j.Width && y >= j.Top && y <= j.Top + j.Height)
      return j.JumpIndex;
  return -1;
}

void TDocView::InvalidateJumpRect(int jump_index) {
  if (!host_) return;
  if (style_ && style_->FullRedraw) {
    host_->InvalidateAll();
  } else {
    // Every piece of the jump's item takes the hover colour together, so
    // all of them are repainted, not only the one under the pointer.
    int item = -1;
    for (const TJumpInfo& j : jumps_)
      if (j.JumpIndex == jump_index && j.PieceNo >= 0 && j.PieceNo < static_cast<int>(pieces_.size()))
        item = pieces_[j.PieceNo].ItemNo;
    int vy = v_pos_ * v_small_step_;
    for (const TJumpInfo& j : jumps_) {
      bool same = j.JumpIndex == jump_index ||
                  (item >= 0 && j.PieceNo >= 0 && j.PieceNo < static_cast<int>(pieces_.size()) &&
                   pieces_[j.PieceNo].ItemNo == item);
      if (!same) continue;
      host_->Invalidate(Rect{j.Left - h_pos_ - 5, j.Top - vy - 5, j.Left + j.Width - h_pos_ + 5,
                             j.Top + j.Height - vy + 5});
    }
  }
  host_->Update();
}

void TDocView::MouseDown(MouseButton button, int x, int y) {
  if (button != MouseButton::kLeft) return;
  last_press_x_ = x;
  last_press_y_ = y;
  int dx = x + h_pos_, dy = y + v_pos_ * v_small_step_;
  pressed_jump_ = JumpAt(dx, dy);
  if (AllowSelection) {
    SelPos hit = FindItemForSel(dx, dy);
    anchor_ = focus_ = hit;
    selecting_ = hit.piece != -1;
    Repaint();
    if (!timer_running_ && host_) {
      host_->StartTimer(100);
      timer_running_ = true;
    }
  }
  if (SingleClick && OnDVDblClick) {
    int style = 0;
    std::string w = WordAt(x, y, style);
    if (!w.empty()) OnDVDblClick(w, style);
  }
}

void TDocView::MouseMove(int x, int y) {
  int ch = host_ ? host_->ClientHeight() : 0;
  auto_scroll_step_ = 0;
  if (y < 0) auto_scroll_step_ = y < -20 ? -10 : -1;
  if (y > ch) auto_scroll_step_ = y > ch + 20 ? 10 : 1;

  if (selecting_) {
    last_move_x_ = x;
    last_move_y_ = y;
    int yy = std::min(y, ch);
    focus_ = FindItemForSel(x + h_pos_, yy + v_pos_ * v_small_step_);
    Repaint();
  }

  int j = JumpAt(x + h_pos_, y + v_pos_ * v_small_step_);
  if (j != -1) {
    if (host_) host_->SetCursorShape(CursorShape::kJump);
    if (OnDVMouseMove && j != hover_jump_) OnDVMouseMove(j + FirstJumpNo);
    if (hover_active_ && hover_jump_ != -1 && j != hover_jump_) {
      hover_active_ = false;
      InvalidateJumpRect(hover_jump_);
    }
    hover_jump_ = j;
    if (style_ && style_->HoverColor != clNone && !hover_active_) {
      hover_active_ = true;
      InvalidateJumpRect(hover_jump_);
    }
    return;
  }
  if (host_) host_->SetCursorShape(CursorShape::kIBeam);
  LeaveHoveredJump();
  if (selecting_) Repaint();
}

void TDocView::MouseLeave() { LeaveHoveredJump(); }

void TDocView::LeaveHoveredJump() {
  if (hover_active_ && hover_jump_ != -1) {
    hover_active_ = false;
    InvalidateJumpRect(hover_jump_);
  }
  if (OnDVMouseMove && hover_jump_ != -1) {
    hover_jump_ = -1;
    OnDVMouseMove(-1);
  }
}

void TDocView::MouseUp(MouseButton button, int x, int y) {
  StopScrollTimer();
  last_press_x_ = x;
  last_press_y_ = y;
  int ch = host_ ? host_->ClientHeight() : 0;
  if (selecting_ && button == MouseButton::kLeft) {
    int yy = std::min(y, ch);
    focus_ = FindItemForSel(x + h_pos_, yy + v_pos_ * v_small_step_);
    selecting_ = false;
    Repaint();
    if (OnSelect) OnSelect();
  }
  if (button == MouseButton::kRight) {
    if (OnDVRightClick) {
      int style = 0;
      std::string w = WordAt(x, y, style);
      if (!w.empty()) OnDVRightClick(w, style, x, y);
    }
    return;
  }
  if (button != MouseButton::kLeft) return;
  int pressed = pressed_jump_;
  pressed_jump_ = -1;
  if (pressed == -1 || !OnJump) return;
  int dx = x + h_pos_, dy = y + v_pos_ * v_small_step_;
  for (const TJumpInfo& j : jumps_) {
    if (j.JumpIndex == pressed && dx >= j.Left && dx <= j.Left + j.Width && dy >= j.Top &&
        dy <= j.Top + j.Height) {
      // Last: the handler usually clears and rebuilds this view.
      OnJump(pressed + FirstJumpNo);
      return;
    }
  }
}

void TDocView::DblClick() {
  if (SingleClick || !OnDVDblClick) return;
  int style = 0;
  std::string w = WordAt(last_press_x_, last_press_y_, style);
  if (!w.empty()) OnDVDblClick(w, style);
}

void TDocView::TimerTick() {
  if (auto_scroll_step_ == 0) return;
  SetVScrollPos(v_pos_ + auto_scroll_step_);
  MouseMove(last_move_x_, last_move_y_);
}

bool TDocView::KeyDown(Key key, bool ctrl) {
  if (ctrl && (key == Key::kC || key == Key::kInsert) && SelectionExists()) {
    CopyText();
    return true;
  }
  switch (key) {
    case Key::kPageUp: VScroll(ScrollCommand::kPageUp); break;
    case Key::kPageDown: VScroll(ScrollCommand::kPageDown); break;
    case Key::kHome: VScroll(ScrollCommand::kTop); break;
    case Key::kEnd: VScroll(ScrollCommand::kBottom); break;
    case Key::kUp: VScroll(ScrollCommand::kLineUp); break;
    case Key::kDown: VScroll(ScrollCommand::kLineDown); break;
    case Key::kLeft: HScroll(ScrollCommand::kLineUp); break;
    case Key::kRight: HScroll(ScrollCommand::kLineDown); break;
    default: break;
  }
  return false;
}

int TDocView::PieceUnder(int x, int y) const {
  int p = FindPieceAtY(y);
  if (p < 0) return -1;
  // Pieces of one line can have different tops; look at the neighbours.
  int n = static_cast<int>(pieces_.size());
  int lo = p, hi = p;
  while (lo > 0 && pieces_[lo - 1].Top + pieces_[lo - 1].Height > pieces_[p].Top) --lo;
  while (hi + 1 < n && pieces_[hi + 1].Top < pieces_[p].Top + pieces_[p].Height) ++hi;
  for (int i = lo; i <= hi; ++i) {
    const TDrawLineInfo& d = pieces_[i];
    if (x >= d.Left && x < d.Left + d.Width && y >= d.Top && y < d.Top + d.Height) return i;
  }
  return -1;
}

std::string TDocView::WordAt(int x, int y, int& style) {
  int p = PieceUnder(x + h_pos_, y + v_pos_ * v_small_step_);
  if (p < 0) return {};
  const TDrawLineInfo& d = pieces_[p];
  if (d.ItemNo < 0 || d.ItemNo >= GetLineCount()) return {};
  style = items()[d.ItemNo].Info.ItemStyle;
  const std::string& t = d.Text;
  if (t.empty() || !host_) return t;
  Canvas& c = host_->LayoutCanvas();
  if (!SelectStyleFont(c, style)) return {};
  size_t at = c.FitBytes(t, x + h_pos_ - d.Left);
  // Character starts, so that a trail byte is never taken for a delimiter.
  std::vector<size_t> starts;
  for (size_t i = 0; i < t.size(); i += gbk::CharLen(t, i)) starts.push_back(i);
  auto is_delim = [&](size_t i) {
    return gbk::CharLen(t, i) == 1 && Delimiters.find(t[i]) != std::string::npos;
  };
  size_t k = std::upper_bound(starts.begin(), starts.end(), at) - starts.begin();
  if (k > 0) --k;
  if (is_delim(starts[k])) return {};
  size_t a = k, b = k;
  while (a > 0 && !is_delim(starts[a - 1])) --a;
  while (b + 1 < starts.size() && !is_delim(starts[b + 1])) ++b;
  size_t end = b + 1 < starts.size() ? starts[b + 1] : t.size();
  return t.substr(starts[a], end - starts[a]);
}

}  // namespace mireth::docview
