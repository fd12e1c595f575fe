// The host heap: plain malloc, with every outstanding block counted so that a
// test can see whether a gateway gave back what it took.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "core/core.hxx"
#include "core/trace.hxx"
#include "heap.h"

namespace
{

struct Origin
{
    const char* file;
    int line;
};

std::mutex heapMutex;
std::unordered_map<void*, Origin>& blocks()
{
    static std::unordered_map<void*, Origin> live;
    return live;
}

}  // namespace

std::size_t kal::core::heapOutstanding()
{
    std::lock_guard lock(heapMutex);
    return blocks().size();
}

static char* MyHeapAllocUntraced(size_t size, const char* file, int line)
{
    if (kal::core::injectFault())
    {
        return nullptr;
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr)
    {
        std::lock_guard lock(heapMutex);
        blocks().emplace(block, Origin{file, line});
    }
    return static_cast<char*>(block);
}

extern "C" char* MyHeapAlloc(size_t size, const char* file, int line)
{
    char* block = MyHeapAllocUntraced(size, file, line);
    kal::trace::op([&] { return kal::trace::Line{"MyHeapAlloc", std::to_string(size) + ", " + kal::trace::where(file, line), kal::trace::nameNext(block, "block")}; });
    return block;
}

extern "C" void MyHeapFree(void* block, const char* file, int line)
{
    kal::trace::op([&] { return kal::trace::Line{"MyHeapFree", kal::trace::ref(block) + ", " + kal::trace::where(file, line), ""}; });
    if (block == nullptr)
    {
        return;
    }
    {
        std::lock_guard lock(heapMutex);
        if (blocks().erase(block) == 0)
        {
            // Not ours: freeing it would corrupt the heap, so say so and keep it.
            std::fprintf(stderr, "kalorix: MyHeapFree of a block the host heap never gave (%s:%d)\n",
                         file != nullptr ? file : "?", line);
            return;
        }
    }
    std::free(block);
}
