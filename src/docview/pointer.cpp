// Pointer and keys: jump clicks, hover, auto-scroll while selecting, the
// word events, scrolling and copy keys.
#include <algorithm>

#include "base/gbk.h"
#include "docview/docview.h"

namespace mireth::docview {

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
      if (j.JumpIndex == jump_index && j.PieceNo >= 0 &&
          j.PieceNo < static_cast<int>(pieces_.size()))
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
  SetVPos(v_pos_ + auto_scroll_step_);
  MouseMove(last_move_x_, last_move_y_);
}

bool TDocView::KeyDown(Key key, bool ctrl) {
  if (ctrl && (key == Key::kC || key == Key::kInsert) && SelectionExists()) {
    CopyText();
    return true;
  }
  switch (key) {
    case Key::kPageUp:
      VScroll(ScrollCommand::kPageUp);
      break;
    case Key::kPageDown:
      VScroll(ScrollCommand::kPageDown);
      break;
    case Key::kHome:
      VScroll(ScrollCommand::kTop);
      break;
    case Key::kEnd:
      VScroll(ScrollCommand::kBottom);
      break;
    case Key::kUp:
      VScroll(ScrollCommand::kLineUp);
      break;
    case Key::kDown:
      VScroll(ScrollCommand::kLineDown);
      break;
    case Key::kLeft:
      HScroll(ScrollCommand::kLineUp);
      break;
    case Key::kRight:
      HScroll(ScrollCommand::kLineDown);
      break;
    default:
      break;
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
