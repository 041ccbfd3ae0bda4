/*
 * Implements the screenless main window and its picture loader. Each setter stores its value in
 * the public state a test reads, and most also append a line to log; SetProgress, SetTermText,
 * SetColumnCaption and AppendRows store without logging. The font and color choosers answer from
 * queued vectors in order and report a cancel when their queue is empty. The loader answers by
 * file name alone and hands out square fake pictures.
 */
#include "testing/fake_main_window.h"

#include "base/gbk.h"
#include "testing/gbk_text.h"

namespace mireth::testing {
namespace {

// Booleans appear in log lines as "1" or "0".
const char* B(bool b) { return b ? "1" : "0"; }

}  // namespace

using app::Control;
using app::ControlName;

void FakeMainWindow::SetWindowTitle(const std::string& text) {
  title = text;
  Log("Title " + U(text));
}
void FakeMainWindow::SetCaption(Control c, const std::string& text) {
  captions[c] = text;
  Log(std::string("Caption ") + ControlName(c) + " " + U(text));
}
void FakeMainWindow::SetHint(Control c, const std::string& text) {
  hints[c] = text;
  Log(std::string("Hint ") + ControlName(c) + " " + U(text));
}
void FakeMainWindow::SetChecked(Control c, bool on) {
  checked[c] = on;
  Log(std::string("Check ") + ControlName(c) + " " + B(on));
}
void FakeMainWindow::SetEnabled(Control c, bool on) {
  enabled[c] = on;
  Log(std::string("Enable ") + ControlName(c) + " " + B(on));
}
void FakeMainWindow::SetVisible(Control c, bool on) {
  visible[c] = on;
  Log(std::string("Visible ") + ControlName(c) + " " + B(on));
}
void FakeMainWindow::SetStayOnTop(bool on) {
  stay_on_top = on;
  Log(std::string("StayOnTop ") + B(on));
}
void FakeMainWindow::SetPanelText(int panel, const std::string& text) {
  panels[panel] = text;
  Log("Panel " + std::to_string(panel) + " " + U(text));
}
void FakeMainWindow::ShowProgress(bool on) {
  progress_shown = on;
  Log(std::string("Progress ") + B(on));
}
void FakeMainWindow::SetProgress(int32_t max, int32_t pos) {
  // Progress is not logged, so frequent updates leave the log unchanged.
  progress_max = max;
  progress_pos = pos;
}
void FakeMainWindow::ShowMessage(const std::string& text) {
  messages.push_back(text);
  Log("Message " + U(text));
}
void FakeMainWindow::ShowError(const std::string& text) {
  errors.push_back(text);
  Log("Error " + U(text));
}
void FakeMainWindow::PostMessage(int message) {
  posted.push_back(message);
  Log("Post " + std::to_string(message));
}
// Not logged; TermText returns this value, so a test can set the term text and read it back.
void FakeMainWindow::SetTermText(const std::string& text) { term = text; }
void FakeMainWindow::SetHistoryItems(const std::vector<std::string>& items) {
  history = items;
  Log("History " + std::to_string(items.size()));
}
void FakeMainWindow::SetColumnCaption(int column, const std::string& text) {
  // Only the two slots of the fixed array are kept; any other index is ignored.
  if (column == 0 || column == 1) columns[column] = text;
}
void FakeMainWindow::ClearRows() {
  rows.clear();
  Log("ClearRows");
}
void FakeMainWindow::AppendRows(std::vector<app::ResultRow>&& more) {
  // Rows are moved in after the existing ones without a log line; only ClearRows resets them.
  for (auto& r : more) rows.push_back(std::move(r));
}
void FakeMainWindow::SetListRedraw(bool on) {
  list_redraw = on;
  Log(std::string("ListRedraw ") + B(on));
}
void FakeMainWindow::SetDictionaryItem(int32_t number, const std::string& caption, bool on,
                                       bool en) {
  // A later call with the same number replaces the item.
  dict_items[number] = {caption, on, en};
  Log("DictItem " + std::to_string(number) + " " + U(caption) + " " + B(on) + " " + B(en));
}

std::unique_ptr<entry::LoadedPicture> FakePictureLoader::Load(const std::string& path) {
  struct Loaded : entry::LoadedPicture {
    // The picture is square, and its side is the size registered for the file name.
    Loaded(int size, std::string name) : pic(size, size, std::move(name)) {}
    const docview::Picture& Graphic() const override { return pic; }
    void SetTransparent(bool) override {}
    FakePicture pic;
  };
  // The path is recorded before the lookup, so failed loads also appear in loads.
  loads.push_back(path);
  // rfind returns npos when there is no '/', and npos + 1 wraps to 0, so a bare name is looked up
  // whole. "img/a.bmp" is looked up as "a.bmp".
  auto it = sizes.find(path.substr(path.rfind('/') + 1));
  // An unknown name loads nothing, and the caller gets nullptr.
  if (it == sizes.end()) return nullptr;
  // The matched key becomes the picture's name, which FakeCanvas logs when it is drawn.
  return std::make_unique<Loaded>(it->second, it->first);
}

void FakeMainWindow::ClearContent() {
  content.Clear();
  Log("ClearContent");
}
void FakeMainWindow::SetListImage(int row, int image) {
  list_images[row] = image;
  Log("ListImage " + std::to_string(row) + " " + std::to_string(image));
}
void FakeMainWindow::SetListFont(const app::FontChoice& f) {
  list_font = f;
  Log("ListFont " + U(f.name) + " " + std::to_string(f.size) + " " + std::to_string(f.color) + " " +
      std::to_string(f.charset));
}
void FakeMainWindow::SetListBackground(int32_t color) {
  list_background = color;
  Log("ListBackground " + std::to_string(color));
}
bool FakeMainWindow::ChooseFont(app::FontChoice& f) {
  Log("ChooseFont " + U(f.name) + " " + std::to_string(f.size) + " " + std::to_string(f.color) +
      " " + std::to_string(f.charset));
  // An empty queue stands for a cancel: false is returned and f keeps its value.
  if (font_answers.empty()) return false;
  f = font_answers.front();
  // Answers are taken from the front, so they are given in the order they were queued.
  font_answers.erase(font_answers.begin());
  return true;
}
bool FakeMainWindow::ChooseColor(int32_t& color) {
  Log("ChooseColor " + std::to_string(color));
  // As in ChooseFont, no queued color means a cancel, and color is left unchanged.
  if (color_answers.empty()) return false;
  color = color_answers.front();
  color_answers.erase(color_answers.begin());
  return true;
}
bool FakeMainWindow::IsFontInstalled(const std::string& family) {
  // The family must match exactly, including case.
  for (const auto& f : installed_fonts)
    if (f == family) return true;
  return false;
}
void FakeMainWindow::RegisterFont(const std::string& path) {
  registered_fonts.push_back(path);
  // The path goes into the log as given, unlike the texts above, which pass through U.
  Log("RegisterFont " + path);
}

}  // namespace mireth::testing
