// The view's own part of the document and the layout: attaching a host and
// a style, clearing, sharing the items with a printing view, and laying the
// document out for the client area with the scroll bars that follow.
#include "docview/docview.h"

#include <algorithm>

namespace mireth::docview {

namespace {

constexpr int kMaxScrollSteps = 30000;
constexpr int kDefaultStep = 10;

}  // namespace

TDocView::TDocView(ViewHost* host) { SetHost(host); }

TDocView::~TDocView() {
  StopScrollTimer();
  SetStyle(nullptr);
}

void TDocView::SetHost(ViewHost* host) {
  host_ = host;
  if (!host_) return;
  TScrollState& sc = state_.scroll;
  sc.v_small_step = kDefaultStep;
  sc.v_pos = 0;
  sc.h_pos = 0;
  UpdateScrollBars(host_->ClientWidth(), host_->ClientHeight() / sc.v_small_step);
}

void TDocView::SetStyle(TDVStyle* style) {
  if (style_ == style) return;
  if (style_) std::erase(style_->users_, this);
  style_ = style;
  if (style_) style_->users_.push_back(this);
}

void TDocView::Clear() {
  Deselect();
  if (!shared_) doc_.Clear();
  StopScrollTimer();
  layout_.Clear();
  // Pointer state refers to jumps that no longer exist.
  TPointerState& pt = state_.pointer;
  pt.hover_jump = -1;
  pt.hover_active = false;
  pt.pressed_jump = -1;
}

void TDocView::ShareItemsOf(const TDocView& owner) {
  doc_.Clear();
  shared_ = &owner.doc_;
  layout_.Clear();
  state_.selection.anchor = state_.selection.focus = SelPos{};
}

std::string TDocView::GetJumpString(int jump_no) const {
  const auto& jumps = layout_.Jumps();
  long idx = static_cast<long>(jump_no) - first_jump_no_;
  if (idx < 0 || idx >= static_cast<long>(jumps.size())) return {};
  return jumps[idx].Text;
}

int TDocView::GetMaxPictureWidth() const {
  int w = 0;
  for (const TItem& it : items())
    if (it.Info.ItemStyle == kItemPicture && it.Info.Graphic)
      w = std::max(w, it.Info.Graphic->Width());
  return w;
}

void TDocView::Format() { Relayout(LayoutKind::kFull, 0); }

void TDocView::Resized() {
  Relayout(LayoutKind::kResize, 0);
  if (on_resized_) on_resized_();
}

void TDocView::Relayout(LayoutKind kind, int depth) {
  TScrollState& sc = state_.scroll;
  if (!host_ || sc.v_small_step == 0 || !style_ || layout_running_ || depth > 1) return;
  layout_running_ = true;
  ItemPos sel_start, sel_end;
  if (depth == 0) StoreSelBounds(sel_start, sel_end);
  int remembered = sc.v_pos * sc.v_small_step;
  int client_w = host_->ClientWidth(), client_h = host_->ClientHeight();

  int base = std::max(client_w - left_margin_ - right_margin_, GetMaxPictureWidth());
  if (base < min_text_width_) base = min_text_width_;
  const int text_width = (max_text_width_ >= 1 && max_text_width_ < base) ? max_text_width_ : base;

  if (!(kind == LayoutKind::kResize && text_width == layout_.TextWidth())) {
    Canvas& canvas = host_->LayoutCanvas();
    TScreenAndDevice sad;
    InfoAboutSaD(sad, canvas);
    sad.LeftMarginDev = ScaleX(sad, left_margin_);
    LayoutSettings settings;
    settings.text_width = text_width;
    settings.line_break_rule = line_break_rule_;
    settings.images = (display_options_ & dvdoImages) != 0;
    layout_.Build(items(), shared_ ? nullptr : &doc_, *style_, canvas, sad, settings);

    // Keep the vertical range near 30000 steps at most; a short document
    // gets the normal step back after a tall one.
    const int text_height = layout_.TextHeight();
    sc.v_small_step =
        text_height / kDefaultStep > kMaxScrollSteps ? text_height / kMaxScrollSteps : kDefaultStep;
  }

  sc.v_pos = 0;
  sc.h_pos = 0;
  UpdateScrollBars(base + left_margin_ + right_margin_, layout_.TextHeight() / sc.v_small_step);

  if (host_->ClientWidth() != client_w || host_->ClientHeight() != client_h) {
    // A scroll bar came or went: lay out again for the new client area.
    layout_running_ = false;
    ScrollTo(remembered);
    Relayout(kind, depth + 1);
    layout_running_ = true;
  } else if (kind == LayoutKind::kResize) {
    ScrollTo(remembered);
    host_->InvalidateAll();
  }

  if (depth == 0) RestoreSelection(sel_start, sel_end);
  layout_running_ = false;
}

}  // namespace mireth::docview
