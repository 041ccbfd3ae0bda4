// The style table a document view draws with: numbered text styles (4 and 5
// are the jump styles), the view's colours and the glyph box size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docview/canvas.h"

namespace mireth::docview {

class TDocView;

// One text style: the font and colour of the text items that name its number.
struct TFontInfo {
  std::string FontName = "Arial";
  int32_t Size = 10;  // points
  TColor Color = clWindowText;
  uint8_t Style = 0;  // kFontBold | kFontItalic | kFontUnderline | kFontStrikeOut
  uint8_t CharSet = kDefaultCharset;

  bool operator==(const TFontInfo&) const = default;
};

// The numbered text styles; an index is a style number.
class TFontInfos {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TFontInfo& operator[](int n) { return items_.at(n); }
  const TFontInfo& operator[](int n) const { return items_.at(n); }
  bool Has(int n) const { return n >= 0 && n < Count(); }
  TFontInfo& Add();
  TFontInfo& AddFont(const std::string& name, int size, TColor color, uint8_t style);
  void Delete(int n);
  bool operator==(const TFontInfos&) const = default;

 private:
  std::vector<TFontInfo> items_;
};

inline constexpr int kStandardStyleCount = 6;

inline bool IsJumpStyle(int style) { return style == 4 || style == 5; }

// The style table of one or more views (DV: document view).
// Views that use a table register with it, so that destroying the table
// leaves them without a style instead of with a dangling pointer.
class TDVStyle {
 public:
  TDVStyle();  // the six standard styles
  ~TDVStyle();
  TDVStyle(const TDVStyle&) = delete;
  TDVStyle& operator=(const TDVStyle&) = delete;

  TColor Color = clWindow;
  TColor HoverColor = clNone;
  TColor SelColor = clHighlight;
  TColor SelTextColor = clHighlightText;
  TFontInfos TextStyles;
  bool FullRedraw = false;
  int32_t Width = 0;   // glyph box, screen pixels
  int32_t Height = 0;  // glyph box and empty-line height, screen pixels

  int AddTextStyle();
  void DeleteTextStyle(int n);  // n < 6 or out of range: nothing

  // The font of text style n. A style number outside the table is a caller
  // error: style 0, or the default font, stands in rather than a read
  // outside the table.
  const TFontInfo& FontOf(int n) const;
  // Makes FontOf(n) the canvas's current font.
  void SelectFont(Canvas& canvas, int n) const;

 private:
  friend class TDocView;
  std::vector<TDocView*> users_;
};

}  // namespace mireth::docview
