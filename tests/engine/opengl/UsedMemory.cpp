// Array memory from the nothrow allocator comes filled with a pattern, as
// memory the heap hands out again holds what it held before. A buffer that is
// read before it is written then shows the pattern, not the zeros that a
// fresh large allocation happens to hold. The back end allocates its staging,
// read and screenshot buffers this way.
#include <cstring>
#include <new>

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    void* memory = ::operator new[](size);
    std::memset(memory, 0xA5, size);
    return memory;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
