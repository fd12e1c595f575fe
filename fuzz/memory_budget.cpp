// The fuzzing machine's memory. A script may ask for values of any size, and
// under AddressSanitizer an allocation that cannot be had ends the process
// rather than throwing. Here every allocation counts against a budget, and
// one past it throws std::bad_alloc as a smaller machine's would: what gets
// fuzzed is the host's out-of-memory path, not the machine's memory.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{

// Small enough that a value the fuzzer asks for is made and shown in a few
// milliseconds or refused, so that a run of a fixed length stays short.
constexpr std::size_t kBudget = std::size_t{32} << 20;
std::atomic<std::size_t> inUse{0};

void* take(std::size_t size)
{
    if (size > kBudget - inUse.load())
    {
        throw std::bad_alloc();
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
    {
        throw std::bad_alloc();
    }
    inUse += malloc_usable_size(block);
    return block;
}

void* takeOrNull(std::size_t size) noexcept
{
    try
    {
        return take(size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void give(void* block) noexcept
{
    if (block != nullptr)
    {
        inUse -= malloc_usable_size(block);
        std::free(block);
    }
}

}  // namespace

void* operator new(std::size_t size) { return take(size); }
void* operator new[](std::size_t size) { return take(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return takeOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return takeOrNull(size); }
void operator delete(void* block) noexcept { give(block); }
void operator delete[](void* block) noexcept { give(block); }
void operator delete(void* block, std::size_t) noexcept { give(block); }
void operator delete[](void* block, std::size_t) noexcept { give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { give(block); }
