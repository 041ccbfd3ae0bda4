/*
 * Carries out the main window's appearance commands by changing the shared settings, the style
 * table `style_` and the views behind the port. Font and colour commands open the port's dialogs
 * and copy a confirmed choice into the settings. The content view is then laid out again (Format,
 * then repaint) where text metrics change; the list is only restyled. `SetFolders` must come
 * before `InstallSanskritFont` and `SetLineBreakRule`, which read the folders and the settings
 * path it stores.
 */
#include "app/appearance_commands.h"

#include <utility>

#include "dict/data_folders.h"
#include "entry/appearance.h"

namespace mireth::app {

void AppearanceCommands::SetFolders(std::vector<std::string> data_folders, std::string exe_dir,
                                    std::string fonts_dir, std::string settings_path) {
  data_folders_ = std::move(data_folders);
  exe_dir_ = std::move(exe_dir);
  fonts_dir_ = std::move(fonts_dir);
  settings_path_ = std::move(settings_path);
}

// The created style's number is kept in `content_style_`, which `ApplyContentFont` and the
// Sanskrit toggle pass on.
int AppearanceCommands::ApplyStyles() {
  content_style_ = entry::CreateContentStyle(style_, settings_, port_->ContentCanvas());
  style_.Color = static_cast<docview::TColor>(settings_.BgColor);
  port_->SetListFont(
      {settings_.LvFontName, settings_.LvFontSize, settings_.LvFontColor, settings_.LvFontCharset});
  port_->SetListBackground(settings_.LvBgColor);
  return content_style_;
}

void AppearanceCommands::ApplyLineBreakRule() {
  port_->ContentView().SetLineBreakRule(settings_.LineBreakRule);
}

void AppearanceCommands::SetLineBreakRule(bool on) {
  // An unchanged rule returns here, with no relayout and no write. A failed write is only shown:
  // the rule in memory and in the view keeps the new value.
  if (on == settings_.LineBreakRule) return;
  settings_.LineBreakRule = on;
  port_->ContentView().SetLineBreakRule(on);
  FormatContent();
  Status s = prefs::WriteLineBreakRule(settings_path_, on);
  if (!s.ok()) ShowSettingsError(*port_, s);
}

void AppearanceCommands::ApplyContentFont() {
  entry::ApplyContentFont(style_, content_style_, settings_, port_->ContentCanvas());
}

void AppearanceCommands::FormatContent() {
  port_->ContentView().Format();
  port_->RepaintContent();
}

void AppearanceCommands::ChooseContentFont() {
  FontChoice f{settings_.FontName, settings_.FontSize, settings_.FontColor, settings_.FontCharset};
  // A cancelled dialog leaves the settings as they were, but the content is still formatted below.
  if (port_->ChooseFont(f)) {
    settings_.FontName = f.name;
    settings_.FontSize = f.size;
    settings_.FontColor = f.color;
    settings_.FontCharset = f.charset;
    ApplyContentFont();
  }
  FormatContent();
}

void AppearanceCommands::ChooseContentColour() {
  int32_t c = settings_.BgColor;
  // A colour changes no text metrics, so a repaint is enough, without `FormatContent`.
  if (port_->ChooseColor(c)) {
    settings_.BgColor = c;
    style_.Color = static_cast<docview::TColor>(c);
  }
  port_->RepaintContent();
}

void AppearanceCommands::ChooseListFont() {
  FontChoice f{settings_.LvFontName, settings_.LvFontSize, settings_.LvFontColor,
               settings_.LvFontCharset};
  // Cancelling changes nothing; the list font touches only the list, never the content view.
  if (!port_->ChooseFont(f)) return;
  port_->SetListFont(f);
  settings_.LvFontName = f.name;
  settings_.LvFontSize = f.size;
  settings_.LvFontColor = f.color;
  settings_.LvFontCharset = f.charset;
}

void AppearanceCommands::ChooseListColour() {
  int32_t c = settings_.LvBgColor;
  if (!port_->ChooseColor(c)) return;
  port_->SetListBackground(c);
  settings_.LvBgColor = c;
}

void AppearanceCommands::InstallSanskritFont() {
  // The first data folder holding the font file wins; when none does, `exe_dir_` followed directly
  // by the file name is used. Each installed file is registered with the port through the
  // callback.
  entry::InstallSanskritFont(FindInDataFolders(data_folders_, entry::kSanskritFontFile)
                                 .value_or(exe_dir_ + entry::kSanskritFontFile),
                             fonts_dir_,
                             [this](const std::string& path) { port_->RegisterFont(path); });
}

void AppearanceCommands::ToggleSanskritDisplay() {
  if (settings_.DispFw) {
    settings_.DispFw = false;
  } else {
    // The font is installed only when turning the display on and the port reports it missing;
    // turning it off installs and removes nothing.
    if (!port_->IsFontInstalled(entry::kSanskritFontName)) InstallSanskritFont();
    settings_.DispFw = true;
  }
  entry::ApplySanskritDisplay(style_, content_style_, settings_, settings_.DispFw);
  port_->SetChecked(Control::SpeedButton5, settings_.DispFw);
  FormatContent();
}

}  // namespace mireth::app
