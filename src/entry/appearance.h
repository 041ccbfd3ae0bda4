// The appearance rules: the user's fonts and colours turned into the content
// view's style table, the Sanskrit display, and installing its font.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "docview/canvas.h"
#include "docview/dvstyle.h"
#include "prefs/settings.h"

namespace mireth::entry {

// The family the Sanskrit display asks for, and the file it ships in.
inline constexpr char kSanskritFontName[] = "Diacritic";
inline constexpr char kSanskritFontFile[] = "Dia.ttf";

// A colour that would vanish against the text or the background is moved
// by one, so the keyword and the jumps stay visible.
docview::TColor AdjustedColor(int32_t color, const prefs::Settings& s);

// Writes the content font and colours into the style table: the glyph box
// (measured on canvas when there is one), the content style, jumps (4),
// keyword (3) and the source line's character set (2).
void ApplyContentFont(docview::TDVStyle& style, int content_style, const prefs::Settings& s,
                      docview::Canvas* canvas);

// Appends the content style and applies the content font; gives its number.
int CreateContentStyle(docview::TDVStyle& style, const prefs::Settings& s, docview::Canvas* canvas);

// The content style's face for the Sanskrit display on or off.
void ApplySanskritDisplay(docview::TDVStyle& style, int content_style, const prefs::Settings& s,
                          bool on);

// Whether path holds a font the desktop can install: a TrueType or OpenType
// file (or collection) by its first four bytes, and no larger than
// kMaxFontBytes.
inline constexpr uint64_t kMaxFontBytes = 64u << 20;
bool LooksLikeFont(const std::string& path);

// Copies source to fonts_dir/Dia.ttf unless a file is there, then hands the
// target to register_font. A source that is no font (LooksLikeFont) is not
// copied. Nothing is reported: a missing source or a failed copy still
// registers whatever is at the target.
void InstallSanskritFont(const std::string& source, const std::string& fonts_dir,
                         const std::function<void(const std::string&)>& register_font);

// The user's font folder: $XDG_DATA_HOME/fonts, or ~/.local/share/fonts.
std::string UserFontsDir();

}  // namespace mireth::entry
