// Scrolling: vertical in steps of VSmallStep pixels, horizontal in pixels.
#include <algorithm>

#include "docview/docview.h"

namespace mireth::docview {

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
    case ScrollCommand::kLineUp:
      SetVPos(v_pos_ - 1);
      break;
    case ScrollCommand::kLineDown:
      SetVPos(v_pos_ + 1);
      break;
    case ScrollCommand::kPageUp:
      SetVPos(v_pos_ - 10);
      break;
    case ScrollCommand::kPageDown:
      SetVPos(v_pos_ + 10);
      break;
    case ScrollCommand::kThumbTrack:
      if (Tracking) SetVPos(pos);
      break;
    case ScrollCommand::kThumbPosition:
      SetVPos(pos);
      break;
    case ScrollCommand::kTop:
      SetVPos(0);
      break;
    case ScrollCommand::kBottom:
      SetVPos(scroll_height_);
      break;
  }
}

void TDocView::HScroll(ScrollCommand cmd, int pos) {
  switch (cmd) {
    case ScrollCommand::kLineUp:
      SetHPos(h_pos_ - v_small_step_);
      break;
    case ScrollCommand::kLineDown:
      SetHPos(h_pos_ + v_small_step_);
      break;
    case ScrollCommand::kPageUp:
      SetHPos(h_pos_ - 10 * v_small_step_);
      break;
    case ScrollCommand::kPageDown:
      SetHPos(h_pos_ + 10 * v_small_step_);
      break;
    case ScrollCommand::kThumbTrack:
      if (Tracking) SetHPos(pos);
      break;
    case ScrollCommand::kThumbPosition:
      SetHPos(pos);
      break;
    case ScrollCommand::kTop:
      SetHPos(0);
      break;
    case ScrollCommand::kBottom:
      SetHPos(scroll_width_);
      break;
  }
}

}  // namespace mireth::docview
