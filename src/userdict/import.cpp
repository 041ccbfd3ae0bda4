#include "userdict/import.h"

#include "base/file.h"
#include "base/gbk.h"
#include "dict/writer.h"
#include "ui/uitext.h"
#include "userdict/tagged_text.h"

namespace mireth {
namespace {

void AppendEntries(DictWriter& writer, std::string_view text, const ImportProgressFn& progress,
                   const PumpFn& pump, int64_t max, ImportResult& result) {
  TaggedTextReader reader(text);
  TaggedEntry entry;
  std::string content;  // reused: a bilingual content needs its header line
  while (true) {
    if (pump) pump();
    if (!reader.Next(&entry)) return;
    if (progress) progress(static_cast<int64_t>(reader.position()), max);

    Status st;
    int records = 1;
    if (!entry.term.empty()) {
      content.assign(entry.title);
      content += " == ";
      content += entry.term;
      content += "\r\n";
      content += entry.content;
      st = writer.AppendPair(entry.title, entry.term, content);
      records = 2;
    } else {
      st = writer.AppendEntry(entry.title, entry.content);
    }
    if (st.ok()) {
      ++result.entries_added;
      result.records_added += records;
      continue;
    }
    if (st.code() == Code::kTooLong) {
      // A 16-bit length cannot describe it; leave this one out, keep going.
      if (result.skipped++ == 0) result.first_skipped_title.assign(entry.title);
      continue;
    }
    result.message = st.code() == Code::kFull ? 81 : 34;
    result.error = st.message();
    return;
  }
}

// At most max bytes of a GBK text, never half a character.
std::string CutGbk(std::string_view s, size_t max) {
  size_t i = 0;
  while (i < s.size()) {
    size_t n = gbk::CharLen(s, i);
    if (i + n > max) break;
    i += n;
  }
  return std::string(s.substr(0, i));
}

}  // namespace

ImportResult ImportTaggedText(Fzd& dict, const std::string& source_path,
                              const ImportProgressFn& progress, const PumpFn& pump) {
  ImportResult result;
  Result<MappedFile> source = MappedFile::Open(source_path);
  if (!source.ok() || source->size() == 0) {
    result.message = 33;
    result.error = source.ok() ? source_path + ": empty" : source.status().message();
    return result;
  }
  const int64_t max = static_cast<int64_t>(source->size());
  if (progress) progress(0, max);

  dict.CloseFiles();
  Result<DictWriter> writer =
      DictWriter::Open(dict.Index_FileName, dict.Title_FileName, dict.Nr_FileName);
  if (!writer.ok()) {
    result.message = 34;
    result.error = writer.status().message();
    dict.OpenFiles();
    return result;
  }

  {
    DictWriter w = std::move(writer.value());
    AppendEntries(w, source->view(), progress, pump, max, result);
    Status flushed = w.Flush();
    if (!flushed.ok()) {
      result.message = 34;
      result.error = flushed.message();
    }
  }  // the three files are closed before the dictionary reads them again
  source->Reset();
  dict.OpenFiles();
  return result;
}

std::vector<std::string> ImportMessages(const ImportResult& result) {
  std::vector<std::string> out{GetUiText(result.message)};
  if (result.skipped > 0) {
    std::string text = GetUiText(28);
    text += ": ";
    text += CutGbk(result.first_skipped_title, 64);
    if (result.skipped > 1) text += " (" + std::to_string(result.skipped) + ")";
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace mireth
