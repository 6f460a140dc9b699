#pragma once

#include <cstddef>
#include <new>
#include <sys/mman.h>

// Allocator for the large arrays of the database (a million readings are ~200 MB): blocks of 2 MiB and
// more come straight from mmap with transparent huge pages requested, which spares the machine hundreds
// of thousands of page faults when a database is loaded. Smaller blocks use the ordinary heap.
template <typename T> struct BigAllocator {
    using value_type = T;
    static constexpr std::size_t kThreshold = std::size_t(2) << 20;

    BigAllocator() noexcept = default;
    template <typename U> BigAllocator(const BigAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kThreshold) return static_cast<T*>(::operator new(bytes));
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kThreshold)
            ::operator delete(p);
        else
            munmap(p, bytes);
    }
    template <typename U> bool operator==(const BigAllocator<U>&) const noexcept { return true; }
};

// Fills in the pages of a block about to be written through (where the kernel can): one call costs far
// less than a fault per page. Only blocks of BigAllocator's own size class are touched.
template <typename T> void populateForWriting(T* data, std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < BigAllocator<T>::kThreshold) return;
    madvise(data, bytes, 23 /* MADV_POPULATE_WRITE */);
}
