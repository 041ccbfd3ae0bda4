#include "dict/writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace mireth {
namespace {

constexpr size_t kBatch = 1 << 20;

}  // namespace

Result<DictWriter> DictWriter::Open(const std::string& index_path, const std::string& title_path,
                                    const std::string& content_path) {
  DictWriter w;
  auto idx = File::OpenReadWrite(index_path, false);
  MIRETH_RETURN_IF_ERROR(idx);
  MIRETH_RETURN_IF_ERROR(idx->TryLockExclusive(index_path));
  auto tit = File::OpenReadWrite(title_path, true);
  MIRETH_RETURN_IF_ERROR(tit);
  auto nr = File::OpenReadWrite(content_path, true);
  MIRETH_RETURN_IF_ERROR(nr);
  auto is = idx->Size(), ts = tit->Size(), cs = nr->Size();
  MIRETH_RETURN_IF_ERROR(is);
  MIRETH_RETURN_IF_ERROR(ts);
  MIRETH_RETURN_IF_ERROR(cs);
  w.index_ = std::move(*idx);
  w.title_ = std::move(*tit);
  w.content_ = std::move(*nr);
  // A piece of a record left by an earlier interrupted write would shift
  // every record appended after it; readers ignore it, so drop it.
  w.index_size_ = *is - *is % kRecordSize;
  if (w.index_size_ != *is) MIRETH_RETURN_IF_ERROR(w.index_.Truncate(w.index_size_));
  // Bytes past the last string a record names were left by an import that
  // was stopped before its records went out; no reader looks at them, so
  // the new entries are written over them. They are not cut off: a reader
  // in another process may have the file mapped, and cutting a mapped file
  // under it would crash it.
  auto used = w.UsedEnds(*ts, *cs);
  MIRETH_RETURN_IF_ERROR(used);
  w.title_size_ = used->first;
  w.content_size_ = used->second;
  w.title_floor_ = *ts;
  w.content_floor_ = *cs;
  uint64_t records = w.index_size_ / kRecordSize;
  w.count_ = static_cast<int32_t>(records > uint64_t(INT32_MAX) ? INT32_MAX : records);
  return w;
}

Result<std::pair<uint64_t, uint64_t>> DictWriter::UsedEnds(uint64_t title_size,
                                                           uint64_t content_size) const {
  uint64_t content_end = 0, last_title = 0;
  bool any = false;
  std::string chunk;
  for (uint64_t off = 0; off < index_size_;) {
    chunk.resize(std::min<uint64_t>(index_size_ - off, 4096 * kRecordSize));
    auto got = index_.ReadAt(off, chunk.data(), chunk.size());
    MIRETH_RETURN_IF_ERROR(got);
    if (*got < kRecordSize) break;
    for (size_t i = 0; i + kRecordSize <= *got; i += kRecordSize) {
      IndexRecord r = DecodeRecord(&chunk[i]);
      content_end = std::max(content_end, uint64_t{r.content_offset} + r.content_length + 1);
      last_title = std::max<uint64_t>(last_title, r.title_offset);
      any = true;
    }
    off += *got - *got % kRecordSize;
  }
  // A title runs to its NUL whatever its length field says, and every
  // title ends at or before the NUL that ends the last one to start.
  uint64_t title_end = 0;
  if (any) {
    title_end = title_size;
    char buf[4096];
    for (uint64_t off = last_title; off < title_size;) {
      auto got = title_.ReadAt(off, buf, sizeof buf);
      MIRETH_RETURN_IF_ERROR(got);
      if (*got == 0) break;
      if (const void* nul = std::memchr(buf, 0, *got)) {
        title_end = off + (static_cast<const char*>(nul) - buf) + 1;
        break;
      }
      off += *got;
    }
  }
  return std::make_pair(std::min(title_end, title_size), std::min(content_end, content_size));
}

DictWriter::~DictWriter() {
  // Callers that care flush themselves and see the outcome.
  if (index_.valid() && dirty_) (void)Flush();
}

Status DictWriter::AppendEntry(std::string_view title, std::string_view content) {
  return Append(&title, 1, content);
}

Status DictWriter::AppendPair(std::string_view item, std::string_view term,
                              std::string_view content) {
  std::string_view titles[2] = {item, term};
  return Append(titles, 2, content);
}

Status DictWriter::Append(const std::string_view* titles, int ntitles, std::string_view content) {
  if (failed_) return Status::IOError("an earlier write failed");
  if (content.size() > kMaxStringLength) return {Code::kTooLong, "content over 65535 bytes"};
  uint64_t title_bytes = 0;
  for (int i = 0; i < ntitles; ++i) {
    if (titles[i].size() > kMaxStringLength) return {Code::kTooLong, "title over 65535 bytes"};
    title_bytes += titles[i].size() + 1;
  }
  if (int64_t{count_} + ntitles > kMaxEntries) return {Code::kFull, "dictionary is full"};
  const uint64_t coff = content_size_ + content_buf_.size();
  uint64_t toff = title_size_ + title_buf_.size();
  if (coff > kMaxContentOffset ||
      toff + title_bytes - titles[ntitles - 1].size() - 1 > kMaxTitleOffset)
    return {Code::kFull, "data file would pass 4 GiB"};

  content_buf_.append(content);
  content_buf_.push_back('\0');
  for (int i = 0; i < ntitles; ++i) {
    title_buf_.append(titles[i]);
    title_buf_.push_back('\0');
    AppendRecord(records_, {.title_offset = static_cast<uint32_t>(toff),
                            .title_length = static_cast<uint16_t>(titles[i].size()),
                            .content_offset = static_cast<uint32_t>(coff),
                            .content_length = static_cast<uint16_t>(content.size())});
    toff += titles[i].size() + 1;
  }
  count_ += ntitles;
  dirty_ = true;
  if (content_buf_.size() + title_buf_.size() >= kBatch) return WriteData();
  return Status::Ok();
}

Status DictWriter::WriteData() {
  if (content_buf_.empty() && title_buf_.empty()) {
    records_ready_ = records_.size();
    return Status::Ok();
  }
  Status s = content_.WriteAt(content_size_, content_buf_);
  if (s.ok()) s = title_.WriteAt(title_size_, title_buf_);
  if (!s.ok()) {
    // Take back this batch: its bytes and the records that name them. Bytes
    // a failed truncate leaves are named by no record, so harmless.
    // Never below the length the file had: a reader may map that much.
    (void)content_.Truncate(std::max(content_size_, content_floor_));
    (void)title_.Truncate(std::max(title_size_, title_floor_));
    count_ -= static_cast<int32_t>((records_.size() - records_ready_) / kRecordSize);
    records_.resize(records_ready_);
    content_buf_.clear();
    title_buf_.clear();
    failed_ = true;
    return s;
  }
  content_.StartWriteback(content_size_, content_buf_.size());
  title_.StartWriteback(title_size_, title_buf_.size());
  content_size_ += content_buf_.size();
  title_size_ += title_buf_.size();
  content_buf_.clear();
  title_buf_.clear();
  records_ready_ = records_.size();
  return Status::Ok();
}

Status DictWriter::Flush() {
  Status data = failed_ ? Status::Ok() : WriteData();
  if (records_ready_ > 0) {
    // Records go out only once the bytes they point to are durable.
    Status s = content_.Sync();
    if (s.ok()) s = title_.Sync();
    if (s.ok()) s = index_.WriteAt(index_size_, std::string_view(records_.data(), records_ready_));
    if (s.ok()) s = index_.Sync();
    if (!s.ok()) {
      (void)index_.Truncate(index_size_);  // a piece of a record is ignored by readers
      count_ -= static_cast<int32_t>(records_.size() / kRecordSize);
      records_.clear();
      records_ready_ = 0;
      failed_ = true;
      dirty_ = false;
      return s;
    }
    index_size_ += records_ready_;
    records_.erase(0, records_ready_);
    records_ready_ = 0;
  }
  dirty_ = false;
  return data;
}

}  // namespace mireth
