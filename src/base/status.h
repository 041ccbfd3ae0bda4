// Results and errors of the core: no exceptions cross a module boundary.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace mireth {

enum class Code {
  kOk,
  kNotFound,
  kCorruption,
  kInvalidArgument,
  kIOError,
  kFull,
  kTooLong,
  kAlreadyExists,
  kBusy  // another process holds what is needed; trying later may work
};

// message() is UTF-8 (it carries paths and system error texts); the callers
// that show it in GBK convert it at that point.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}
  static Status Ok() { return {}; }
  static Status NotFound(std::string m) { return {Code::kNotFound, std::move(m)}; }
  static Status Corruption(std::string m) { return {Code::kCorruption, std::move(m)}; }
  static Status InvalidArgument(std::string m) { return {Code::kInvalidArgument, std::move(m)}; }
  static Status IOError(std::string m) { return {Code::kIOError, std::move(m)}; }
  static Status AlreadyExists(std::string m) { return {Code::kAlreadyExists, std::move(m)}; }
  static Status Busy(std::string m) { return {Code::kBusy, std::move(m)}; }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  Code code_ = Code::kOk;
  std::string message_;
};

inline Status ToStatus(Status s) { return s; }

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}          // NOLINT: implicit by design
  Result(Status status) : status_(std::move(status)) {}  // NOLINT
  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }
  // Reading a failed result is a programming error: it stops here, loudly,
  // instead of reading an empty optional.
  T& value() { return Checked(); }
  const T& value() const { return const_cast<Result*>(this)->Checked(); }
  T* operator->() { return &Checked(); }
  T& operator*() { return Checked(); }

 private:
  T& Checked() {
    if (!value_) [[unlikely]] {
      std::fprintf(stderr, "mireth: value of a failed result read: %s\n",
                   status_.message().c_str());
      std::abort();
    }
    return *value_;
  }

  Status status_;
  std::optional<T> value_;
};

template <typename T>
Status ToStatus(const Result<T>& r) {
  return r.status();
}

}  // namespace mireth

// Hands a failed Status (or a failed Result's status) back to the caller.
#define MIRETH_RETURN_IF_ERROR(expr)                                          \
  do {                                                                        \
    if (auto mireth_status_ = ::mireth::ToStatus(expr); !mireth_status_.ok()) \
      return mireth_status_;                                                  \
  } while (0)

#define MIRETH_CONCAT_INNER_(a, b) a##b
#define MIRETH_CONCAT_(a, b) MIRETH_CONCAT_INNER_(a, b)

// `MIRETH_ASSIGN_OR_RETURN(auto x, Foo());` declares (or assigns) the value of
// a successful Result, or hands the failed status back to the caller.
#define MIRETH_ASSIGN_OR_RETURN(lhs, expr) \
  MIRETH_ASSIGN_OR_RETURN_IMPL_(MIRETH_CONCAT_(mireth_result_, __LINE__), lhs, expr)
#define MIRETH_ASSIGN_OR_RETURN_IMPL_(tmp, lhs, expr) \
  auto tmp = (expr);                                  \
  if (!tmp.ok()) return tmp.status();                 \
  lhs = std::move(tmp.value())
