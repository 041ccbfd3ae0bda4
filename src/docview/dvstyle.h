// The style table a document view draws with: numbered text styles (4 and 5
// are the jump styles), the view's colours and the glyph box size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docview/canvas.h"

namespace mireth::docview {

class TDocView;

struct TFontInfo {
  std::string FontName = "Arial";
  int32_t Size = 10;  // points
  TColor Color = clWindowText;
  uint8_t Style = 0;  // kFontBold | kFontItalic | kFontUnderline | kFontStrikeOut
  uint8_t CharSet = kDefaultCharset;

  void Assign(const TFontInfo& other) { *this = other; }
  bool operator==(const TFontInfo&) const = default;
};

class TFontInfos {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TFontInfo& GetItem(int n) { return items_.at(n); }
  const TFontInfo& GetItem(int n) const { return items_.at(n); }
  TFontInfo& operator[](int n) { return items_.at(n); }
  const TFontInfo& operator[](int n) const { return items_.at(n); }
  bool Has(int n) const { return n >= 0 && n < Count(); }
  void SetItem(int n, const TFontInfo& info) { items_.at(n).Assign(info); }
  TFontInfo& Add();
  TFontInfo& AddFont(const std::string& name, int size, TColor color, uint8_t style);
  TFontInfo& AddFontEx(const std::string& name, int size, TColor color, uint8_t style,
                       uint8_t charset);
  void Delete(int n);
  void Clear() { items_.clear(); }
  bool operator==(const TFontInfos&) const = default;

 private:
  std::vector<TFontInfo> items_;
};

inline constexpr int kStandardStyleCount = 6;
inline constexpr int16_t kJumpCursorId = 101;

inline bool IsJumpStyle(int style) { return style == 4 || style == 5; }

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
  int16_t JumpCursor = kJumpCursorId;
  TFontInfos TextStyles;
  bool FullRedraw = false;
  int32_t Width = 0;   // glyph box, screen pixels
  int32_t Height = 0;  // glyph box and empty-line height, screen pixels

  int AddTextStyle();
  void DeleteTextStyle(int n);  // n < 6 or out of range: nothing
  TFontInfo& GetTextStyle(int n) { return TextStyles.GetItem(n); }
  void SetTextStyles(const TFontInfos& list) { TextStyles = list; }

 private:
  friend class TDocView;
  std::vector<TDocView*> users_;
};

}  // namespace mireth::docview
