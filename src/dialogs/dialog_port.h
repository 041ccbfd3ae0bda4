// How the user-dictionary dialogs reach the screen. Each dialog's logic
// (TCreForm, TImForm, TProcessForm, TSBrow, TMngForm) talks to one
// DialogPort; the window's layer builds the dialog, forwards its events to
// the logic and shows what the logic sets. Texts are GBK unless a comment
// says otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mireth::dialogs {

// The controls of these dialogs, named as their forms name them. Form is
// the dialog itself (its caption).
enum class Item {
  Form,
  Label1,
  Label2,
  Label3,
  Edit1,
  ComboBox1,  // a choice of fixed texts: SetLines fills it, SelectedRow reads it
  Memo1,
  ListView1,
  SelCdLv,
  CSpinEdit1,
  CSpinEdit2,
  ProgressBar1,
  BitBtn1,
  BitBtn2,
  BitBtn3,
  BitBtn4,
  BitBtn5,
  BitBtn6,
};

const char* ItemName(Item item);

// One file type of a file chooser: "Text Files(*.TXT)" with pattern "*.txt".
struct FileFilter {
  std::string label;
  std::string pattern;
};

// What a dialog's logic hears from its dialog.
class DialogHandler {
 public:
  virtual ~DialogHandler() = default;
  // Once, as the dialog first shows.
  virtual void FormShow() {}
  virtual void Clicked(Item button) {}
  virtual void RowSelected(Item list, int row) {}
};

class DialogPort {
 public:
  virtual ~DialogPort() = default;

  // Events go to handler from now on; null stops them.
  virtual void SetHandler(DialogHandler* handler) = 0;

  // A caption, label, button or field text; for a list, its column caption.
  virtual void SetText(Item item, const std::string& text) = 0;
  // A field's text as it stands now.
  virtual std::string Text(Item item) = 0;
  // A list's rows or a memo's lines, replacing what was there.
  virtual void SetLines(Item item, const std::vector<std::string>& lines) = 0;
  // A list's selected row, -1 when none.
  virtual int SelectedRow(Item item) = 0;
  // A number field's or a progress bar's limits; a number field keeps its
  // text, even one outside them.
  virtual void SetRange(Item item, int32_t min, int32_t max) = 0;
  virtual void SetPosition(Item item, int32_t pos) = 0;
  // A path field holds a file-system path (UTF-8), which need not be a GBK
  // text.
  virtual void SetPath(Item item, const std::string& path) = 0;
  virtual std::string Path(Item item) = 0;
  // The button that Enter presses.
  virtual void SetDefaultButton(Item button) = 0;

  // A file chooser opened from this dialog; folder and the result are
  // file-system paths, the result empty when the user cancelled.
  virtual std::string ChooseOpenFile(const std::string& folder,
                                     const std::vector<FileFilter>& filters,
                                     const std::string& default_ext) = 0;

  // Shows the dialog modally; true when it closed with OK.
  virtual bool ShowModal() = 0;
  // Shows it without waiting (the progress window).
  virtual void ShowModeless() = 0;
  // Ends a modal showing with OK or Cancel, or hides a modeless one.
  virtual void Close(bool ok) = 0;
};

enum class DialogKind { kMngForm, kCreForm, kImForm, kProcessForm, kSBrow };

// What the dictionary commands need from the window besides the dialogs.
class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // A new dialog of that kind, owned by the main window, not yet shown.
  virtual std::unique_ptr<DialogPort> MakeDialog(DialogKind kind) = 0;
  // The save-file chooser with a suggested file name (GBK); the chosen
  // file-system path, or empty when the user cancelled. No question is
  // asked before an existing file is replaced. utf8, when given, is where
  // the user's choice of UTF-8 text (rather than GBK) goes.
  virtual std::string ChooseSaveFile(const std::string& suggested_name, bool* utf8) = 0;
  // A box with OK and Cancel; true for OK.
  virtual bool Confirm(const std::string& caption, const std::string& text) = 0;
  // Lets the window handle what is pending (painting above all).
  virtual void PumpEvents() = 0;
  // Asks the main window to close once the current command has returned.
  virtual void CloseMainWindow() = 0;
};

}  // namespace mireth::dialogs
