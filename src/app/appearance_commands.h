// The appearance commands of the main window: the content and list fonts
// and colours, the Sanskrit display, the line-break rule, and the style
// table the content view draws with.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/main_window_port.h"
#include "docview/dvstyle.h"
#include "prefs/settings.h"

namespace mireth::app {

class AppearanceCommands {
 public:
  // settings: the window's, changed by the commands; the port outlives this.
  AppearanceCommands(MainWindowPort* port, prefs::Settings& settings)
      : port_(port), settings_(settings) {}

  // Where the Sanskrit font is looked for and installed, and the settings
  // file the line-break rule is stored in.
  void SetFolders(std::vector<std::string> data_folders, std::string exe_dir, std::string fonts_dir,
                  std::string settings_path);

  docview::TDVStyle& Style() { return style_; }
  int ContentStyle() const { return content_style_; }
  const std::string& FontsDir() const { return fonts_dir_; }

  // The content style and colours and the list's font and background from
  // the settings; returns the content style.
  int ApplyStyles();
  void ApplyContentFont();
  void ChooseContentFont();      // BitBtn3Click
  void ChooseContentColour();    // N_BkColorClick
  void ChooseListFont();         // N8Click
  void ChooseListColour();       // N9Click
  void ToggleSanskritDisplay();  // SpeedButton5Click
  // The options dialog's line-break check box: stored, then the shown entry
  // laid out again.
  void SetLineBreakRule(bool on);
  // The view takes the stored rule (at start-up).
  void ApplyLineBreakRule();
  void InstallSanskritFont();

 private:
  void FormatContent();

  MainWindowPort* port_;
  prefs::Settings& settings_;
  docview::TDVStyle style_;
  int content_style_ = docview::kStandardStyleCount;
  std::vector<std::string> data_folders_;
  std::string exe_dir_;
  std::string fonts_dir_;
  std::string settings_path_;
};

}  // namespace mireth::app
