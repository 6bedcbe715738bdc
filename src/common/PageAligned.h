#pragma once
// Storage that starts on a page boundary, for the buffers a run reads files
// into and copies pixels and words into in bulk: a frame's file as read, its
// raster, its encoded words. What operator new returns for a large block
// starts a few bytes past a page boundary (the allocator's own header sits
// before it), and on some processors a copy into such a destination (the
// kernel's read into the buffer, a memcpy of a row) runs several times slower
// than into an aligned one.
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace tavrin {

inline constexpr std::size_t kPageAlignment = 4096;

// Allocates bytes on a page boundary; release with FreePageAligned.
inline void* AllocatePageAligned(std::size_t bytes) { return ::operator new (bytes, std::align_val_t{kPageAlignment}); }

inline void FreePageAligned(void* p) noexcept { ::operator delete (p, std::align_val_t{kPageAlignment}); }

// Bytes allocated with AllocatePageAligned, freed when it goes.
struct PageAlignedFree {
  void operator()(std::byte* p) const noexcept { FreePageAligned(p); }
};
using PageAlignedBytes = std::unique_ptr<std::byte, PageAlignedFree>;

inline PageAlignedBytes AllocatePageAlignedBytes(std::size_t bytes) {
  return PageAlignedBytes(static_cast<std::byte*>(AllocatePageAligned(bytes)));
}

// A std::vector allocator whose storage starts on a page boundary.
template <typename T>
struct PageAlignedAllocator {
  using value_type = T;

  PageAlignedAllocator() = default;
  template <typename U>
  PageAlignedAllocator(const PageAlignedAllocator<U>& /*other*/) noexcept {}  // NOLINT: converting, as allocators are

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocatePageAligned(count * sizeof(T)));
  }
  void deallocate(T* p, std::size_t /*count*/) noexcept { FreePageAligned(p); }

  template <typename U>
  friend bool operator==(const PageAlignedAllocator&, const PageAlignedAllocator<U>&) noexcept {
    return true;
  }
};

template <typename T>
using PageAlignedVector = std::vector<T, PageAlignedAllocator<T>>;

}  // namespace tavrin
