#pragma once
// Counts every global operator new in the test process.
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
