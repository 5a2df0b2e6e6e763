/*
 * Calls four forms of operator new directly and checks that each moves the count by exactly one;
 * an array form that both counted and forwarded would give 2.
 */
#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "AllocationCounter.h"

// Every form of operator new counts once, whatever library serves it.
TEST(AllocationCounter, CountsEveryFormOfNew) {
  const std::pair<const char*, std::function<void()>> forms[] = {
      {"new", [] { ::operator delete(::operator new(8)); }},
      {"new[]", [] { ::operator delete[](::operator new[](8)); }},
      {"nothrow new", [] { ::operator delete(::operator new(8, std::nothrow), std::nothrow); }},
      {"nothrow new[]", [] { ::operator delete[](::operator new[](8, std::nothrow), std::nothrow); }},
  };
  for (const auto& [name, allocate] : forms) {
    // Read just before the call, so allocations by the table stay out.
    const std::size_t before = HeapAllocations();
    allocate();
    EXPECT_EQ(HeapAllocations(), before + 1) << name;
  }
}
