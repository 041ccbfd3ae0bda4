// The background thread that runs every lookup: it scans the dictionaries of
// one search in order and hands hits and the end of the search to the UI
// thread through a queue, so the window stays usable during long searches.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dict/fzd.h"
#include "lookup/passage.h"

namespace mireth::lookup {

// One event handed from the search thread to the UI thread, in order.
// An end event carries no dictionary and entry -1.
struct SearchEvent {
  enum Kind { kHit, kEnd } kind;
  Fzd* dict;
  int32_t entry;
};

class FSearchTrd {
 public:
  // notify is called on the search thread when the event queue goes from
  // empty to non-empty; it must not block. The UI answers it by draining.
  explicit FSearchTrd(std::function<void()> notify);
  ~FSearchTrd();  // Terminate()
  FSearchTrd(const FSearchTrd&) = delete;
  FSearchTrd& operator=(const FSearchTrd&) = delete;

  // The query calls below prepare the next search. They are meant for the
  // idle thread; made while a search runs they do not disturb it (each
  // search works on a copy taken when it starts), and ResetSearch then
  // leaves a pending stop request standing.
  void ResetSearch();
  // Also points the dictionary's StopRequest at this thread's flag, so a
  // stop is honoured within one entry.
  void AddToSearch(Fzd* dict);
  void SetQuery(uint8_t mode, bool full_text, std::string term);
  // A query for any of several forms of one term (the first is the term):
  // each entry is listed once, in the usual order.
  void SetQuery(uint8_t mode, bool full_text, std::vector<std::string> forms);
  // A passage lookup instead: passage is cut by the titles of the
  // dictionaries added, through index (built there when it must be, so the
  // window never waits for it; a stop ends the build). index and fold must
  // outlive the search. Its terms are taken with TakePassageTerms once the
  // end event has come; it queues no hits.
  void SetPassageQuery(std::string passage, PassageIndex* index, const CharFold* fold);
  // Where exact and starts-with lookups find the dictionaries' title
  // caches (dict/title_cache.h); empty, the default: always scan. Kept for
  // every later search.
  void SetTitleCacheDir(std::string dir);
  // The terms of the last passage lookup, once; nullopt when it was stopped
  // (or failed) before its cut.
  std::optional<std::vector<PassageTerm>> TakePassageTerms();
  // Idle -> searching. Ignored unless idle.
  void Wake();
  void RequestStop();
  const std::atomic<bool>* StopRequest() const { return &stop_; }
  bool Idle() const;
  // Moves up to max events, oldest first, to the end of out; returns how
  // many. The end event is always the last of a search. No new notify comes
  // for events already queued, so a caller that got max events must drain
  // again (until it gets fewer than max).
  size_t Drain(std::vector<SearchEvent>* out, size_t max);
  // Stop request, terminate flag, wake, join. Idempotent; call it from the
  // UI thread, never from notify or a progress handler.
  void Terminate();

 private:
  enum class State { kIdle, kSearching, kEnded };
  struct Query {
    uint8_t mode = 0;
    bool full_text = false;
    std::string term;
    std::vector<std::string> forms;  // more than one: scanned for any of them
    std::vector<Fzd*> dicts;
    PassageIndex* passage_index = nullptr;  // set: a passage lookup of term
    const CharFold* fold = nullptr;
    std::string title_cache_dir;
  };

  void Run();
  void Search(const Query& q, ScanBuffers& buffers);
  void CutPassage(const Query& q);
  void Push(SearchEvent e);
  void PushAll(const std::vector<SearchEvent>& events);
  static constexpr size_t kHandOverBatch = 256;
  static constexpr std::chrono::milliseconds kHandOverDelay{5};
  // Goes idle and queues the end event in one step, so a UI that sees the
  // end may start the next search at once.
  void FinishSearch();

  std::function<void()> notify_;
  std::atomic<bool> stop_{false};

  mutable std::mutex mu_;
  std::condition_variable wake_;
  State state_ = State::kIdle;
  bool terminate_ = false;
  Query query_;
  std::string title_cache_dir_;
  std::deque<SearchEvent> events_;
  std::optional<std::vector<PassageTerm>> passage_terms_;

  std::thread thread_;  // last: started once everything above exists
};

// Progress numbers written by the scans, read by the 500 ms timer.
struct SearchProgressFields {
  std::atomic<int32_t> ProgressPos{0}, ProgressMax{0};
};

// Makes the OnSearchProgress handler that stores pos and max into fields.
SearchProgressFn MakeSearchProgress(SearchProgressFields* fields);

}  // namespace mireth::lookup
