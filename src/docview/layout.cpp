// Line layout: items to pieces, jumps and check points.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/gbk.h"
#include "docview/docview.h"
#include "docview/line_break.h"

namespace mireth::docview {

namespace {

// v * num / den rounded to the nearest integer, halves away from zero.
int MulDiv(int v, int num, int den) {
  if (den == 0) return v;
  return static_cast<int>(std::lround(static_cast<double>(v) * num / den));
}

int ScaleX(const TScreenAndDevice& s, int v) { return MulDiv(v, s.DevicePpiX, s.ScreenPpiX); }
int ScaleY(const TScreenAndDevice& s, int v) { return MulDiv(v, s.DevicePpiY, s.ScreenPpiY); }

constexpr int kMaxScrollSteps = 30000;
constexpr int kDefaultStep = 10;

// Largest character boundary of s not above n.
size_t BoundaryAtOrBelow(std::string_view s, size_t n) {
  size_t i = 0;
  while (i < s.size()) {
    size_t next = i + gbk::CharLen(s, i);
    if (next > n) break;
    i = next;
  }
  return i;
}

const TFontInfo kFallbackFont;

}  // namespace

bool TDocView::SelectStyleFont(Canvas& canvas, int style) const {
  if (!style_) return false;
  // A style number outside the table is a caller error; draw it in the
  // default font rather than read outside the table.
  const TFontInfo& f = style_->TextStyles.Has(style) ? style_->TextStyles[style]
                       : style_->TextStyles.Has(0)   ? style_->TextStyles[0]
                                                     : kFallbackFont;
  canvas.SelectFont(f.FontName, f.Size, f.Style, f.CharSet);
  return true;
}

void TDocView::InfoAboutSaD(TScreenAndDevice& sad, Canvas& canvas) const {
  sad.ScreenPpiX = canvas.ScreenPpiX();
  sad.ScreenPpiY = canvas.ScreenPpiY();
  sad.DevicePpiX = canvas.DevicePpiX();
  sad.DevicePpiY = canvas.DevicePpiY();
}

int TDocView::GetMaxPictureWidth() const {
  int w = 0;
  for (const TItem& it : items())
    if (it.Info.ItemStyle == kItemPicture && it.Info.Graphic)
      w = std::max(w, it.Info.Graphic->Width());
  return w;
}

int TDocView::FindPieceAtY(int y) const {
  int n = static_cast<int>(pieces_.size());
  if (n == 0) return -1;
  if (y < pieces_[0].Top + pieces_[0].Height) return 0;
  // Last piece among 1..n-1 whose Top is not greater than y.
  auto it = std::upper_bound(pieces_.begin() + 1, pieces_.end(), y,
                             [](int v, const TDrawLineInfo& d) { return v < d.Top; });
  int p = static_cast<int>(it - pieces_.begin()) - 1;
  return std::max(p, 0);
}

void TDocView::Format() { Layout(LayoutKind::kFull, 0); }

void TDocView::Resized() {
  Layout(LayoutKind::kResize, 0);
  if (OnResized) OnResized();
}

void TDocView::Layout(LayoutKind kind, int depth) {
  if (!host_ || v_small_step_ == 0 || !style_ || layout_running_ || depth > 1) return;
  layout_running_ = true;
  ItemPos sel_start, sel_end;
  if (depth == 0) StoreSelBounds(sel_start, sel_end);
  int remembered = v_pos_ * v_small_step_;
  int old_width = text_width_;
  int client_w = host_->ClientWidth(), client_h = host_->ClientHeight();

  int base = std::max(client_w - LeftMargin - RightMargin, GetMaxPictureWidth());
  if (base < MinTextWidth) base = MinTextWidth;
  text_width_ = (MaxTextWidth >= 1 && MaxTextWidth < base) ? MaxTextWidth : base;

  if (!(kind == LayoutKind::kResize && text_width_ == old_width)) {
    pieces_.clear();
    jumps_.clear();
    next_jump_index_ = 0;
    pen_ = Pen{};
    Canvas& canvas = host_->LayoutCanvas();
    TScreenAndDevice sad;
    InfoAboutSaD(sad, canvas);
    sad.LeftMarginDev = ScaleX(sad, LeftMargin);
    for (int i = 0; i < GetLineCount(); ++i) LayoutItem(i, sad, canvas);
    text_height_ = pen_.baseline + pen_.below + 1;

    // Keep the vertical range near 30000 steps at most; a short document
    // gets the normal step back after a tall one.
    v_small_step_ = text_height_ / kDefaultStep > kMaxScrollSteps ? text_height_ / kMaxScrollSteps
                                                                  : kDefaultStep;
    for (TJumpInfo& j : jumps_) {
      j.Left = pieces_[j.PieceNo].Left;
      j.Top = pieces_[j.PieceNo].Top;
    }
  }

  v_pos_ = 0;
  h_pos_ = 0;
  UpdateScrollBars(base + LeftMargin + RightMargin, text_height_ / v_small_step_);

  if (host_->ClientWidth() != client_w || host_->ClientHeight() != client_h) {
    // A scroll bar came or went: lay out again for the new client area.
    layout_running_ = false;
    ScrollTo(remembered);
    Layout(kind, depth + 1);
    layout_running_ = true;
  } else if (kind == LayoutKind::kResize) {
    ScrollTo(remembered);
    host_->InvalidateAll();
  }

  if (depth == 0) RestoreSelection(sel_start, sel_end);
  layout_running_ = false;
}

void TDocView::LayoutItem(int item_no, const TScreenAndDevice& sad, Canvas& canvas) {
  const TItem& item = items()[item_no];
  switch (item.Info.ItemStyle) {
    case kItemBreak:
      LayoutBreak(item_no, item, sad);
      return;
    case kItemPicture:
      if (DisplayOptions & dvdoImages) LayoutPicture(item_no, item, sad);
      return;
    case kItemQz:
      LayoutQz(item_no, sad);
      return;
    default:
      if (item.Info.ItemStyle >= 0) LayoutText(item_no, item, sad, canvas);
      return;
  }
}

void TDocView::RaiseLine(int d) {
  for (int i = static_cast<int>(pieces_.size()) - 1; i >= 0; --i) {
    pieces_[i].Top += d;
    if (pieces_[i].StartsLine) break;
  }
  pen_.baseline += d;
  pen_.above += d;
}

void TDocView::LayoutText(int item_no, const TItem& item, const TScreenAndDevice& sad,
                          Canvas& canvas) {
  SelectStyleFont(canvas, item.Info.ItemStyle);
  FontMetrics m = canvas.Metrics();
  const int lead_asc = m.external_leading + m.ascent;
  bool new_line = !item.Info.ContinuesLine;
  const std::string& text = item.Text;

  if (text.empty()) {
    int h = ScaleY(sad, style_->Height);
    pen_.baseline += pen_.below + h + 1;
    pen_.below = 1;
    pen_.above = h + 1;
    return;
  }

  const bool jump = IsJumpStyle(item.Info.ItemStyle);
  size_t pos = 0;
  while (pos < text.size()) {
    if (new_line) pen_.x = 0;
    std::string_view rest = std::string_view(text).substr(pos);
    size_t fit = canvas.FitBytes(rest, text_width_ - pen_.x);
    fit = BoundaryAtOrBelow(rest, std::min(fit, rest.size()));
    if (fit == 0) {
      // A full line takes nothing more: go on on the next one rather than
      // draw a character past the right edge.
      if (!new_line) {
        new_line = true;
        continue;
      }
      fit = gbk::CharLen(rest, 0);
    }
    std::optional<LineBreak> brk = FindLineBreak(rest, fit);
    if (!brk) {
      if (!new_line) {
        new_line = true;
        continue;
      }
      brk = LineBreak{fit, fit};  // a word longer than the line: cut where it stops fitting
    }
    if (LineBreakRule) {
      bool check = brk->used < rest.size(), closing_after = false;
      if (!check) {
        // The item ends here; what follows it on the line may not fit and
        // so begin the next line.
        const std::string_view piece = rest.substr(0, brk->piece_len);
        const bool next_closes = item_no + 1 < GetLineCount() &&
                                 items()[item_no + 1].Info.ItemStyle >= 0 &&
                                 IsClosingPunctuation(items()[item_no + 1].Text, 0);
        if (next_closes || EndsWithOpeningBracket(piece)) {
          const int follow = FollowingWidth(item_no, sad, canvas, &closing_after);
          SelectStyleFont(canvas, item.Info.ItemStyle);
          check = follow >= 0 &&
                  (new_line ? 0 : pen_.x) + canvas.TextWidth(piece) + follow > text_width_;
        }
      }
      if (check) {
        const LineBreak kept = KeepPunctuation(rest, *brk, closing_after);
        if (kept.piece_len > 0) {
          brk = kept;
        } else if (!new_line && !IsClosingPunctuation(rest, 0)) {
          new_line = true;  // nothing of this item stays: it begins the next line
          continue;
        }
        // Else the line holds nothing else, or the item begins with more
        // closing marks than a line takes: the break stays.
      }
    }
    const size_t piece_len = brk->piece_len, used = brk->used;

    TDrawLineInfo d;
    d.ItemNo = item_no;
    d.Offset = static_cast<int>(pos) + 1;
    d.Text = std::string(rest.substr(0, piece_len));
    pos += used;
    int wp = canvas.TextWidth(d.Text);
    int hp = canvas.TextHeight(d.Text);
    if (new_line) {
      d.StartsLine = true;
      pen_.x = item.Info.Centered ? (text_width_ - wp) / 2 : 0;
      d.Top = pen_.baseline + pen_.below + m.external_leading;
      pen_.baseline += pen_.below + lead_asc;
      pen_.above = lead_asc;
    } else {
      d.StartsLine = false;
      if (pen_.above < lead_asc) RaiseLine(lead_asc - pen_.above);
      d.Top = pen_.baseline - m.ascent;
    }
    d.Left = pen_.x + sad.LeftMarginDev;
    d.Width = wp;
    d.Height = hp;
    pieces_.push_back(std::move(d));
    if (jump) {
      const TDrawLineInfo& pc = pieces_.back();
      TJumpInfo j;
      j.Left = pc.Left;
      j.Top = pc.Top;
      j.Width = pc.Width;
      j.Height = pc.Height;
      j.JumpIndex = next_jump_index_;
      j.PieceNo = static_cast<int>(pieces_.size()) - 1;
      j.Text = text;
      jumps_.push_back(std::move(j));
      if (!shared_) own_items_[item_no].Info.JumpIndex = next_jump_index_;
      ++next_jump_index_;
    }
    if (new_line || pen_.below < m.descent) pen_.below = m.descent;
    pen_.x += wp;
    new_line = true;
  }
}

// Width of what must stay on one line with the end of item_no: the first
// character or word of the next item when it continues the line (and a
// glyph with closing punctuation after it); -1 when nothing continues the
// line. closing: whether that begins with closing punctuation. Leaves the
// canvas's font changed.
int TDocView::FollowingWidth(int item_no, const TScreenAndDevice& sad, Canvas& canvas,
                             bool* closing) {
  *closing = false;
  const auto& its = items();
  int width = 0;
  for (int i = item_no + 1; i < static_cast<int>(its.size()); ++i) {
    const TItem& next = its[i];
    if (!next.Info.ContinuesLine) break;
    if (next.Info.ItemStyle == kItemQz) {
      width += ScaleX(sad, style_->Width) + 2;
      if (i == item_no + 1) continue;  // punctuation right after the glyph stays with it
      break;
    }
    if (next.Info.ItemStyle < 0 || next.Text.empty()) break;
    const std::string_view t = next.Text;
    const bool closes = IsClosingPunctuation(t, 0);
    if (i == item_no + 1) {
      *closing = closes;
    } else if (!closes) {
      break;
    }
    // A two-byte character (with the closing marks after it), or a word
    // that breaks only at its end.
    size_t n = gbk::CharLen(t, 0);
    if (closes)
      while (n < t.size() && IsClosingPunctuation(t, n)) n += 2;
    if (n == 1)
      while (n < t.size() && static_cast<unsigned char>(t[n]) > 0x20 &&
             static_cast<unsigned char>(t[n]) < 0x80)
        ++n;
    SelectStyleFont(canvas, next.Info.ItemStyle);
    width += canvas.TextWidth(t.substr(0, n));
    return width;
  }
  return width > 0 ? width : -1;
}

void TDocView::LayoutQz(int item_no, const TScreenAndDevice& sad) {
  const TItem& item = items()[item_no];
  int w = ScaleX(sad, style_->Width);
  int h = ScaleY(sad, style_->Height);
  TDrawLineInfo d;
  d.ItemNo = item_no;
  d.Width = w + 1;
  d.Height = h + 1;
  int line_top;
  bool joins = item.Info.ContinuesLine && pen_.x + w + 2 <= text_width_;
  if (joins && LineBreakRule && pen_.x > 0 && item_no + 1 < GetLineCount()) {
    // Closing punctuation that would not fit after the glyph takes the
    // glyph with it to the next line.
    const TItem& next = items()[item_no + 1];
    if (next.Info.ContinuesLine && next.Info.ItemStyle >= 0 && IsClosingPunctuation(next.Text, 0)) {
      Canvas& canvas = host_->LayoutCanvas();
      SelectStyleFont(canvas, next.Info.ItemStyle);
      joins = pen_.x + w + 2 + canvas.TextWidth(next.Text.substr(0, 2)) <= text_width_;
    }
  }
  if (joins) {
    if (pen_.above < h + 1) RaiseLine(h + 1 - pen_.above);
    line_top = pen_.baseline - h - 1;
    d.StartsLine = false;
  } else {
    pen_.x = 0;
    line_top = pen_.baseline + pen_.below;
    pen_.baseline += pen_.below + h + 1;
    pen_.below = 1;
    pen_.above = h + 1;
    d.StartsLine = true;
  }
  d.Left = std::max(0, pen_.x + sad.LeftMarginDev + 1);
  d.Top = line_top + 1;
  pieces_.push_back(std::move(d));
  pen_.x += w + 2;
}

void TDocView::LayoutPicture(int item_no, const TItem& item, const TScreenAndDevice& sad) {
  const Picture* pic = item.Info.Graphic;
  int w = ScaleX(sad, pic ? pic->Width() : 0);
  int h = ScaleY(sad, pic ? pic->Height() : 0);
  TDrawLineInfo d;
  d.ItemNo = item_no;
  d.Left = std::max(0, (text_width_ - w) / 2) + sad.LeftMarginDev;
  d.Top = pen_.baseline + pen_.below + 1;
  d.Width = w;
  d.Height = h + 1;
  pieces_.push_back(std::move(d));
  pen_.baseline += pen_.below + h + 1;
  pen_.below = 1;
  pen_.above = h + 1;
}

void TDocView::LayoutBreak(int item_no, const TItem& item, const TScreenAndDevice& sad) {
  int g = ScaleY(sad, 5);
  TDrawLineInfo d;
  d.ItemNo = item_no;
  d.Left = sad.LeftMarginDev;
  d.Top = pen_.baseline + pen_.below;
  d.Width = text_width_;
  d.Height = 2 * g + 1;
  d.Text = item.Text;
  pieces_.push_back(std::move(d));
  pen_.baseline += pen_.below + 2 * g + 1;
  pen_.below = g;
  pen_.above = g;
}

}  // namespace mireth::docview
