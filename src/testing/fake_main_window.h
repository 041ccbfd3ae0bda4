// A main window without a screen: records every call as a line of text
// (texts converted to UTF-8), keeps the state a window would show, and
// runs posted messages and drains when the test pumps it.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/main_window_port.h"
#include "docview/docview.h"
#include "entry/picture.h"
#include "testing/fake_canvas.h"

namespace mireth::testing {

// Loads the files whose names (last path component) it knows as pictures of
// the given size; records every path asked for.
class FakePictureLoader : public entry::PictureLoader {
 public:
  std::unique_ptr<entry::LoadedPicture> Load(const std::string& path) override;
  std::map<std::string, int> sizes;
  std::vector<std::string> loads;
};

class FakeMainWindow : public app::MainWindowPort {
 public:
  void SetWindowTitle(const std::string& text) override;
  void SetCaption(app::Control c, const std::string& text) override;
  void SetHint(app::Control c, const std::string& text) override;
  void SetChecked(app::Control c, bool checked) override;
  void SetEnabled(app::Control c, bool enabled) override;
  void SetVisible(app::Control c, bool visible) override;
  void SetStayOnTop(bool on) override;
  void SetPanelText(int panel, const std::string& text) override;
  void ShowProgress(bool on) override;
  void SetProgress(int32_t max, int32_t pos) override;
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  void PostMessage(int message) override;
  void PostDrain() override { drains_.fetch_add(1); }
  std::string TermText() override { return term; }
  void SetTermText(const std::string& text) override;
  void SetHistoryItems(const std::vector<std::string>& items) override;
  void FocusTerm() override { Log("FocusTerm"); }
  void SetColumnCaption(int column, const std::string& text) override;
  void ClearRows() override;
  void AppendRows(std::vector<app::ResultRow>&& rows) override;
  void SetListRedraw(bool on) override;
  void SetDictionaryItem(int32_t number, const std::string& caption, bool checked,
                         bool enabled) override;
  bool ContentHasSelection() override { return has_selection; }
  void ClearContent() override;
  docview::TDocView& ContentView() override { return content; }
  docview::Canvas* ContentCanvas() override { return &content_host.canvas; }
  void RepaintContent() override { Log("RepaintContent"); }
  entry::PictureLoader& PictureLoader() override { return picture_loader; }
  void SetListImage(int row, int image) override;
  void SetListFont(const app::FontChoice& font) override;
  void SetListBackground(int32_t color) override;
  bool ChooseFont(app::FontChoice& font) override;
  bool ChooseColor(int32_t& color) override;
  bool IsFontInstalled(const std::string& family) override;
  void RegisterFont(const std::string& path) override;

  // Calls in order, one line each, UTF-8.
  std::vector<std::string> log;
  // What the window shows now (texts GBK).
  std::string title, term;
  std::map<app::Control, std::string> captions, hints;
  std::map<app::Control, bool> checked, enabled, visible;
  std::map<int, std::string> panels;
  std::string columns[2];
  std::vector<app::ResultRow> rows;
  std::vector<std::string> history;
  struct DictItem {
    std::string caption;
    bool checked = false, enabled = false;
  };
  std::map<int32_t, DictItem> dict_items;
  std::vector<std::string> messages, errors;  // GBK
  std::vector<int> posted;
  bool stay_on_top = false, progress_shown = false, has_selection = false;
  bool list_redraw = true;
  int32_t progress_max = 0, progress_pos = 0;
  // The content view on a fixed-width canvas.
  FakeHost content_host{400, 300};
  docview::TDocView content{&content_host};
  FakePictureLoader picture_loader;
  std::map<int, int> list_images;  // row -> image
  app::FontChoice list_font;
  int32_t list_background = -1;
  // What the dialogs answer: a value, or nothing for a cancel.
  std::vector<app::FontChoice> font_answers;
  std::vector<int32_t> color_answers;
  std::vector<std::string> installed_fonts;
  std::vector<std::string> registered_fonts;

  // Drains asked for since the last call (any thread).
  int TakeDrains() { return drains_.exchange(0); }

 private:
  void Log(std::string line) { log.push_back(std::move(line)); }
  std::atomic<int> drains_{0};
};

}  // namespace mireth::testing
