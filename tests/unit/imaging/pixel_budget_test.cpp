#include "imaging/pixel_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <algorithm>
#include <map>
#include <vector>

using namespace pelura;

namespace {

using namespace std::chrono_literals;

// Requests are admitted in the order they came, each once it fits; a small
// one never overtakes a larger one waiting before it.
TEST(PixelBudget, AdmitsInOrderWhenThereIsRoom) {
  PixelBudget budget(100);
  std::mutex mutex;
  std::vector<char> order;
  // The budget in use as each was admitted: c, admitted after b, sees b's lease.
  std::map<char, std::uint64_t> in_use_when_admitted;
  PixelLease a = budget.acquire(60);
  auto waiter = [&](char name, std::uint64_t bytes) {
    return std::async(std::launch::async, [&, name, bytes] {
      PixelLease lease = budget.acquire(bytes);
      {
        std::lock_guard lock(mutex);
        in_use_when_admitted[name] = budget.in_use();
        order.push_back(name);
      }
      // Both hold their leases until both are in: they fit together.
      for (int i = 0; i < 1000; ++i) {
        {
          std::lock_guard lock(mutex);
          if (order.size() == 2) break;
        }
        std::this_thread::sleep_for(10ms);
      }
    });
  };
  auto queued = [&](std::uint64_t n) {
    for (int i = 0; i < 1000 && budget.waiting() < n; ++i) std::this_thread::sleep_for(10ms);
  };
  auto b = waiter('b', 60);
  queued(1);
  auto c = waiter('c', 10);
  queued(2);
  std::this_thread::sleep_for(50ms);
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(order.empty()) << "c went ahead of b";
  }
  EXPECT_EQ(budget.in_use(), 60u);
  a.release();
  b.get();
  c.get();
  // Both wake at once, so the order they write in is theirs, not the budget's.
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<char>{'b', 'c'}));
  EXPECT_EQ(in_use_when_admitted['c'], 70u) << "c was admitted before b";
  EXPECT_EQ(budget.peak(), 70u);  // b and c together
  EXPECT_EQ(budget.in_use(), 0u);
  // A restarted peak counts from what is held then.
  PixelLease held = budget.acquire(15);
  budget.restart_peak();
  EXPECT_EQ(budget.peak(), 15u);
  std::async(std::launch::async, [&] { budget.acquire(5).release(); }).get();
  EXPECT_EQ(budget.peak(), 20u);
}

TEST(PixelBudget, WorkLargerThanTheWholeBudgetRunsAlone) {
  PixelBudget budget(100);
  PixelLease small = budget.acquire(10);
  std::atomic<bool> admitted{false};
  auto huge = std::async(std::launch::async, [&] {
    PixelLease lease = budget.acquire(250);
    admitted = true;
    EXPECT_EQ(budget.in_use(), 250u);
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(admitted);
  small.release();
  huge.get();
  EXPECT_TRUE(admitted);
  EXPECT_EQ(budget.in_use(), 0u);
}

TEST(PixelBudget, ResizingNeverWaitsAndNestedLeasesAreFree) {
  PixelBudget budget(100);
  PixelLease a = budget.acquire(30);
  EXPECT_TRUE(a.try_resize(80));
  PixelLease nested = budget.acquire(1000);  // same thread: covered by a
  EXPECT_EQ(nested.bytes(), 0u);
  EXPECT_TRUE(nested.try_resize(5000));
  EXPECT_EQ(budget.in_use(), 80u);
  auto other = std::async(std::launch::async, [&] {
    PixelLease b = budget.acquire(20);
    EXPECT_FALSE(a.try_resize(90));  // 90 + 20 would not fit
    EXPECT_TRUE(a.try_resize(10));
  });
  other.get();
  EXPECT_EQ(budget.in_use(), 10u);
  // Alone, a lease may grow past the whole budget.
  EXPECT_TRUE(a.try_resize(500));
  a.release();
  EXPECT_EQ(budget.in_use(), 0u);
}

}  // namespace
