// Selection, hit test, selected text, copy and plain-text save.
#include <algorithm>

#include "base/file.h"
#include "base/gbk.h"
#include "docview/docview.h"

namespace mireth::docview {

namespace {

// Every lone CR, lone LF and LF CR pair becomes CR LF.
std::string NormaliseBreaks(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c != '\r' && c != '\n') {
      out.push_back(c);
      ++i;
      continue;
    }
    out += "\r\n";
    char pair = c == '\r' ? '\n' : '\r';
    // After each break character, its partner is skipped if it comes next: "a\n\rb" gives
    // "a\r\nb". "\r\r" gives two CR LF, because two equal bytes never pair.
    i += (i + 1 < s.size() && s[i + 1] == pair) ? 2 : 1;
  }
  return out;
}

// Bytes from 1-based position from up to (not including) position to.
std::string_view Bytes(std::string_view t, int from, int to) {
  // Both positions are clamped into 1..len+1, and to no earlier than from, so out-of-range or
  // reversed bounds give a shorter or empty view. For "hello", 3 to 6 is "llo" and 4 to 2 is "".
  int len = static_cast<int>(t.size());
  from = std::clamp(from, 1, len + 1);
  to = std::clamp(to, from, len + 1);
  return t.substr(from - 1, to - from);
}

}  // namespace

void TDocView::SelectAll() {
  const auto& pieces = layout_.Pieces();
  if (pieces.empty()) return;
  state_.selection.anchor = {0, 0};
  int last = static_cast<int>(pieces.size()) - 1;
  const TDrawLineInfo& d = pieces[last];
  // A text piece's end is one past its last byte, so three bytes give offset 4 and the whole text
  // is covered; other pieces use 0.
  state_.selection.focus = {last, IsTextPiece(d) ? static_cast<int>(d.Text.size()) + 1 : 0};
  Repaint();
  if (on_select_) on_select_();
}

void TDocView::Deselect() {
  state_.selection.anchor = state_.selection.focus = SelPos{};
  state_.selection.selecting = false;
  if (on_select_) on_select_();
}

// The ordered ends are converted from pieces to items, so they stay meaningful after the pieces
// are rebuilt. If either end does not map, both become empty, which means no selection.
void TDocView::StoreSelBounds(ItemPos& start, ItemPos& end) const {
  SelPos s, e;
  state_.selection.Bounds(s, e);
  start = layout_.ToItemPos(s);
  end = layout_.ToItemPos(e);
  if (start.item == -1 || end.item == -1) start = end = ItemPos{};
}

void TDocView::RestoreSelection(const ItemPos& start, const ItemPos& end) {
  if (start.item == -1) {
    state_.selection.anchor = state_.selection.focus = SelPos{};
    return;
  }
  // Maps the ends back onto the current pieces; a selection whose ends no longer map is dropped
  // whole.
  state_.selection.anchor = layout_.FromItemPos(start, items());
  state_.selection.focus = layout_.FromItemPos(end, items());
  if (state_.selection.anchor.piece == -1 || state_.selection.focus.piece == -1)
    state_.selection.anchor = state_.selection.focus = SelPos{};
}

SelPos TDocView::FindItemForSel(int x, int y) {
  const auto& pieces = layout_.Pieces();
  int n = static_cast<int>(pieces.size());
  int p = layout_.FindPieceAtY(y);
  if (p < 0) return {};
  // Widens p to the run of pieces that overlap it vertically, which is its row, then takes their
  // bounding box.
  int f = p, l = p;
  while (f > 0 && pieces[f - 1].Top + pieces[f - 1].Height > pieces[p].Top) --f;
  while (l + 1 < n && pieces[l + 1].Top < pieces[p].Top + pieces[p].Height) ++l;
  Rect box{pieces[f].Left, pieces[f].Top, pieces[f].Left + pieces[f].Width,
           pieces[f].Top + pieces[f].Height};
  for (int i = f + 1; i <= l; ++i) {
    const TDrawLineInfo& d = pieces[i];
    box.left = std::min(box.left, d.Left);
    box.top = std::min(box.top, d.Top);
    box.right = std::max(box.right, d.Left + d.Width);
    box.bottom = std::max(box.bottom, d.Top + d.Height);
  }
  // Above or left of the row gives the start of the row's first piece, offset 1 for text.
  if (y < box.top || x < box.left) return {f, IsTextPiece(pieces[f]) ? 1 : 0};
  if (y > box.bottom || x > box.right) {
    // Below or right of the row: on the last row this is past the document's last byte. Otherwise
    // it is the start of the next row's first piece, which takes in a space consumed at a wrap.
    if (l == n - 1) {
      const TDrawLineInfo& d = pieces[l];
      return {l, IsTextPiece(d) ? static_cast<int>(d.Text.size()) + 1 : 1};
    }
    return {l + 1, IsTextPiece(pieces[l + 1]) ? 1 : 0};
  }
  // Where pieces overlap at x, the later piece wins.
  int hit = -1;
  for (int i = f; i <= l; ++i)
    if (x >= pieces[i].Left && x <= pieces[i].Left + pieces[i].Width) hit = i;
  if (hit == -1) {
    // Centred pieces may leave a gap; take the last piece left of x.
    hit = f;
    for (int i = f; i <= l; ++i)
      if (pieces[i].Left <= x) hit = i;
  }
  const TDrawLineInfo& d = pieces[hit];
  // A non-text piece hit inside gives offset 1.
  if (!IsTextPiece(d)) return {hit, 1};
  int len = static_cast<int>(d.Text.size());
  int k = 1;
  if (host_ && len > 0) {
    Canvas& c = host_->LayoutCanvas();
    const auto& its = items();
    if (style_)
      style_->SelectFont(
          c, d.ItemNo < static_cast<int>(its.size()) ? its[d.ItemNo].Info.ItemStyle : 0);
    // FitBytes counts the bytes left of x, and +1 makes that a 1-based position. For text at left
    // 5 with 10-pixel letters and x at 52, 47 pixels fit 4 bytes, so k is 5.
    k = static_cast<int>(c.FitBytes(d.Text, x - d.Left)) + 1;
    // Within the piece the end stops before its last character, never
    // inside it.
    int last_start = len;
    // last_start ends as the 1-based start of the final character. For two two-byte characters it
    // is 3, so k is held to 1..3.
    for (int i = 0; i < len; i += static_cast<int>(gbk::CharLen(d.Text, i))) last_start = i + 1;
    k = std::clamp(k, 1, last_start);
  }
  return {hit, k};
}

std::string TDocView::ItemSelText(const ItemPos& s, const ItemPos& e) const {
  const auto& its = items();
  int count = static_cast<int>(its.size());
  // A start past the items, or either end unset, gives empty text. An end past the items is cut to
  // the last item, which is then taken whole.
  if (s.item < 0 || e.item < 0 || s.item >= count) return {};
  int last = std::min(e.item, count - 1);
  std::string out;
  const TItem& first = its[s.item];
  if (s.item == e.item) {
    int k = first.Info.ItemStyle;
    if (k >= 0)
      out = Bytes(first.Text, s.offset, e.offset);
    else if (k == kItemQz && s.offset < e.offset)
      out = first.Text;  // the glyph is covered
    return NormaliseBreaks(out);
  }
  if (first.Info.ItemStyle == kItemQz)
    out = first.Text;
  else if (first.Info.ItemStyle >= 0)
    out = Bytes(first.Text, s.offset, static_cast<int>(first.Text.size()) + 1);
  for (int i = s.item + 1; i <= last; ++i) {
    const TItem& it = its[i];
    // Each item that starts its own line is preceded by CR. A break or picture between two lines
    // therefore gives two CRs, which become "\r\n\r\n" after normalising.
    if (!it.Info.ContinuesLine) out += '\r';
    if (it.Info.ItemStyle >= 0)
      out += i == e.item ? Bytes(it.Text, 1, e.offset) : std::string_view(it.Text);
    else if (it.Info.ItemStyle == kItemQz)
      out += it.Text;
  }
  return NormaliseBreaks(out);
}

std::string TDocView::GetSelText() const {
  if (!state_.selection.Exists()) return {};
  ItemPos s, e;
  StoreSelBounds(s, e);
  return ItemSelText(s, e);
}

void TDocView::CopyText() {
  if (!state_.selection.Exists() || !host_) return;
  host_->SetClipboardText(GetSelText());
}

std::string TDocView::SaveTextToString(int line_width) const {
  // A break gets dashes only for a positive width.
  const std::string sep = line_width > 0 ? std::string(line_width, '-') : std::string();
  std::string out;
  for (const TItem& it : items()) {
    int k = it.Info.ItemStyle;
    if (k >= 0) {
      // Every text item that starts a line begins with CR LF, so the output begins with one unless
      // the first item is a glyph. Breaks inside an item are written unchanged.
      if (!it.Info.ContinuesLine) out += "\r\n";
      if (it.Info.Centered) {
        // The pad is half the free width: "title" at 100 gets 47 spaces, and text longer than the
        // width gets none.
        int pad = (line_width - static_cast<int>(it.Text.size())) / 2;
        if (pad > 0) out.append(pad, ' ');
      }
      out += it.Text;
    } else if (k == kItemQz) {
      out += it.Text;
    } else if (k == kItemBreak) {
      out += "\r\n";
      out += sep;
    } else if (!it.Info.ContinuesLine) {
      out += "\r\n";  // a picture's own line
    }
  }
  return out;
}

Status TDocView::SaveText(const std::string& file_name, int line_width) const {
  auto f = File::Create(file_name);
  MIRETH_RETURN_IF_ERROR(f);  // names the file already
  // Write and close errors name only the call; the caller shows the file.
  auto in_file = [&](const Status& s) { return Status(s.code(), file_name + ": " + s.message()); };
  // The whole text is written before closing, and a failed close is reported as well.
  if (Status s = f->WriteAll(SaveTextToString(line_width)); !s.ok()) return in_file(s);
  if (Status s = f->Close(); !s.ok()) return in_file(s);
  return Status::Ok();
}

}  // namespace mireth::docview
