/*
 * Turns the user's settings into the content view's style table and handles the Sanskrit face and
 * its font file. ApplyContentFont measures the glyph box when a canvas is given. It copies the
 * font name, size, colour and character set into the content style and the keyword and jump
 * styles, with colours passed through AdjustedColor. CreateContentStyle appends a style before
 * applying them, and ApplySanskritDisplay later swaps only that style's face and character set.
 * InstallSanskritFont copies a file that LooksLikeFont accepts into a folder such as UserFontsDir.
 */
#include "entry/appearance.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/file.h"

namespace mireth::entry {

using docview::TColor;

namespace {

// Reinterprets the stored signed value as unsigned bits, so a negative setting keeps its bit
// pattern.
TColor C(int32_t v) { return static_cast<TColor>(static_cast<uint32_t>(v)); }
// Only the low byte of the setting is kept.
uint8_t Charset(int32_t v) { return static_cast<uint8_t>(v); }

}  // namespace

TColor AdjustedColor(int32_t color, const prefs::Settings& s) {
  // A colour of 0, when FontColor is also 0, becomes 1.
  if (color == s.FontColor || color == s.BgColor) return C(color) + 1;
  return C(color);
}

void ApplyContentFont(docview::TDVStyle& style, int content_style, const prefs::Settings& s,
                      docview::Canvas* canvas) {
  if (canvas) {
    canvas->SelectFont(s.FontName, s.FontSize, 0, Charset(s.FontCharset));
    docview::FontMetrics m = canvas->Metrics();
    // The widest character of a CJK font is a full-width one; a Latin font
    // may have a wider letter.
    int w = std::max(canvas->TextWidth("\xB9\xFA"), canvas->TextWidth("W"));
    style.Width = w;
    // The external leading is subtracted from ascent plus descent.
    style.Height = m.ascent + m.descent - m.external_leading;
  }
  docview::TFontInfos& t = style.TextStyles;
  if (t.Has(content_style)) {
    t[content_style].FontName = s.FontName;
    t[content_style].Size = s.FontSize;
    t[content_style].Color = C(s.FontColor);
    t[content_style].CharSet = Charset(s.FontCharset);
  }
  struct Colored {
    int style;
    int32_t color;
  };
  // Styles missing from the table are skipped, so a short table changes only what it has.
  for (Colored c : {Colored{4, s.JumpColor}, Colored{3, s.KeyColor}}) {
    if (!t.Has(c.style)) continue;
    t[c.style].FontName = s.FontName;
    t[c.style].Size = s.FontSize;
    t[c.style].Color = AdjustedColor(c.color, s);
    t[c.style].CharSet = Charset(s.FontCharset);
  }
  // Style 2 keeps its own face, size and colour; only its character set follows the settings.
  if (t.Has(2)) t[2].CharSet = Charset(s.FontCharset);
}

int CreateContentStyle(docview::TDVStyle& style, const prefs::Settings& s,
                       docview::Canvas* canvas) {
  int n = style.AddTextStyle();
  ApplyContentFont(style, n, s, canvas);
  return n;
}

void ApplySanskritDisplay(docview::TDVStyle& style, int content_style, const prefs::Settings& s,
                          bool on) {
  if (!style.TextStyles.Has(content_style)) return;
  docview::TFontInfo& f = style.TextStyles[content_style];
  f.FontName = on ? std::string(kSanskritFontName) : s.FontName;
  f.CharSet = on ? docview::kDefaultCharset : Charset(s.FontCharset);
}

bool LooksLikeFont(const std::string& path) {
  auto f = File::OpenRead(path);
  if (!f.ok()) return false;
  auto size = f->Size();
  // A file that cannot be sized, is under 12 bytes or is over the limit is rejected before any
  // read.
  if (!size.ok() || *size < 12 || *size > kMaxFontBytes) return false;
  char magic[4];
  auto got = f->ReadAt(0, magic, sizeof magic);
  // A short read counts as not a font.
  if (!got.ok() || *got != sizeof magic) return false;
  const std::string_view m(magic, sizeof magic);
  return m == std::string_view("\0\1\0\0", 4) || m == "true" || m == "OTTO" || m == "ttcf";
}

void InstallSanskritFont(const std::string& source, const std::string& fonts_dir,
                         const std::function<void(const std::string&)>& register_font) {
  const std::string target = fonts_dir + "/" + kSanskritFontFile;
  if (!FileExists(target) && LooksLikeFont(source)) {
    std::error_code ec;
    std::filesystem::create_directories(fonts_dir, ec);
    // The size limit is applied again to the bytes actually read; a failed read or write is
    // skipped silently.
    if (Result<std::string> bytes = ReadWholeFile(source);
        bytes.ok() && bytes->size() <= kMaxFontBytes)
      (void)WriteFileAtomic(target, *bytes);
  }
  if (register_font) register_font(target);
}

std::string UserFontsDir() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored.
  if (data && *data == '/') return std::string(data) + "/fonts";
  const char* home = std::getenv("HOME");
  // Without HOME the path starts at the root: "/.local/share/fonts".
  return std::string(home ? home : "") + "/.local/share/fonts";
}

}  // namespace mireth::entry
