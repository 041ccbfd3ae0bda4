#include "userdict/import.h"

#include "base/file.h"
#include "dict/writer.h"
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
    result.failed_at = ImportStep::kWriteDictionary;
    result.status = st;
    return;
  }
}

}  // namespace

ImportResult ImportTaggedText(Fzd& dict, const std::string& source_path,
                              const ImportProgressFn& progress, const PumpFn& pump) {
  ImportResult result;
  Result<MappedFile> source = MappedFile::Open(source_path);
  if (!source.ok() || source->size() == 0) {
    result.failed_at = ImportStep::kReadSource;
    result.status = source.ok() ? Status::InvalidArgument("source is empty: " + source_path)
                                : Status(source.status().code(),
                                         "cannot read the source " + source.status().message());
    return result;
  }
  const int64_t max = static_cast<int64_t>(source->size());
  if (progress) progress(0, max);

  dict.CloseFiles();
  Result<DictWriter> writer =
      DictWriter::Open(dict.Index_FileName, dict.Title_FileName, dict.Nr_FileName);
  if (!writer.ok()) {
    result.failed_at = ImportStep::kWriteDictionary;
    result.status = {writer.status().code(),
                     "cannot append to the dictionary: " + writer.status().message()};
    // Nothing was written: the dictionary opens as it was, and its
    // OpenStatus says why if it does not.
    (void)dict.OpenFiles();
    return result;
  }

  {
    DictWriter w = std::move(writer.value());
    AppendEntries(w, source->view(), progress, pump, max, result);
    Status flushed = w.Flush();
    if (!flushed.ok()) {
      result.failed_at = ImportStep::kWriteDictionary;
      result.status = flushed;
    }
  }  // the three files are closed before the dictionary reads them again
  source->Reset();
  (void)dict.OpenFiles();  // kept in OpenStatus
  return result;
}

}  // namespace mireth
