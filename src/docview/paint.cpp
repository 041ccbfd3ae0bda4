// Painting the laid-out pieces onto a canvas.
#include <algorithm>

#include "docview/docview.h"

namespace mireth::docview {

namespace {

bool IsBand(const TDrawLineInfo& d, const std::vector<TItem>& items) {
  if (d.ItemNo < 0 || d.ItemNo >= static_cast<int>(items.size())) return true;
  int s = items[d.ItemNo].Info.ItemStyle;
  return s == kItemBreak || s == kItemPicture;
}

}  // namespace

void TDocView::PaintNotice(Canvas& canvas, const Rect& area) {
  int cw = host_ ? host_->ClientWidth() : area.right;
  int ch = host_ ? host_->ClientHeight() : area.bottom;
  int dx = -area.left, dy = -area.top;
  canvas.FillRect(Rect{0, 0, area.Width() + 1, area.Height() + 1}, clWindow);
  canvas.SelectFont("MS Sans Serif", 8, 0, kDefaultCharset);
  canvas.DrawText(1 + dx, 1 + dy, "Error: style is not assigned", clWindowText, false, clWindow);
  int r = cw - 1 + dx, b = ch - 1 + dy;
  canvas.Line(dx, dy, r, dy, clWindowText);
  canvas.Line(r, dy, r, b, clWindowText);
  canvas.Line(r, b, dx, b, clWindowText);
  canvas.Line(dx, b, dx, dy, clWindowText);
}

void TDocView::Paint(Canvas& canvas, const Rect& area) {
  if (!style_) {
    PaintNotice(canvas, area);
    return;
  }
  SelPos s, e;
  GetSelBounds(s, e);
  if (!SelectionExists()) s = e = SelPos{};
  canvas.FillRect(Rect{0, 0, area.Width() + 1, area.Height() + 1}, style_->Color);

  int n = static_cast<int>(pieces_.size());
  if (n == 0) return;
  const auto& its = items();
  int vy = v_pos_ * v_small_step_;
  int doc_top = area.top + vy;
  int doc_bottom = area.bottom + vy;
  int dx = -h_pos_ - area.left;
  int dy = -vy - area.top;

  int first = 0;
  if (doc_top > pieces_[0].Top) {
    first = FindPieceAtY(doc_top);
    // Tops within a line differ; start at least a whole line higher.
    int starts = 0;
    while (first > 0) {
      if ((pieces_[first].StartsLine || IsBand(pieces_[first], its)) && ++starts == 2) break;
      --first;
    }
    if (first > 0) --first;
  }

  bool past = false;
  for (int p = first; p < n; ++p) {
    const TDrawLineInfo& d = pieces_[p];
    if (past && (d.StartsLine || IsBand(d, its) || d.Left <= pieces_[p - 1].Left)) break;
    PaintPiece(canvas, p, dx, dy, s, e);
    if (d.Top > doc_bottom) past = true;
  }
}

void TDocView::PaintPiece(Canvas& canvas, int p, int dx, int dy, const SelPos& s, const SelPos& e) {
  const TDrawLineInfo& d = pieces_[p];
  const auto& its = items();
  if (d.ItemNo < 0 || d.ItemNo >= static_cast<int>(its.size())) return;
  const TItem& item = its[d.ItemNo];
  int style = item.Info.ItemStyle;
  int x = d.Left + dx, y = d.Top + dy;

  if (style >= 0) {
    SelectStyleFont(canvas, style);
    const TFontInfos& ts = style_->TextStyles;
    TColor color = ts.Has(style) ? ts[style].Color : ts.Has(0) ? ts[0].Color : clWindowText;
    bool hover = IsJumpStyle(style) && hover_active_ && hover_jump_ != -1 &&
                 item.Info.JumpIndex == hover_jump_;
    if (hover) color = style_->HoverColor;

    int len = static_cast<int>(d.Text.size());
    int a = 0, b = 0;  // selected bytes [a, b), 0-based
    if (s.piece != -1 && p >= s.piece && p <= e.piece) {
      if (p > s.piece && p < e.piece) {
        a = 0, b = len;
      } else if (p == s.piece && p != e.piece) {
        a = s.offset <= 1 ? 0 : s.offset - 1, b = len;
      } else if (p == e.piece && p != s.piece) {
        a = 0, b = e.offset > len ? len : e.offset - 1;
      } else {
        a = s.offset <= 1 ? 0 : s.offset - 1;
        b = e.offset > len ? len : e.offset - 1;
      }
      a = std::clamp(a, 0, len);
      b = std::clamp(b, a, len);
    }
    std::string_view t = d.Text;
    if (a == b) {
      canvas.DrawText(x, y, t, color, false, style_->Color);
      return;
    }
    if (a > 0) {
      canvas.DrawText(x, y, t.substr(0, a), color, false, style_->Color);
      x += canvas.TextWidth(t.substr(0, a));
    }
    std::string_view sel = t.substr(a, b - a);
    canvas.DrawText(x, y, sel, hover ? color : style_->SelTextColor, true, style_->SelColor);
    if (b < len) {
      x += canvas.TextWidth(sel);
      canvas.DrawText(x, y, t.substr(b), color, false, style_->Color);
    }
    return;
  }

  switch (style) {
    case kItemQz:
      if (item.Info.Graphic)
        canvas.StretchPicture(Rect{x, y, x + d.Width, y + d.Height}, *item.Info.Graphic);
      break;
    case kItemPicture:
      if (item.Info.Graphic) canvas.DrawPicture(x, y, *item.Info.Graphic);
      break;
    case kItemBreak: {
      const TFontInfos& ts = style_->TextStyles;
      TColor c = ts.Has(0) ? ts[0].Color : clWindowText;
      int ly = d.Top + 5 + dy;
      canvas.Line(d.Left + 5 + dx, ly, ScrollWidth() - RightMargin - 5 + dx, ly, c);
      break;
    }
    default:
      break;
  }
}

}  // namespace mireth::docview
