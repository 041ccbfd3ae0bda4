#include "lookup/search_thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <utility>

#include "dict/title_cache.h"

namespace mireth::lookup {

FSearchTrd::FSearchTrd(std::function<void()> notify) : notify_(std::move(notify)) {
  thread_ = std::thread([this] { Run(); });
}

FSearchTrd::~FSearchTrd() { Terminate(); }

void FSearchTrd::ResetSearch() {
  std::lock_guard lk(mu_);
  query_ = Query{};
  // A stop that arrived after the last search had already ended must not
  // end the next one at once; a stop for a running search stays.
  if (state_ == State::kIdle) stop_.store(false);
}

void FSearchTrd::AddToSearch(Fzd* dict) {
  if (dict == nullptr) return;
  // Written only when it differs, so re-adding a dictionary that a running
  // scan reads does not write the field under it.
  if (dict->StopRequest != &stop_) dict->StopRequest = &stop_;
  std::lock_guard lk(mu_);
  query_.dicts.push_back(dict);
}

void FSearchTrd::SetQuery(uint8_t mode, bool full_text, std::string term) {
  std::lock_guard lk(mu_);
  query_.mode = mode;
  query_.full_text = full_text;
  query_.term = std::move(term);
  query_.forms.clear();
  query_.passage_index = nullptr;
}

void FSearchTrd::SetQuery(uint8_t mode, bool full_text, std::vector<std::string> forms) {
  std::lock_guard lk(mu_);
  query_.mode = mode;
  query_.full_text = full_text;
  query_.term = forms.empty() ? std::string() : forms[0];
  query_.forms = std::move(forms);
  if (query_.forms.size() <= 1) query_.forms.clear();
  query_.passage_index = nullptr;
}

void FSearchTrd::SetPassageQuery(std::string passage, PassageIndex* index, const CharFold* fold) {
  std::lock_guard lk(mu_);
  query_.term = std::move(passage);
  query_.forms.clear();
  query_.passage_index = index;
  query_.fold = fold;
}

void FSearchTrd::SetTitleCacheDir(std::string dir) {
  std::lock_guard lk(mu_);
  title_cache_dir_ = std::move(dir);
}

std::optional<std::vector<PassageTerm>> FSearchTrd::TakePassageTerms() {
  std::lock_guard lk(mu_);
  return std::exchange(passage_terms_, std::nullopt);
}

void FSearchTrd::Wake() {
  {
    std::lock_guard lk(mu_);
    if (state_ != State::kIdle || terminate_) return;
    state_ = State::kSearching;
  }
  wake_.notify_one();
}

void FSearchTrd::RequestStop() { stop_.store(true); }

bool FSearchTrd::Idle() const {
  std::lock_guard lk(mu_);
  return state_ == State::kIdle;
}

size_t FSearchTrd::Drain(std::vector<SearchEvent>* out, size_t max) {
  std::lock_guard lk(mu_);
  size_t n = 0;
  while (n < max && !events_.empty()) {
    out->push_back(events_.front());
    events_.pop_front();
    ++n;
  }
  return n;
}

void FSearchTrd::Terminate() {
  {
    std::lock_guard lk(mu_);
    terminate_ = true;
  }
  stop_.store(true);
  wake_.notify_one();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void FSearchTrd::Run() {
  // Lowest priority keeps the window responsive during long full-text
  // scans; if the system refuses, searching at normal priority still works.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
  // Every scan of this thread reads through these, and they end with it.
  ScanBuffers buffers;

  std::unique_lock lk(mu_);
  for (;;) {
    wake_.wait(lk, [this] { return terminate_ || state_ == State::kSearching; });
    if (terminate_) break;
    Query q = query_;
    q.title_cache_dir = title_cache_dir_;
    passage_terms_.reset();
    lk.unlock();
    if (q.passage_index) {
      CutPassage(q);
    } else {
      Search(q, buffers);
    }
    FinishSearch();
    lk.lock();
  }
  state_ = State::kEnded;
}

void FSearchTrd::Search(const Query& q, ScanBuffers& buffers) {
  // Hits are handed over in small batches: one lock and at most one wake of
  // the UI thread per batch instead of per hit. A batch is handed over once
  // it is full, a little while after its first hit, and at every
  // dictionary's end, so the list still fills while the user watches.
  std::vector<SearchEvent> batch;
  std::chrono::steady_clock::time_point first;
  auto hand_over = [&] {
    if (batch.empty()) return;
    PushAll(batch);
    batch.clear();
  };
  for (Fzd* d : q.dicts) {
    if (stop_.load()) break;
    if (!d->Opened()) continue;
    const bool any = !q.forms.empty();
    // A title cache that matches the dictionary answers at once, with the
    // scan's hits in the scan's order; without one the scan runs.
    if (!q.title_cache_dir.empty() && TitleCacheServes(q.mode, q.full_text)) {
      // Checked against the titles, which the window reads to show anyway.
      auto hits = CachedTitleHits(*d, q.title_cache_dir,
                                  any ? q.forms : std::vector<std::string>{q.term}, q.mode, true);
      if (hits) {
        for (const TitleHit& hit : *hits) {
          batch.push_back({SearchEvent::kHit, d, hit.record});
          if (batch.size() >= kHandOverBatch) hand_over();
          if (stop_.load()) break;
        }
        if (d->OnSearchProgress && !stop_.load()) d->OnSearchProgress(*d, -1, 0, 0);
        hand_over();
        if (stop_.load()) break;
        continue;
      }
    }
    int32_t hit = any ? d->BeginScanAny(q.forms, q.mode, q.full_text, &buffers)
                      : d->BeginScan(q.term, q.mode, q.full_text, &buffers);
    // A scan ends on -1 (no further hit, or stopped) or -2 (closed meanwhile).
    while (hit >= 0) {
      auto now = std::chrono::steady_clock::now();
      if (batch.empty()) first = now;
      batch.push_back({SearchEvent::kHit, d, hit});
      if (batch.size() >= kHandOverBatch || now - first >= kHandOverDelay) hand_over();
      if (stop_.load()) break;
      hit = any ? d->ContinueScanAny() : d->ContinueScan();
    }
    hand_over();
    if (stop_.load()) break;
  }
  hand_over();
}

void FSearchTrd::CutPassage(const Query& q) {
  const TitleSet* set = q.passage_index->Get(q.dicts, q.fold, &stop_);
  if (!set || stop_.load()) return;
  auto terms = set->Cut(q.term);
  if (!terms.ok()) return;
  std::lock_guard lk(mu_);
  passage_terms_ = std::move(*terms);
}

void FSearchTrd::PushAll(const std::vector<SearchEvent>& events) {
  bool was_empty;
  {
    std::lock_guard lk(mu_);
    was_empty = events_.empty();
    events_.insert(events_.end(), events.begin(), events.end());
  }
  if (was_empty && notify_) notify_();
}

void FSearchTrd::Push(SearchEvent e) {
  bool was_empty;
  {
    std::lock_guard lk(mu_);
    was_empty = events_.empty();
    events_.push_back(e);
  }
  if (was_empty && notify_) notify_();
}

void FSearchTrd::FinishSearch() {
  bool was_empty;
  {
    std::lock_guard lk(mu_);
    // A passage lookup stopped after its cut still counts as stopped.
    if (stop_.exchange(false)) passage_terms_.reset();
    state_ = State::kIdle;
    was_empty = events_.empty();
    events_.push_back({SearchEvent::kEnd, nullptr, -1});
  }
  if (was_empty && notify_) notify_();
}

SearchProgressFn MakeSearchProgress(SearchProgressFields* fields) {
  return [fields](Fzd&, int32_t, int32_t pos, int32_t max) {
    fields->ProgressPos.store(pos, std::memory_order_relaxed);
    fields->ProgressMax.store(max, std::memory_order_relaxed);
  };
}

}  // namespace mireth::lookup
