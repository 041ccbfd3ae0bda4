// What the user is shown for the core's results: the one place that turns
// counts, statuses and names into the interface's texts. The window and
// mireth-cli both use it; the core itself decides no message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dict/fzd.h"
#include "userdict/create.h"
#include "userdict/export.h"
#include "userdict/import.h"
#include "userdict/stardict_export.h"
#include "userdict/stardict_import.h"

namespace mireth {

// All texts are GBK.

// A dictionary's Option-menu caption: "&1.Name" for number 0.
std::string DictionaryMenuCaption(const Fzd& dict);
// The status-bar counts text.
std::string CountsText(int32_t open, int32_t selected);

// An import's texts, in order: the ending message; when entries were skipped, one naming the first
// of them (cut to a whole character within kSkippedTitleMax bytes) and how many there were;
// likewise for entries whose characters GBK cannot write.
constexpr size_t kSkippedTitleMax = 64;
std::vector<std::string> ImportMessages(const ImportResult& result);
// Whether the import ended in its done message.
bool ImportCompleted(const ImportResult& result);
// For the command line only, where the done message alone would hide that
// a file added nothing: the note saying so, or empty. The window says the
// done message once and nothing more.
std::string NothingImportedNote(const ImportResult& result);

// An export's message; empty when it is done, unless it wrote entries an
// import would not read back as they are (the message names the first, cut
// like a skipped title). out_path is a file-system path.
std::string ExportMessage(const ExportResult& result, const std::string& out_path);

// A StarDict import's texts: those of ImportMessages for the same ending
// and counts, then what went wrong with the source (file and fault, as the
// reader names them), the dictionaries the import went on into, the
// articles left out, the fields without text and the entries whose
// characters GBK lacks (kept as glyph codes).
std::vector<std::string> StarDictImportMessages(const StarDictImportResult& result);
bool StarDictImportCompleted(const StarDictImportResult& result);
// A StarDict export's message, as ExportMessage, or when it is done but
// pictures named by entries were not found, one saying how many.
std::string StarDictExportMessage(const StarDictExportResult& result, const std::string& out_path);

// A failed creation's message; empty on success.
std::string CreateMessage(const CreateResult& result);

// Refusing an import into a dictionary of a shared data folder; user_folder
// is the file-system path of the user's own.
std::string SharedImportMessage(const std::string& user_folder);
// The desktop opened nothing for the user guide or the web address (UTF-8,
// a path or an address): where it is, and that a browser is needed.
std::string DesktopOpenFailedMessage(const std::string& target);

// A dictionary whose files changed under a reader: reading it failed.
std::string DictionaryChangedMessage(const Fzd& dict);

}  // namespace mireth
