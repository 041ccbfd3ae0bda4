// Pointer and keys: jump clicks, hover, auto-scroll while selecting, the
// word events, scrolling and copy keys.
#include <algorithm>

#include "base/gbk.h"
#include "docview/docview.h"

namespace mireth::docview {

void TDocView::Repaint() {
  if (host_) host_->InvalidateAll();
}

// The flag is cleared even without a host, so the next MouseDown can start a fresh timer.
void TDocView::StopScrollTimer() {
  if (state_.pointer.timer_running && host_) host_->StopTimer();
  state_.pointer.timer_running = false;
}

void TDocView::InvalidateJumpRect(int jump_index) {
  if (!host_) return;
  if (style_ && style_->FullRedraw) {
    host_->InvalidateAll();
  } else {
    // Every piece of the jump's item takes the hover colour together, so
    // all of them are repainted, not only the one under the pointer.
    const auto& pieces = layout_.Pieces();
    // First the item of a piece holding the jump is found. Then every jump rectangle of that item
    // is invalidated, each shifted into client coordinates and widened by 5 pixels on every side.
    int item = -1;
    for (const TJumpInfo& j : layout_.Jumps())
      if (j.JumpIndex == jump_index && j.PieceNo >= 0 &&
          j.PieceNo < static_cast<int>(pieces.size()))
        item = pieces[j.PieceNo].ItemNo;
    int vy = state_.scroll.v_pos * state_.scroll.v_small_step;
    for (const TJumpInfo& j : layout_.Jumps()) {
      bool same = j.JumpIndex == jump_index ||
                  (item >= 0 && j.PieceNo >= 0 && j.PieceNo < static_cast<int>(pieces.size()) &&
                   pieces[j.PieceNo].ItemNo == item);
      if (!same) continue;
      host_->Invalidate(Rect{j.Left - state_.scroll.h_pos - 5, j.Top - vy - 5,
                             j.Left + j.Width - state_.scroll.h_pos + 5,
                             j.Top + j.Height - vy + 5});
    }
  }
  host_->Update();
}

void TDocView::MouseDown(MouseButton button, int x, int y) {
  if (button != MouseButton::kLeft) return;
  state_.pointer.last_press_x = x;
  state_.pointer.last_press_y = y;
  // A client point becomes a layout point by adding the horizontal scroll and the vertical scroll
  // converted to pixels.
  int dx = x + state_.scroll.h_pos, dy = y + state_.scroll.v_pos * state_.scroll.v_small_step;
  // The pressed jump is remembered so that MouseUp fires a jump only when the button is released
  // over that same jump.
  state_.pointer.pressed_jump = layout_.JumpAt(dx, dy);
  if (allow_selection_) {
    SelPos hit = FindItemForSel(dx, dy);
    state_.selection.anchor = state_.selection.focus = hit;
    // A press outside any text does not start a selection drag. The 100 ms timer drives
    // auto-scroll while the button is held down.
    state_.selection.selecting = hit.piece != -1;
    Repaint();
    if (!state_.pointer.timer_running && host_) {
      host_->StartTimer(100);
      state_.pointer.timer_running = true;
    }
  }
  // In single-click mode the word under the press goes to the double-click handler at once.
  if (single_click_ && on_dbl_click_) {
    int style = 0;
    std::string w = WordAt(x, y, style);
    if (!w.empty()) on_dbl_click_(w, style);
  }
}

void TDocView::MouseMove(int x, int y) {
  int ch = host_ ? host_->ClientHeight() : 0;
  // The auto-scroll step is 1 line per tick within 20 pixels outside the client area and 10 lines
  // beyond that; for example, y = -25 gives -10.
  state_.pointer.auto_scroll_step = 0;
  if (y < 0) state_.pointer.auto_scroll_step = y < -20 ? -10 : -1;
  if (y > ch) state_.pointer.auto_scroll_step = y > ch + 20 ? 10 : 1;

  if (state_.selection.selecting) {
    state_.pointer.last_move_x = x;
    state_.pointer.last_move_y = y;
    // The focus point is clamped at the bottom edge, so dragging below the view selects up to the
    // last visible row while the timer scrolls.
    int yy = std::min(y, ch);
    state_.selection.focus = FindItemForSel(x + state_.scroll.h_pos,
                                            yy + state_.scroll.v_pos * state_.scroll.v_small_step);
    Repaint();
  }

  int j =
      layout_.JumpAt(x + state_.scroll.h_pos, y + state_.scroll.v_pos * state_.scroll.v_small_step);
  if (j != -1) {
    if (host_) host_->SetCursorShape(CursorShape::kJump);
    // The handler receives the jump number offset by first_jump_no_, and only when the jump under
    // the pointer changes.
    if (on_mouse_move_ && j != state_.pointer.hover_jump) on_mouse_move_(j + first_jump_no_);
    // When the pointer moves straight from one jump to another, the old jump's highlight is
    // removed before hover_jump is replaced.
    if (state_.pointer.hover_active && state_.pointer.hover_jump != -1 &&
        j != state_.pointer.hover_jump) {
      state_.pointer.hover_active = false;
      InvalidateJumpRect(state_.pointer.hover_jump);
    }
    state_.pointer.hover_jump = j;
    // Highlighting happens only when the style table has a hover colour.
    if (style_ && style_->HoverColor != clNone && !state_.pointer.hover_active) {
      state_.pointer.hover_active = true;
      InvalidateJumpRect(state_.pointer.hover_jump);
    }
    return;
  }
  if (host_) host_->SetCursorShape(CursorShape::kIBeam);
  LeaveHoveredJump();
  if (state_.selection.selecting) Repaint();
}

void TDocView::MouseLeave() { LeaveHoveredJump(); }

// Ends any hover highlight and reports -1 to the move handler. hover_jump is reset to -1 only when
// a move handler is set.
void TDocView::LeaveHoveredJump() {
  if (state_.pointer.hover_active && state_.pointer.hover_jump != -1) {
    state_.pointer.hover_active = false;
    InvalidateJumpRect(state_.pointer.hover_jump);
  }
  if (on_mouse_move_ && state_.pointer.hover_jump != -1) {
    state_.pointer.hover_jump = -1;
    on_mouse_move_(-1);
  }
}

void TDocView::MouseUp(MouseButton button, int x, int y) {
  StopScrollTimer();
  state_.pointer.last_press_x = x;
  state_.pointer.last_press_y = y;
  int ch = host_ ? host_->ClientHeight() : 0;
  // Releasing the button finishes the drag: the focus is fixed at the release point and the select
  // callback runs.
  if (state_.selection.selecting && button == MouseButton::kLeft) {
    int yy = std::min(y, ch);
    state_.selection.focus = FindItemForSel(x + state_.scroll.h_pos,
                                            yy + state_.scroll.v_pos * state_.scroll.v_small_step);
    state_.selection.selecting = false;
    Repaint();
    if (on_select_) on_select_();
  }
  if (button == MouseButton::kRight) {
    if (on_right_click_) {
      int style = 0;
      std::string w = WordAt(x, y, style);
      if (!w.empty()) on_right_click_(w, style, x, y);
    }
    return;
  }
  if (button != MouseButton::kLeft) return;
  int pressed = state_.pointer.pressed_jump;
  state_.pointer.pressed_jump = -1;
  // A jump fires only if the release lands inside a rectangle of the same jump that was pressed;
  // points on the edges count as inside.
  if (pressed == -1 || !on_jump_) return;
  int dx = x + state_.scroll.h_pos, dy = y + state_.scroll.v_pos * state_.scroll.v_small_step;
  for (const TJumpInfo& j : layout_.Jumps()) {
    if (j.JumpIndex == pressed && dx >= j.Left && dx <= j.Left + j.Width && dy >= j.Top &&
        dy <= j.Top + j.Height) {
      // Last: the handler usually clears and rebuilds this view.
      on_jump_(pressed + first_jump_no_);
      return;
    }
  }
}

// DblClick takes no point, so the word is looked up at the last point recorded by MouseDown or
// MouseUp.
void TDocView::DblClick() {
  if (single_click_ || !on_dbl_click_) return;
  int style = 0;
  std::string w = WordAt(state_.pointer.last_press_x, state_.pointer.last_press_y, style);
  if (!w.empty()) on_dbl_click_(w, style);
}

// Each tick scrolls by the step MouseMove computed, then replays the last move so the selection
// follows the scrolled text.
void TDocView::TimerTick() {
  if (state_.pointer.auto_scroll_step == 0) return;
  SetVPos(state_.scroll.v_pos + state_.pointer.auto_scroll_step);
  MouseMove(state_.pointer.last_move_x, state_.pointer.last_move_y);
}

// Returns true only when the copy shortcut was handled; the scroll keys act but still return
// false.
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

std::string TDocView::WordAt(int x, int y, int& style) {
  int p = layout_.PieceUnder(x + state_.scroll.h_pos,
                             y + state_.scroll.v_pos * state_.scroll.v_small_step);
  if (p < 0) return {};
  const TDrawLineInfo& d = layout_.Pieces()[p];
  if (d.ItemNo < 0 || d.ItemNo >= GetLineCount()) return {};
  style = items()[d.ItemNo].Info.ItemStyle;
  const std::string& t = d.Text;
  // Without a host there is no canvas to measure with, so the whole piece text is returned.
  if (t.empty() || !host_) return t;
  Canvas& c = host_->LayoutCanvas();
  if (!style_) return {};
  style_->SelectFont(c, style);
  // at is the number of the piece's bytes that fit left of the pointer.
  size_t at = c.FitBytes(t, x + state_.scroll.h_pos - d.Left);
  // Character starts, so that a trail byte is never taken for a delimiter.
  std::vector<size_t> starts;
  for (size_t i = 0; i < t.size(); i += gbk::CharLen(t, i)) starts.push_back(i);
  auto is_delim = [&](size_t i) {
    return gbk::CharLen(t, i) == 1 && delimiters_.find(t[i]) != std::string::npos;
  };
  // k is the last character start at or before at. For example, starts {0,1,3} with at = 2 give k
  // = 1, the two-byte character at byte 1.
  size_t k = std::upper_bound(starts.begin(), starts.end(), at) - starts.begin();
  if (k > 0) --k;
  // A pointer on a delimiter yields no word.
  if (is_delim(starts[k])) return {};
  size_t a = k, b = k;
  while (a > 0 && !is_delim(starts[a - 1])) --a;
  while (b + 1 < starts.size() && !is_delim(starts[b + 1])) ++b;
  // The word runs from the character after the previous delimiter up to the next delimiter or the
  // end of the piece.
  size_t end = b + 1 < starts.size() ? starts[b + 1] : t.size();
  return t.substr(starts[a], end - starts[a]);
}

}  // namespace mireth::docview
