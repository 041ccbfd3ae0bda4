// Scrolling: vertical in steps of VSmallStep pixels, horizontal in pixels.
#include <algorithm>

#include "docview/docview.h"

namespace mireth::docview {

// Copies the scroll state into both bar descriptions and hands them to the host. The vertical bar
// counts steps, so its page is the client height in whole steps: a height of 100 with a step of 10
// gives 10. A step of 0 is taken as 1 so the division cannot be by zero.
void TDocView::SetScrollBarsState() {
  if (!host_) return;
  int step = state_.scroll.v_small_step > 0 ? state_.scroll.v_small_step : 1;
  int ch = host_->ClientHeight();
  int cw = host_->ClientWidth();
  state_.scroll.vbar.min = 0;
  state_.scroll.vbar.max = state_.scroll.height;
  state_.scroll.vbar.page = std::max(0, ch) / step;
  state_.scroll.vbar.pos = state_.scroll.v_pos;
  // Enabled while height − page + 1 is positive, which is the same range GetVScrollMax gives.
  state_.scroll.vbar.enabled = state_.scroll.height - state_.scroll.vbar.page + 1 > 0;
  state_.scroll.vbar.visible = v_scroll_visible_;
  state_.scroll.hbar.min = 0;
  // The horizontal range is in pixels, 0 to width − 1.
  state_.scroll.hbar.max = state_.scroll.width - 1;
  state_.scroll.hbar.page = std::max(0, cw);
  state_.scroll.hbar.pos = state_.scroll.h_pos;
  state_.scroll.hbar.enabled = state_.scroll.width > state_.scroll.hbar.page;
  state_.scroll.hbar.visible = true;
  host_->SetScrollBars(state_.scroll.vbar, state_.scroll.hbar);
}

void TDocView::UpdateScrollBars(int width, int height) {
  state_.scroll.width = width;
  state_.scroll.height = height;
  SetScrollBarsState();
}

// The largest top step. A height of 50 steps in a 100-pixel client with a step of 10 gives 50 − 10
// + 1 = 41; without a host or a positive step it is 0.
int TDocView::GetVScrollMax() const {
  if (!host_ || state_.scroll.v_small_step <= 0) return 0;
  return state_.scroll.height - std::max(0, host_->ClientHeight()) / state_.scroll.v_small_step + 1;
}

void TDocView::SetVPos(int p) {
  if (!host_ || state_.scroll.v_small_step <= 0) return;
  // Clamped to 0..GetVScrollMax, so kBottom's request of height lands on the last full page.
  int np = std::clamp(p, 0, std::max(0, GetVScrollMax()));
  if (np != state_.scroll.v_pos) {
    // dy is positive when moving up: going from step 5 to step 3 with a step of 10 moves the
    // content 20 pixels down.
    int dy = (state_.scroll.v_pos - np) * state_.scroll.v_small_step;
    state_.scroll.v_pos = np;
    SetScrollBarsState();
    host_->ScrollContent(0, dy);
  }
  // The listener is called even when the position did not change, as long as there is a host and a
  // positive step.
  if (on_v_scrolled_) on_v_scrolled_();
}

void TDocView::SetHPos(int p) {
  if (!host_) return;
  // The range ends where the right edge meets the client width, so a document narrower than the
  // client cannot scroll.
  int np = std::clamp(p, 0, std::max(0, state_.scroll.width - host_->ClientWidth()));
  if (np == state_.scroll.h_pos) return;
  int dx = state_.scroll.h_pos - np;
  state_.scroll.h_pos = np;
  SetScrollBarsState();
  host_->ScrollContent(dx, 0);
}

// Lines move one step and pages ten steps. Thumb dragging is followed only while tracking_ is set;
// the final thumb position always applies.
void TDocView::VScroll(ScrollCommand cmd, int pos) {
  switch (cmd) {
    case ScrollCommand::kLineUp:
      SetVPos(state_.scroll.v_pos - 1);
      break;
    case ScrollCommand::kLineDown:
      SetVPos(state_.scroll.v_pos + 1);
      break;
    case ScrollCommand::kPageUp:
      SetVPos(state_.scroll.v_pos - 10);
      break;
    case ScrollCommand::kPageDown:
      SetVPos(state_.scroll.v_pos + 10);
      break;
    case ScrollCommand::kThumbTrack:
      if (tracking_) SetVPos(pos);
      break;
    case ScrollCommand::kThumbPosition:
      SetVPos(pos);
      break;
    case ScrollCommand::kTop:
      SetVPos(0);
      break;
    case ScrollCommand::kBottom:
      SetVPos(state_.scroll.height);
      break;
  }
}

void TDocView::HScroll(ScrollCommand cmd, int pos) {
  switch (cmd) {
    case ScrollCommand::kLineUp:
      // Horizontal lines and pages move v_small_step pixels per line.
      SetHPos(state_.scroll.h_pos - state_.scroll.v_small_step);
      break;
    case ScrollCommand::kLineDown:
      SetHPos(state_.scroll.h_pos + state_.scroll.v_small_step);
      break;
    case ScrollCommand::kPageUp:
      SetHPos(state_.scroll.h_pos - 10 * state_.scroll.v_small_step);
      break;
    case ScrollCommand::kPageDown:
      SetHPos(state_.scroll.h_pos + 10 * state_.scroll.v_small_step);
      break;
    case ScrollCommand::kThumbTrack:
      if (tracking_) SetHPos(pos);
      break;
    case ScrollCommand::kThumbPosition:
      SetHPos(pos);
      break;
    case ScrollCommand::kTop:
      SetHPos(0);
      break;
    case ScrollCommand::kBottom:
      SetHPos(state_.scroll.width);
      break;
  }
}

}  // namespace mireth::docview
