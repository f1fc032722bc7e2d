#pragma once
// Counts every heap allocation in the test process: operator new and the
// C allocator (malloc, calloc, realloc, aligned_alloc, posix_memalign,
// memalign, valloc), whichever library calls them.
namespace testing_support {
long long AllocationCount();

// Allocations made between construction and allocations().
class AllocationScope {
public:
    AllocationScope() : start_(AllocationCount()) {}
    long long allocations() const { return AllocationCount() - start_; }

private:
    long long start_;
};
}  // namespace testing_support
