// Test help for the window's controller over the fake window.
#pragma once

#include <chrono>
#include <thread>

#include "app/form1.h"
#include "testing/fake_main_window.h"

namespace mireth::testutil {

// Runs the main loop's share of a search until it has ended; false when it
// has not ended within 30 seconds.
inline bool RunSearchToEnd(app::TForm1& form, mireth::testing::FakeMainWindow& win) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (form.SearchBusy() && std::chrono::steady_clock::now() < deadline) {
    if (win.TakeDrains() > 0) {
      form.DrainSearchEvents();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  return !form.SearchBusy();
}

}  // namespace mireth::testutil
