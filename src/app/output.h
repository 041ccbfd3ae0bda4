// The shown entry's output commands: print, save as text, page bitmaps, and
// the content view's pop-up menu. The window supplies the dialogs and the
// bitmaps through OutputPort; names and texts inside are GBK.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"
#include "docview/docview.h"
#include "docview/print.h"

namespace mireth {

// Text without the characters * / : < > ? \ | (scanned character by
// character, so a second byte that looks like one of them stays).
std::string SanitizeFileName(std::string_view gbk);

// A GBK name as a file-system (UTF-8) name; bytes that do not convert
// become '?', so every title still gives a usable name.
std::string FileSystemName(std::string_view gbk);

inline constexpr int kSaveLineWidth = 100;

class OutputPort {
 public:
  virtual ~OutputPort() = default;
  // The print dialog; false when cancelled, else copies is set.
  virtual bool RunPrintDialog(int* copies) = 0;
  // The save dialog, preset with suggested (a file-system name); false when
  // cancelled, else path is set.
  virtual bool RunSaveDialog(const std::string& suggested, std::string* path) = 0;
  virtual std::unique_ptr<docview::BitmapPort> NewBitmap() = 0;
  virtual Status SaveBitmap(docview::BitmapPort& bitmap, const std::string& path) = 0;
  virtual void ShowError(const std::string& text) = 0;
  // A line in the window's status bar.
  virtual void ShowStatus(const std::string& text) = 0;
};

class OutputCommands {
 public:
  // shown_title gives the title of the entry the view shows (GBK).
  OutputCommands(docview::TDocView& view, docview::TDVPrint& print, OutputPort& port,
                 std::function<std::string()> shown_title)
      : view_(view), print_(print), port_(port), shown_title_(std::move(shown_title)) {}

  void BitBtn5Click();  // print
  void BitBtn6Click();  // save as text
  // Pages as bitmaps "<title><n>.bmp" in the current directory; the status
  // bar then names them.
  void PrintToBmpExecute();
  // Whether the pop-up menu's copy item is enabled as it opens.
  bool PopupMenu1Popup() const { return view_.SelectionExists(); }
  void PopMenu_CopyClick() { view_.CopyText(); }
  void PopMenu_SelectAllClick() { view_.SelectAll(); }

 private:
  docview::TDocView& view_;
  docview::TDVPrint& print_;
  OutputPort& port_;
  std::function<std::string()> shown_title_;
};

}  // namespace mireth
