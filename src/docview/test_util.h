// Shared set-up of the view tests: a view on the fixed-width fake canvas.
// A 10-point character is 10 pixels wide (20 for a two-byte one); a line of
// the standard styles is 13 pixels: leading 1, ascent 10, descent 2.
#pragma once

#include <string>
#include <vector>

#include "docview/docview.h"
#include "testing/fake_canvas.h"

namespace mireth::docview::test {

// Two-byte characters.
inline const std::string kZhong = "\xD6\xD0";  // 中
inline const std::string kWen = "\xCE\xC4";    // 文

inline std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Env {
  // Client width 110 and margins 5 + 5: a text width of 100 pixels.
  explicit Env(int w = 110, int h = 100) : host(w, h), view(&host) { view.SetStyle(&style); }
  testing::FakeHost host;
  TDVStyle style;
  TDocView view;
};

// "left,top widthxheight item offset [S] text" per piece.
inline std::vector<std::string> Dump(const TDocView& v) {
  std::vector<std::string> out;
  for (const auto& p : v.Pieces()) {
    out.push_back(std::to_string(p.Left) + "," + std::to_string(p.Top) + " " +
                  std::to_string(p.Width) + "x" + std::to_string(p.Height) + " i" +
                  std::to_string(p.ItemNo) + " o" + std::to_string(p.Offset) +
                  (p.StartsLine ? " S " : " - ") + p.Text);
  }
  return out;
}

}  // namespace mireth::docview::test
