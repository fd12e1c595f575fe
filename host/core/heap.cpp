// The host heap: plain malloc, with every outstanding block counted so that a
// test can see whether a gateway gave back what it took, and where each was
// taken. Each block is counted in the account it was taken in, so that
// sessions on several threads each see only their own.
#include <libintl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

#include "core/core.hxx"
#include "core/trace.hxx"
#include "heap.h"

namespace kal::core
{

// The books of the heap: every block with where it was taken, its account,
// and its number in the order blocks were taken.
struct HeapBook
{
    struct Block
    {
        const char* file;
        int line;
        HeapAccount* account;
        unsigned long long number;
    };

    static unsigned long long taken;  // blocks taken so far; guarded by the lock

    static std::mutex& lock()
    {
        static std::mutex mutex;
        return mutex;
    }

    static std::unordered_map<void*, Block>& blocks()
    {
        static std::unordered_map<void*, Block> live;
        return live;
    }

    static thread_local HeapAccount* current;  // null: none, the block is the process's alone

    // False when the books have no room for it: a C caller can take no exception.
    static bool take(void* block, const char* file, int line) noexcept
    {
        HeapAccount* account = current;
        std::lock_guard guard(lock());
        try
        {
            blocks().emplace(block, Block{file, line, account, taken + 1});
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        ++taken;
        if (account != nullptr)
        {
            ++account->m_blocks;
        }
        return true;
    }

    // False for a block the heap never gave.
    static bool giveBack(void* block)
    {
        std::lock_guard guard(lock());
        auto found = blocks().find(block);
        if (found == blocks().end())
        {
            return false;
        }
        if (found->second.account != nullptr)
        {
            --found->second.account->m_blocks;
        }
        blocks().erase(found);
        return true;
    }

    // What the account still holds becomes the process's alone.
    static void close(HeapAccount& account)
    {
        std::lock_guard guard(lock());
        for (auto& [block, record] : blocks())
        {
            if (account.m_blocks == 0)
            {
                break;
            }
            if (record.account == &account)
            {
                record.account = nullptr;
                --account.m_blocks;
            }
        }
    }

    static std::size_t count(const HeapAccount& account)
    {
        std::lock_guard guard(lock());
        return account.m_blocks;
    }

    static std::vector<HeapBlock> since(unsigned long long mark)
    {
        const HeapAccount* account = current;
        std::vector<std::pair<unsigned long long, HeapBlock>> found;
        {
            std::lock_guard guard(lock());
            for (const auto& [block, record] : blocks())
            {
                if (record.number > mark && (account == nullptr || record.account == account))
                {
                    found.push_back({record.number, HeapBlock{block, record.file, record.line}});
                }
            }
        }
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<HeapBlock> ordered;
        for (const auto& [number, block] : found)
        {
            ordered.push_back(block);
        }
        return ordered;
    }
};

unsigned long long HeapBook::taken = 0;
thread_local HeapAccount* HeapBook::current = nullptr;

HeapAccount::~HeapAccount() { HeapBook::close(*this); }

std::size_t HeapAccount::outstanding() const { return HeapBook::count(*this); }

HeapScope::HeapScope(HeapAccount& account) : m_previous(HeapBook::current) { HeapBook::current = &account; }

HeapScope::~HeapScope() { HeapBook::current = m_previous; }

std::size_t heapOutstanding()
{
    if (HeapBook::current != nullptr)
    {
        return HeapBook::current->outstanding();
    }
    std::lock_guard guard(HeapBook::lock());
    return HeapBook::blocks().size();
}

unsigned long long heapTaken()
{
    std::lock_guard guard(HeapBook::lock());
    return HeapBook::taken;
}

std::vector<HeapBlock> heapOutstandingSince(unsigned long long taken) { return HeapBook::since(taken); }

}  // namespace kal::core

// malloc, tried once more after the program's new_handler has made room, as
// operator new tries (kalorix's gives back the freed memory its session
// keeps); null when no room could be made.
static void* mallocOrMakeRoom(std::size_t size) noexcept
{
    void* block = std::malloc(size);
    const std::new_handler makeRoom = block == nullptr ? std::get_new_handler() : nullptr;
    if (makeRoom != nullptr)
    {
        try
        {
            makeRoom();
            block = std::malloc(size);
        }
        catch (const std::bad_alloc&)  // there was none to make
        {
        }
    }
    return block;
}

static char* MyHeapAllocUntraced(size_t size, const char* file, int line)
{
    if (kal::core::injectFault())
    {
        return nullptr;
    }
    void* block = mallocOrMakeRoom(size == 0 ? 1 : size);
    if (block != nullptr && !kal::core::HeapBook::take(block, file, line))
    {
        std::free(block);
        return nullptr;
    }
    return static_cast<char*>(block);
}

static kal::trace::Line describeMyHeapAlloc(size_t size, const char* file, int line, const char* block)
{
    return {"MyHeapAlloc", std::to_string(size) + ", " + kal::trace::where(file, line),
            kal::trace::nameNext(block, "block")};
}

static kal::trace::Line describeMyHeapFree(const void* block, const char* file, int line)
{
    return {"MyHeapFree", kal::trace::ref(block) + ", " + kal::trace::where(file, line), ""};
}

extern "C" char* MyHeapAlloc(size_t size, const char* file, int line)
{
    return kal::trace::traced<MyHeapAllocUntraced, describeMyHeapAlloc>(size, file, line);
}

extern "C" void MyHeapFree(void* block, const char* file, int line)
{
    kal::trace::op<describeMyHeapFree>(block, file, line);
    if (block == nullptr)
    {
        return;
    }
    if (!kal::core::HeapBook::giveBack(block))
    {
        // Not ours: freeing it would corrupt the heap, so say so and keep it.
        std::fprintf(stderr, gettext("kalorix: MyHeapFree of a block the host heap never gave (%s:%d)\n"),
                     file != nullptr ? file : "?", line);
        return;
    }
    std::free(block);
}
