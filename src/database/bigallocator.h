#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

// Allocator for the large arrays of the database (a million readings are ~200 MB): blocks of 2 MiB and
// more come straight from mmap with transparent huge pages requested, which spares the machine hundreds
// of thousands of page faults when a database is loaded. Smaller blocks use the ordinary heap.
// While one lives on a thread, arrays of BigAllocator sized on that thread leave their new elements
// unconstructed: the caller constructs each of them itself before anything else can happen (the load
// does so on several threads at once, each in the pages it touches first).
inline thread_local bool t_deferConstruction = false;
struct DeferConstruction {
    DeferConstruction() { t_deferConstruction = true; }
    ~DeferConstruction() { t_deferConstruction = false; }
    DeferConstruction(const DeferConstruction&) = delete;
    DeferConstruction& operator=(const DeferConstruction&) = delete;
};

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
    template <typename U> void construct(U* p) {
        if (!t_deferConstruction) ::new (static_cast<void*>(p)) U();
    }
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U> bool operator==(const BigAllocator<U>&) const noexcept { return true; }
};

// Fills in the pages of a block about to be written through (where the kernel can): one call costs far
// less than a fault per page. Only blocks of BigAllocator's own size class are touched.
template <typename T> void populateForWriting(T* data, std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < BigAllocator<T>::kThreshold) return;
    // The advice takes whole pages: from the page the block begins in.
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(data) + bytes;
    madvise(reinterpret_cast<void*>(begin), end - begin, 23 /* MADV_POPULATE_WRITE */);
}
