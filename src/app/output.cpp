#include "app/output.h"

#include <unistd.h>

#include <cstdlib>

#include "base/gbk.h"
#include "ui/feature_text.h"
#include "ui/uitext.h"

namespace mireth {

std::string SanitizeFileName(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t n = gbk::CharLen(s, i);
    if (n == 1 && std::string_view("*/:<>?\\|").find(s[i]) != std::string_view::npos) {
      ++i;
      continue;
    }
    out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string FileSystemName(std::string_view gbk) { return gbk::ToUtf8Lossy(gbk); }

void OutputCommands::BitBtn5Click() {
  if (view_.GetLineCount() == 0) return;
  int copies = 1;
  if (!port_.RunPrintDialog(&copies)) return;
  print_.Clear();
  print_.AssignSource(view_);
  print_.FormatPages(0);
  Status s = print_.Print(GetUiText(30), copies, false);
  if (!s.ok()) port_.ShowError(gbk::FromUtf8Lossy(s.message()));
}

void OutputCommands::BitBtn6Click() {
  if (view_.GetLineCount() == 0) return;
  std::string path;
  if (!port_.RunSaveDialog(FileSystemName(SanitizeFileName(shown_title_())), &path)) return;
  // The user asked for the file: a save that failed is said, not dropped.
  Status s = view_.SaveText(path, kSaveLineWidth);
  if (!s.ok()) port_.ShowError(FormatUiText(31, gbk::FromUtf8Lossy(path)));
}

void OutputCommands::PrintToBmpExecute() {
  const std::string base = FileSystemName(SanitizeFileName(shown_title_()));
  std::unique_ptr<docview::BitmapPort> bitmap = port_.NewBitmap();
  print_.Clear();
  print_.AssignSource(view_);
  // Laid out on the bitmap itself: text measured for the printer and drawn
  // at screen size would crowd or lose its spaces.
  print_.FormatPages(docview::dvdoImages, &bitmap->BitmapCanvas());
  for (int n = 1; n <= print_.GetPagesCount(); ++n) {
    std::string name = base + std::to_string(n) + ".bmp";
    Status s = print_.MakePreview(n, *bitmap);
    if (s.ok()) s = port_.SaveBitmap(*bitmap, name);
    if (!s.ok()) {
      port_.ShowError(FormatUiText(31, gbk::FromUtf8Lossy(name)));
      return;
    }
  }
  const int pages = print_.GetPagesCount();
  if (pages == 0) return;
  // Names relative to the current directory: the folder is said as well.
  auto name = [&](int n) { return gbk::FromUtf8Lossy(base + std::to_string(n) + ".bmp"); };
  std::string names = name(1);
  if (pages == 2) names += "\xA1\xA2" + name(2);     // 、
  if (pages > 2) names += "\xA1\xAD" + name(pages);  // …
  char* cwd = getcwd(nullptr, 0);
  const std::string folder = cwd ? gbk::FromUtf8Lossy(cwd) : std::string(".");
  free(cwd);
  port_.ShowStatus(FormatFeatureText(FeatureText::kBitmapsWritten, names, folder));
}

}  // namespace mireth
