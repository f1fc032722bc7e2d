#pragma once
// Counts every heap allocation in the test process: operator new and the
// C allocator (malloc, calloc, realloc, aligned_alloc, posix_memalign,
// memalign, valloc), whichever library calls them: our code, Bullet, the
// C++ library.
//
// The graphics driver's own calls (a software GL driver allocates as it
// draws; a hardware one differently again) are counted apart: they are
// the driver's to make, not ours to avoid. So are the engine's background
// worker's (building ahead what a coming load needs): they are made off
// the frame's thread, whenever the worker runs.
namespace testing_support {
long long AllocationCount();
long long DriverAllocationCount();
long long BackgroundAllocationCount();
// Finds the graphics driver's code among the loaded libraries, so that its
// calls are counted apart from then on.
void LocateGraphicsDriver();

// Allocations made between construction and allocations().
class AllocationScope {
public:
    AllocationScope() {
        LocateGraphicsDriver();
        start_ = AllocationCount();
        driverStart_ = DriverAllocationCount();
    }
    long long allocations() const { return AllocationCount() - start_; }
    long long driverAllocations() const { return DriverAllocationCount() - driverStart_; }

private:
    long long start_ = 0;
    long long driverStart_ = 0;
};
}  // namespace testing_support
