// The favourites file: one entry title per line (GBK, CR LF), beside the
// program. Lines are only ever added; the user may edit the file by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mireth::prefs {

inline constexpr std::string_view kFavouritesName = "ReUse.txt";

// Reading stops after this many bytes or lines: the file has no limit of its
// own, but a list longer than this is no longer one a person chooses from,
// and a huge or damaged file must not freeze the options dialog or eat the
// memory. 4 MB holds tens of thousands of titles.
inline constexpr uint64_t kMaxFavouritesRead = 4u << 20;
inline constexpr size_t kMaxFavourites = 100000;

// The favourites file of data folder dir (with its trailing "/"): a file
// whose name is "ReUse.txt" in any mix of case, else "ReUse.txt" itself.
// The name is matched without case because users copy it from systems that
// ignore case; when several spellings exist the exact one wins, then the
// first in byte order.
std::string FavouritesPath(const std::string& dir);

// Appends title and CR LF, creating the file when missing. A line break or
// NUL in the title becomes a blank, as in the history, so one title stays
// one line. Other windows may append at the same time: each append is
// whole and none is lost. Failure is silent: the title is simply not added.
void AddFavourite(const std::string& path, std::string_view title);

// The lines of the file: a line ends at CR LF, a lone CR or a lone LF; the
// text ends at the end of the file or at a NUL byte; the line end after the
// last line adds no line. A missing or unreadable file gives no lines. At
// most kMaxFavourites lines within kMaxFavouritesRead bytes are read.
std::vector<std::string> LoadFavourites(const std::string& path);

}  // namespace mireth::prefs
