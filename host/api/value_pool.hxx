// The blocks of the values a gateway call makes through the stack
// interface: one block holds the value and its count, and freed blocks are
// kept, a few per size on each thread, for the next call's values rather
// than going back to malloc (a twentieth of a prepared call's instructions,
// jemalloc notwithstanding).
#ifndef KALORIX_HOST_VALUE_POOL_HXX
#define KALORIX_HOST_VALUE_POOL_HXX

#include <cstddef>
#include <memory>
#include <utility>

// Under AddressSanitizer no block is kept: its own quarantine shows a value
// used after its release, and its leak checker, run while a process goes
// on, does not see a thread's shelf.
#if defined(__SANITIZE_ADDRESS__)
#define KALORIX_POOL_KEEPS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALORIX_POOL_KEEPS 0
#endif
#endif
#ifndef KALORIX_POOL_KEEPS
#define KALORIX_POOL_KEEPS 1
#endif

// Visible outside its library as far as the private node of the host's
// version script (host/exports.map.in) names it.
#pragma GCC visibility push(default)
namespace kal::api
{

namespace pool
{

constexpr std::size_t granule = 16;
constexpr std::size_t classes = 16;  // blocks of up to 256 bytes are kept
constexpr unsigned kept = KALORIX_POOL_KEEPS ? 32 : 0;  // per size, per thread

struct FreeBlock
{
    FreeBlock* next;
};

enum class State : unsigned char
{
    Unused,  // nothing kept yet: the first block kept opens the shelf
    Open,
    Closed  // the thread is ending: blocks go back to malloc
};

struct Shelf
{
    FreeBlock* first[classes];
    // How many more blocks of each size the shelf takes: none unless it is
    // open, so that a release asks one question.
    unsigned room[classes];
    State state;
};

extern thread_local constinit Shelf shelf;

void* take(std::size_t size);              // a fresh block
void give(void* block, std::size_t size);  // a block the shelf does not keep as it stands

inline std::size_t sizeClass(std::size_t size) { return (size + granule - 1) / granule - 1; }

// Blocks of a size class all have its whole size, so that any of them serves.
inline std::size_t classSize(std::size_t kind) { return (kind + 1) * granule; }

inline void* allocate(std::size_t size)
{
    const std::size_t kind = sizeClass(size);
    if (kind >= classes)
    {
        return take(size);
    }
    FreeBlock* block = shelf.first[kind];
    if (block == nullptr)
    {
        return take(classSize(kind));
    }
    shelf.first[kind] = block->next;
    ++shelf.room[kind];
    return block;
}

inline void deallocate(void* block, std::size_t size)
{
    const std::size_t kind = sizeClass(size);
    if (kind < classes && shelf.room[kind] != 0)
    {
        auto* free = static_cast<FreeBlock*>(block);
        free->next = shelf.first[kind];
        shelf.first[kind] = free;
        --shelf.room[kind];
        return;
    }
    give(block, size);
}

template <typename T>
struct Allocator
{
    using value_type = T;
    Allocator() = default;
    template <typename U>
    Allocator(const Allocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(pool::allocate(n * sizeof(T))); }
    void deallocate(T* block, std::size_t n) noexcept { pool::deallocate(block, n * sizeof(T)); }
    template <typename U>
    bool operator==(const Allocator<U>&) const noexcept
    {
        return true;
    }
};

}  // namespace pool

// A new value, in a block of the pool.
template <typename T, typename... Args>
std::shared_ptr<T> makeValue(Args&&... args)
{
    return std::allocate_shared<T>(pool::Allocator<T>(), std::forward<Args>(args)...);
}

}  // namespace kal::api
#pragma GCC visibility pop

#endif
