/*
 * Implements the style table: a list of fonts indexed by style number, with six standard styles
 * made on construction. Deleting a style spares those six, and font lookup falls back to style 0
 * and then to a default font. The destructor clears the style pointer of each view still listed in
 * users_, a list that TDocView::SetStyle keeps.
 */
#include "docview/dvstyle.h"

#include "docview/docview.h"

namespace mireth::docview {

namespace {
// Default-built font, returned by FontOf when the table holds neither style n nor style 0.
const TFontInfo kFallbackFont;
}  // namespace

TFontInfo& TFontInfos::Add() { return items_.emplace_back(); }

TFontInfo& TFontInfos::AddFont(const std::string& name, int size, TColor color, uint8_t style) {
  TFontInfo& f = items_.emplace_back();
  f.FontName = name;
  f.Size = size;
  f.Color = color;
  f.Style = style;
  return f;
}

void TFontInfos::Delete(int n) {
  if (n >= 0 && n < Count()) items_.erase(items_.begin() + n);
}

TDVStyle::TDVStyle() {
  TextStyles.AddFont("Arial", 10, clWindowText, 0);
  TextStyles.AddFont("Arial", 10, clBlue, kFontBold);
  TextStyles.AddFont("Arial", 10, clNavy, kFontBold);
  TextStyles.AddFont("Arial", 10, clMaroon, 0);
  TextStyles.AddFont("Arial", 10, clGreen, kFontUnderline);
  TextStyles.AddFont("Arial", 10, clGreen, kFontUnderline);
}

TDVStyle::~TDVStyle() {
  // Views registered here would otherwise keep a pointer to a destroyed table.
  for (TDocView* v : users_) v->style_ = nullptr;
}

int TDVStyle::AddTextStyle() {
  TextStyles.Add();
  return TextStyles.Count() - 1;
}

void TDVStyle::DeleteTextStyle(int n) {
  // Styles 0 to 5 stay, so the jump styles 4 and 5 always exist.
  if (n < kStandardStyleCount || n >= TextStyles.Count()) return;
  TextStyles.Delete(n);
}

const TFontInfo& TDVStyle::FontOf(int n) const {
  return TextStyles.Has(n) ? TextStyles[n] : TextStyles.Has(0) ? TextStyles[0] : kFallbackFont;
}

void TDVStyle::SelectFont(Canvas& canvas, int n) const {
  const TFontInfo& f = FontOf(n);
  canvas.SelectFont(f.FontName, f.Size, f.Style, f.CharSet);
}

}  // namespace mireth::docview
