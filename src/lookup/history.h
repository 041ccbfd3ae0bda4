// The search history: terms most recent first, kept in a text file of one
// term per line, with back and forward through the list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"

namespace mireth::lookup {

// Reading stops after this many bytes even when fewer lines than asked for
// were found, so a damaged or huge file cannot eat the memory at start.
inline constexpr uint64_t kMaxHistoryRead = 4u << 20;

class History {
 public:
  explicit History(std::string path);

  // Replaces the list by the first his_num lines of the file; a missing file
  // is created empty. Fails when the file can be neither read nor created,
  // and refuses to make the file a symbolic link names. A missing folder
  // (a user's data folder that could not be made) gives an empty list and
  // makes nothing: reading needs no folder.
  Status LoadHistory(int32_t his_num);
  // Replaces the file as a whole; on failure the old file stays as it was.
  // Another window may have saved since this one read the file: under a
  // lock, what it added comes first (it is newer than what this list
  // holds), what it removed stays removed, and the list becomes what was
  // written. The file keeps at most kMaxHistoryRead bytes, what the next
  // start reads; the list is not cut to the limit here (AddHistory cuts).
  Status SaveHistory();
  // Puts term at the top, without duplicates, within his_num items, and
  // saves. Returns whether the list changed (false when Navigating was set,
  // or term is already at the top). The save's outcome goes to save_status
  // when given; a failed save keeps the changed list.
  bool AddHistory(const std::string& term, int32_t his_num, Status* save_status = nullptr);
  // The older or newer term to search, or nullopt when there is nothing to
  // do. Sets Navigating so the search they start does not reorder the list.
  std::optional<std::string> PrevItem();
  std::optional<std::string> NextItem();

  const std::vector<std::string>& Items() const { return items_; }
  // The options dialog replaces the list; it is not cut to the limit here.
  void SetItems(std::vector<std::string> items) { items_ = std::move(items); }
  // The number of items kept when saving (HisNum); set by LoadHistory and
  // AddHistory too.
  void SetLimit(int32_t his_num) { limit_ = std::max(his_num, 0); }
  const std::string& path() const { return path_; }

  int32_t HistoryPos = 1;
  bool Navigating = false;

 private:
  // Moves to pos, kept inside the list; nothing when that is where we are.
  std::optional<std::string> GoTo(int64_t pos);
  // SaveHistory with newest, when given, put above what others added.
  Status Save(const std::string* newest);

  std::string path_;
  std::vector<std::string> items_;
  // The list as last read from or written to the file: what is in the file
  // but not here was added by another window, what is here but not in the
  // file was removed by one.
  std::vector<std::string> synced_;
  int32_t limit_ = 50;
};

}  // namespace mireth::lookup
