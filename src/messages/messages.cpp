/*
 * Turns the core's import, export and creation results into the GBK texts the user sees. Numbered
 * texts come from the table through GetUiText and FormatUiText; the rest are UTF-8 constants
 * converted by Gbk at each use. The StarDict entry points copy their results into the plain import
 * and export shapes, reuse those messages, then add their own lines. ImportEnd alone picks the
 * ending message, and both the message list and the completion check rely on it.
 */
#include "messages/messages.h"

#include "base/gbk.h"
#include "ui/feature_text.h"
#include "ui/uitext.h"

namespace mireth {
namespace {

// Numbers into the table read by GetUiText and FormatUiText.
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
constexpr char kUnwritable[] = "%d个词条含有无效的字节序列,已换成?:";
constexpr char kKeptAsCodes[] = "%d个GBK没有的字符已按[U+…]码保留";
constexpr char kNothingImported[] = "没有导入任何词条";
constexpr char kSourceFault[] = "源文件有误:";
constexpr char kContinuedInto[] = "辞典已满,其余词条导入了:";
constexpr char kBadArticles[] = "%d个词条无法读出,未导入";
constexpr char kSkippedFields[] = "%d项声音、图片等非文字内容未导入";
constexpr char kCoded[] = "%d个词条含有GBK没有的字符,以[U+XXXX]代码保存";
constexpr char kMissingPictures[] = "%d个图片文件找不到,未复制";
constexpr char kDictionaryBusy[] = "另一个程序正在向本辞典导入词条,请稍后再试.";

// Runs on every call, because the constants are kept as UTF-8.
std::string Gbk(std::string_view utf8) { return gbk::FromUtf8Lossy(utf8); }

// At most max bytes of a GBK text, never half a character.
std::string CutGbk(std::string_view s, size_t max) {
  // i moves only by whole characters as gbk::CharLen measures them. With 63 ASCII bytes, then a
  // two-byte character and max 64, it stops at 63 because 63 + 2 > 64.
  size_t i = 0;
  while (i < s.size()) {
    size_t n = gbk::CharLen(s, i);
    if (i + n > max) break;
    i += n;
  }
  return std::string(s.substr(0, i));
}

// Gives -1 for a source that is not text, which has no numbered text, so callers must deal with
// that step before the lookup. A write failure gets the full message only when its code is kFull;
// any other code, kBusy included, gets the generic failure.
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
    case ImportStep::kSourceNotText:
      return -1;
  }
  return kImportFailed;
}

}  // namespace

// Index counts from zero and the caption from one: Index 11 gives "&12." and then the name as it
// is.
std::string DictionaryMenuCaption(const Fzd& d) {
  return "&" + std::to_string(d.Index + 1) + "." + d.ZdName;
}

std::string CountsText(int32_t open, int32_t selected) {
  return FormatUiText(kCounts, open, selected);
}

// The -1 for a non-text source is not kImportDone, so that import counts as not completed.
bool ImportCompleted(const ImportResult& r) { return ImportEnd(r) == kImportDone; }

std::vector<std::string> ImportMessages(const ImportResult& r) {
  // Checked before ImportEnd, which would give a busy write the generic failure text.
  if (r.failed_at == ImportStep::kWriteDictionary && r.status.code() == Code::kBusy)
    return {Gbk(kDictionaryBusy)};
  if (r.failed_at == ImportStep::kSourceNotText) return {Gbk(kSourceNotText)};
  std::vector<std::string> out{GetUiText(ImportEnd(r))};
  // One line covers all skipped entries: the table text, ": ", the first title cut to
  // kSkippedTitleMax bytes, and the count in brackets only when there is more than one, as in
  // "longc (3)".
  if (r.skipped > 0) {
    std::string text = GetUiText(kTooLong);
    text += ": ";
    text += CutGbk(r.first_skipped_title, kSkippedTitleMax);
    if (r.skipped > 1) text += " (" + std::to_string(r.skipped) + ")";
    out.push_back(std::move(text));
  }
  if (r.unwritable > 0) {
    out.push_back(FillText(Gbk(kUnwritable), {r.unwritable}) +
                  CutGbk(r.first_unwritable_title, kSkippedTitleMax));
  }
  if (r.kept > 0) {
    std::string text = Gbk(kKeptAsCodes);
    text.replace(text.find("%d"), 2, std::to_string(r.kept));
    out.push_back(std::move(text));
  }
  return out;
}

std::string NothingImportedNote(const ImportResult& r) {
  // A skipped entry already has its own line, so this note appears only when nothing was added and
  // nothing was skipped.
  if (ImportEnd(r) == kImportDone && r.entries_added == 0 && r.skipped == 0)
    return Gbk(kNothingImported);
  return {};
}

std::string ExportMessage(const ExportResult& r, const std::string& out_path) {
  // A failed write shares the create-file text with a failed creation; the path is converted
  // lossily before it is filled in.
  switch (r.failed_at) {
    case ExportStep::kDictionaryNotOpen:
      return GetUiText(kExportNotOpen);
    case ExportStep::kCreateFile:
    case ExportStep::kWrite:
      return FormatUiText(kCreateFileFailed, gbk::FromUtf8Lossy(out_path));
    case ExportStep::kTargetIsDictionaryFile:
      return FillText(Gbk(kExportOntoDictionary), {gbk::FromUtf8Lossy(out_path)});
    case ExportStep::kDone:
      // A finished export says something only when some entries cannot be read back as written;
      // otherwise the break leads to the empty string.
      if (r.unfaithful > 0) {
        return FillText(Gbk(kExportUnfaithful), {r.unfaithful}) +
               CutGbk(r.first_unfaithful_title, kSkippedTitleMax);
      }
      break;
  }
  return {};
}

namespace {

// Writes n in place of the first %d after the conversion to GBK.
std::string Count(std::string_view utf8_pattern, int32_t n) {
  std::string text = Gbk(utf8_pattern);
  text.replace(text.find("%d"), 2, std::to_string(n));
  return text;
}

// unwritable and kept are not copied and keep their defaults, which give no line.
ImportResult AsImport(const StarDictImportResult& r) {
  ImportResult i;
  i.failed_at = r.failed_at;
  i.status = r.status;
  i.entries_added = r.entries_added;
  i.records_added = r.records_added;
  i.skipped = r.skipped;
  i.first_skipped_title = r.first_skipped_title;
  return i;
}

}  // namespace

std::vector<std::string> StarDictImportMessages(const StarDictImportResult& r) {
  std::vector<std::string> out = ImportMessages(AsImport(r));
  // The reader's fault text is added only when reading the source failed or the source changed,
  // and only with a non-ok status.
  if ((r.failed_at == ImportStep::kReadSource || r.failed_at == ImportStep::kSourceChanged) &&
      !r.status.ok())
    out.push_back(Gbk(kSourceFault) + " " + gbk::FromUtf8Lossy(r.status.message()));
  if (!r.continued_into.empty()) {
    std::string text = Gbk(kContinuedInto);
    // Names are joined as " a, b" and appended without conversion.
    for (size_t k = 0; k < r.continued_into.size(); ++k)
      text += (k ? ", " : " ") + r.continued_into[k];
    out.push_back(std::move(text));
  }
  if (r.bad_articles > 0) out.push_back(Count(kBadArticles, r.bad_articles));
  if (r.skipped_fields > 0) out.push_back(Count(kSkippedFields, r.skipped_fields));
  if (r.coded > 0) out.push_back(Count(kCoded, r.coded));
  return out;
}

bool StarDictImportCompleted(const StarDictImportResult& r) { return ImportCompleted(AsImport(r)); }

std::string StarDictExportMessage(const StarDictExportResult& r, const std::string& out_path) {
  // Only the step and the status are carried over, so ExportMessage never sees an unfaithful
  // count; a finished StarDict export can only report missing pictures.
  ExportResult e;
  e.failed_at = r.failed_at;
  e.status = r.status;
  if (r.failed_at != ExportStep::kDone) return ExportMessage(e, out_path);
  if (r.missing_pictures > 0) return Count(kMissingPictures, r.missing_pictures);
  return {};
}

std::string CreateMessage(const CreateResult& r) {
  // An existing name is reported before the step is checked. A failure at any step other than the
  // name or the file writing gets the fixed English text.
  if (r.status.ok()) return {};
  if (r.status.code() == Code::kAlreadyExists) return GetUiText(kNameTaken);
  if (r.failed_at == CreateStep::kName) return Gbk(kNameRefused);
  if (r.failed_at == CreateStep::kWriteFiles)
    return FormatUiText(kCreateFileFailed, gbk::FromUtf8Lossy(r.failed_path));
  return kCreateDirError;
}

std::string SharedImportMessage(const std::string& user_folder) {
  // Paths come in as UTF-8 and are converted lossily; the dictionary name further down is passed
  // as it is.
  return FormatFeatureText(FeatureText::kSharedImport, gbk::FromUtf8Lossy(user_folder));
}

std::string DesktopOpenFailedMessage(const std::string& target) {
  return FormatFeatureText(FeatureText::kDesktopOpenFailed, gbk::FromUtf8Lossy(target));
}

std::string DictionaryChangedMessage(const Fzd& dict) {
  return FormatFeatureText(FeatureText::kDictionaryChanged, dict.ZdName);
}

}  // namespace mireth
