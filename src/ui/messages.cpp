/*
 * Turns the results of import, export and dictionary creation into the GBK messages the window
 * shows, drawing on the numbered interface texts, the feature texts and a few UTF-8 refusals
 * converted on use. ImportEnd picks the numbered text that closes an import and is shared by
 * ImportCompleted, ImportMessages and NothingImportedNote, so they agree on what counts as done.
 * Titles quoted in messages are cut to kSkippedTitleMax bytes on a character boundary.
 */
#include "ui/messages.h"

#include "base/gbk.h"
#include "ui/feature_text.h"
#include "ui/uitext.h"

namespace mireth {
namespace {

// Indices into the numbered table read by GetUiText and FormatUiText.
enum UiTextNumber : int {
  kCounts = 16,
  kTooLong = 28,
  kCreateFileFailed = 31,
  kSourceUnreadable = 33,
  kImportFailed = 34,
  kImportDone = 35,
  kExportNotOpen = 38,
  kDictionaryFull = 81,
  kNameTaken = 106,
};

// Not in the numbered table: the window has always shown it as written.
constexpr char kCreateDirError[] = "Create Directory Error!";

// Refusals the numbered table has no text for, in its style (UTF-8 here,
// GBK when shown).
constexpr char kExportOntoDictionary[] = "不能导出到辞典自己的文件:%s";
constexpr char kNameRefused[] = "此名称不能用作辞典名称,请重新命名.";
constexpr char kExportUnfaithful[] = "%d个词条含有<#BLOCK>,<#NR>或<#HZ>,导入时不能复原:";
constexpr char kSourceNotText[] = "源文件既不是GBK也不是UTF-8或UTF-16文本";
constexpr char kUnwritable[] = "%d个词条含有GBK没有的字符,已换成?:";
constexpr char kNothingImported[] = "没有导入任何词条";
constexpr char kDictionaryBusy[] = "另一个程序正在向本辞典导入词条,请稍后再试.";

std::string Gbk(std::string_view utf8) { return gbk::FromUtf8Lossy(utf8); }

// At most max bytes of a GBK text, never half a character.
std::string CutGbk(std::string_view s, size_t max) {
  // Steps whole characters by CharLen and stops before one that would cross max; with max 3 and
  // two two-byte characters, the second would end at 4, so 2 bytes are kept.
  size_t i = 0;
  while (i < s.size()) {
    size_t n = gbk::CharLen(s, i);
    if (i + n > max) break;
    i += n;
  }
  return std::string(s.substr(0, i));
}

int ImportEnd(const ImportResult& r) {
  switch (r.failed_at) {
    case ImportStep::kDone:
      return kImportDone;
    case ImportStep::kReadSource:
      return kSourceUnreadable;
    case ImportStep::kWriteDictionary:
      return r.status.code() == Code::kFull ? kDictionaryFull : kImportFailed;
    case ImportStep::kSourceChanged:
      return kImportFailed;
    // -1 marks a step with no numbered text; ImportMessages answers that step itself before any
    // lookup.
    case ImportStep::kSourceNotText:
      return -1;
  }
  return kImportFailed;
}

}  // namespace

std::string DictionaryMenuCaption(const Fzd& d) {
  return "&" + std::to_string(d.Index + 1) + "." + d.ZdName;
}

std::string CountsText(int32_t open, int32_t selected) {
  return FormatUiText(kCounts, open, selected);
}

bool ImportCompleted(const ImportResult& r) { return ImportEnd(r) == kImportDone; }

std::vector<std::string> ImportMessages(const ImportResult& r) {
  // A busy dictionary and a source that is not text have their own messages and return before the
  // numbered closing text is fetched.
  if (r.failed_at == ImportStep::kWriteDictionary && r.status.code() == Code::kBusy)
    return {Gbk(kDictionaryBusy)};
  if (r.failed_at == ImportStep::kSourceNotText) return {Gbk(kSourceNotText)};
  std::vector<std::string> out{GetUiText(ImportEnd(r))};
  if (r.skipped > 0) {
    std::string text = GetUiText(kTooLong);
    text += ": ";
    text += CutGbk(r.first_skipped_title, kSkippedTitleMax);
    // When several entries were too long, only the first title is quoted, with the count after it.
    if (r.skipped > 1) text += " (" + std::to_string(r.skipped) + ")";
    out.push_back(std::move(text));
  }
  if (r.unwritable > 0) {
    out.push_back(FillText(Gbk(kUnwritable), {r.unwritable}) +
                  CutGbk(r.first_unwritable_title, kSkippedTitleMax));
  }
  return out;
}

std::string NothingImportedNote(const ImportResult& r) {
  // Only a finished import that neither added nor skipped anything gives the note.
  if (ImportEnd(r) == kImportDone && r.entries_added == 0 && r.skipped == 0)
    return Gbk(kNothingImported);
  return {};
}

std::string ExportMessage(const ExportResult& r, const std::string& out_path) {
  switch (r.failed_at) {
    case ExportStep::kDictionaryNotOpen:
      return GetUiText(kExportNotOpen);
    case ExportStep::kCreateFile:
    case ExportStep::kWrite:
      return FormatUiText(kCreateFileFailed, gbk::FromUtf8Lossy(out_path));
    case ExportStep::kTargetIsDictionaryFile:
      return FillText(Gbk(kExportOntoDictionary), {gbk::FromUtf8Lossy(out_path)});
    case ExportStep::kDone:
      // A finished export reports only entries that cannot be re-imported; otherwise the message
      // is empty.
      if (r.unfaithful > 0) {
        return FillText(Gbk(kExportUnfaithful), {r.unfaithful}) +
               CutGbk(r.first_unfaithful_title, kSkippedTitleMax);
      }
      break;
  }
  return {};
}

std::string CreateMessage(const CreateResult& r) {
  if (r.status.ok()) return {};
  // An existing name is checked before the failing step, so its text wins.
  if (r.status.code() == Code::kAlreadyExists) return GetUiText(kNameTaken);
  if (r.failed_at == CreateStep::kName) return Gbk(kNameRefused);
  if (r.failed_at == CreateStep::kWriteFiles)
    return FormatUiText(kCreateFileFailed, gbk::FromUtf8Lossy(r.failed_path));
  // Any other failure shows the fixed English text.
  return kCreateDirError;
}

std::string SharedImportMessage(const std::string& user_folder) {
  return FormatFeatureText(FeatureText::kSharedImport, gbk::FromUtf8Lossy(user_folder));
}

std::string DesktopOpenFailedMessage(const std::string& target) {
  return FormatFeatureText(FeatureText::kDesktopOpenFailed, gbk::FromUtf8Lossy(target));
}

std::string DictionaryChangedMessage(const Fzd& dict) {
  return FormatFeatureText(FeatureText::kDictionaryChanged, dict.ZdName);
}

}  // namespace mireth
