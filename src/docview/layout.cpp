// Line layout: items to pieces and jumps.
#include "docview/layout.h"

#include <algorithm>
#include <cstdint>

#include "base/gbk.h"
#include "docview/line_break.h"

namespace mireth::docview {

namespace {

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

}  // namespace

void TLayout::Build(const std::vector<TItem>& items, TDocument* own, const TDVStyle& style,
                    Canvas& canvas, const TScreenAndDevice& sad, const LayoutSettings& settings) {
  pieces_.clear();
  jumps_.clear();
  next_jump_index_ = 0;
  pen_ = Pen{};
  items_ = &items;
  own_ = own;
  style_ = &style;
  canvas_ = &canvas;
  sad_ = sad;
  text_width_ = settings.text_width;
  line_break_rule_ = settings.line_break_rule;
  images_ = settings.images;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) LayoutItem(i);
  text_height_ = pen_.baseline + pen_.below + 1;
  for (TJumpInfo& j : jumps_) {
    j.Left = pieces_[j.PieceNo].Left;
    j.Top = pieces_[j.PieceNo].Top;
  }
  items_ = nullptr;
  own_ = nullptr;
  style_ = nullptr;
  canvas_ = nullptr;
}

void TLayout::Clear() {
  pieces_.clear();
  jumps_.clear();
  next_jump_index_ = 0;
}

int TLayout::FindPieceAtY(int y) const {
  int n = static_cast<int>(pieces_.size());
  if (n == 0) return -1;
  if (y < pieces_[0].Top + pieces_[0].Height) return 0;
  // Last piece among 1..n-1 whose Top is not greater than y.
  auto it = std::upper_bound(pieces_.begin() + 1, pieces_.end(), y,
                             [](int v, const TDrawLineInfo& d) { return v < d.Top; });
  int p = static_cast<int>(it - pieces_.begin()) - 1;
  return std::max(p, 0);
}

int TLayout::JumpAt(int x, int y) const {
  for (const TJumpInfo& j : jumps_)
    if (x >= j.Left && x <= j.Left + j.Width && y >= j.Top && y <= j.Top + j.Height)
      return j.JumpIndex;
  return -1;
}

int TLayout::PieceUnder(int x, int y) const {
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

ItemPos TLayout::ToItemPos(const SelPos& p) const {
  if (p.piece < 0 || p.piece >= static_cast<int>(pieces_.size())) return {};
  const TDrawLineInfo& d = pieces_[p.piece];
  if (!IsTextPiece(d)) return {d.ItemNo, p.offset};
  return {d.ItemNo, p.offset + d.Offset - 1};
}

SelPos TLayout::FromItemPos(const ItemPos& ip, const std::vector<TItem>& items) const {
  if (ip.item < 0) return {};
  int n = static_cast<int>(pieces_.size());
  if (n == 0) return {};
  auto it = std::lower_bound(pieces_.begin(), pieces_.end(), ip.item,
                             [](const TDrawLineInfo& d, int item) { return d.ItemNo < item; });
  int first = static_cast<int>(it - pieces_.begin());
  if (first == n) {
    // The item has no pieces and none follow: after the end.
    const TDrawLineInfo& d = pieces_[n - 1];
    return {n - 1, IsTextPiece(d) ? static_cast<int>(d.Text.size()) + 1 : 1};
  }
  if (pieces_[first].ItemNo != ip.item) {
    // No piece for the item (an empty line): before the next piece.
    return {first, IsTextPiece(pieces_[first]) ? 1 : 0};
  }
  int last = first;
  while (last + 1 < n && pieces_[last + 1].ItemNo == ip.item) ++last;
  const int o = ip.offset;
  int item_len =
      ip.item < static_cast<int>(items.size()) ? static_cast<int>(items[ip.item].Text.size()) : 0;
  for (int p = first; p <= last; ++p) {
    const TDrawLineInfo& d = pieces_[p];
    if (!IsTextPiece(d)) return {p, o};
    int len = static_cast<int>(d.Text.size());
    if (o >= d.Offset && o < d.Offset + len) return {p, o - d.Offset + 1};
    if (p == last && o > item_len) return {p, o - d.Offset + 1};
    if (p == first && o < d.Offset) return {p, std::max(0, o - d.Offset + 1)};
    // A space consumed at the wrap after this piece: the position right
    // after the piece is the same place in the text.
    if (o >= d.Offset + len && (p == last || o < pieces_[p + 1].Offset))
      return {p, o - d.Offset + 1};
  }
  return {last, IsTextPiece(pieces_[last]) ? static_cast<int>(pieces_[last].Text.size()) + 1 : 1};
}

void TLayout::LayoutItem(int item_no) {
  const TItem& item = (*items_)[item_no];
  switch (item.Info.ItemStyle) {
    case kItemBreak:
      LayoutBreak(item_no, item);
      return;
    case kItemPicture:
      if (images_) LayoutPicture(item_no, item);
      return;
    case kItemQz:
      LayoutQz(item_no);
      return;
    default:
      if (item.Info.ItemStyle >= 0) LayoutText(item_no, item);
      return;
  }
}

void TLayout::RaiseLine(int d) {
  for (int i = static_cast<int>(pieces_.size()) - 1; i >= 0; --i) {
    pieces_[i].Top += d;
    if (pieces_[i].StartsLine) break;
  }
  pen_.baseline += d;
  pen_.above += d;
}

void TLayout::LayoutText(int item_no, const TItem& item) {
  Canvas& canvas = *canvas_;
  style_->SelectFont(canvas, item.Info.ItemStyle);
  FontMetrics m = canvas.Metrics();
  const int lead_asc = m.external_leading + m.ascent;
  bool new_line = !item.Info.ContinuesLine;
  const std::string& text = item.Text;

  if (text.empty()) {
    int h = ScaleY(sad_, style_->Height);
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
    if (line_break_rule_) {
      bool check = brk->used < rest.size(), closing_after = false;
      if (!check) {
        // The item ends here; what follows it on the line may not fit and
        // so begin the next line.
        const std::string_view piece = rest.substr(0, brk->piece_len);
        const bool next_closes = item_no + 1 < static_cast<int>(items_->size()) &&
                                 (*items_)[item_no + 1].Info.ItemStyle >= 0 &&
                                 IsClosingPunctuation((*items_)[item_no + 1].Text, 0);
        if (next_closes || EndsWithOpeningBracket(piece)) {
          const int follow = FollowingWidth(item_no, &closing_after);
          style_->SelectFont(canvas, item.Info.ItemStyle);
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
    d.Left = pen_.x + sad_.LeftMarginDev;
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
      if (own_) own_->SetJumpIndex(item_no, next_jump_index_);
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
int TLayout::FollowingWidth(int item_no, bool* closing) {
  Canvas& canvas = *canvas_;
  *closing = false;
  const auto& its = *items_;
  int width = 0;
  for (int i = item_no + 1; i < static_cast<int>(its.size()); ++i) {
    const TItem& next = its[i];
    if (!next.Info.ContinuesLine) break;
    if (next.Info.ItemStyle == kItemQz) {
      width += ScaleX(sad_, style_->Width) + 2;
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
    style_->SelectFont(canvas, next.Info.ItemStyle);
    width += canvas.TextWidth(t.substr(0, n));
    return width;
  }
  return width > 0 ? width : -1;
}

void TLayout::LayoutQz(int item_no) {
  const TItem& item = (*items_)[item_no];
  int w = ScaleX(sad_, style_->Width);
  int h = ScaleY(sad_, style_->Height);
  TDrawLineInfo d;
  d.ItemNo = item_no;
  d.Width = w + 1;
  d.Height = h + 1;
  int line_top;
  bool joins = item.Info.ContinuesLine && pen_.x + w + 2 <= text_width_;
  if (joins && line_break_rule_ && pen_.x > 0 && item_no + 1 < static_cast<int>(items_->size())) {
    // Closing punctuation that would not fit after the glyph takes the
    // glyph with it to the next line.
    const TItem& next = (*items_)[item_no + 1];
    if (next.Info.ContinuesLine && next.Info.ItemStyle >= 0 && IsClosingPunctuation(next.Text, 0)) {
      style_->SelectFont(*canvas_, next.Info.ItemStyle);
      joins = pen_.x + w + 2 + canvas_->TextWidth(next.Text.substr(0, 2)) <= text_width_;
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
  d.Left = std::max(0, pen_.x + sad_.LeftMarginDev + 1);
  d.Top = line_top + 1;
  pieces_.push_back(std::move(d));
  pen_.x += w + 2;
}

void TLayout::LayoutPicture(int item_no, const TItem& item) {
  const Picture* pic = item.Info.Graphic;
  int w = ScaleX(sad_, pic ? pic->Width() : 0);
  int h = ScaleY(sad_, pic ? pic->Height() : 0);
  TDrawLineInfo d;
  d.ItemNo = item_no;
  d.Left = std::max(0, (text_width_ - w) / 2) + sad_.LeftMarginDev;
  d.Top = pen_.baseline + pen_.below + 1;
  d.Width = w;
  d.Height = h + 1;
  pieces_.push_back(std::move(d));
  pen_.baseline += pen_.below + h + 1;
  pen_.below = 1;
  pen_.above = h + 1;
}

void TLayout::LayoutBreak(int item_no, const TItem& item) {
  int g = ScaleY(sad_, 5);
  TDrawLineInfo d;
  d.ItemNo = item_no;
  d.Left = sad_.LeftMarginDev;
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
