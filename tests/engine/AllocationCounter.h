#pragma once
#include <cstddef>

// Heap allocations of the test program so far (every operator new of test_engine, the nothrow ones too, is counted).
std::size_t HeapAllocations();
