// The calling thread's CPU time as a std::chrono clock: the machine is
// shared, and wall time there measures the neighbours as much as this code.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>

namespace mireth::bench {

struct CpuClock {
  using duration = std::chrono::nanoseconds;
  static std::chrono::time_point<CpuClock, duration> now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::time_point<CpuClock, duration>(
        duration(int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec));
  }
};

// Seconds per iteration of a benchmark that ran for d.
inline double PerIter(benchmark::State& st, CpuClock::duration d) {
  return std::chrono::duration<double>(d).count() / static_cast<double>(st.iterations());
}

}  // namespace mireth::bench
