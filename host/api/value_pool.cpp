// The pool's slow paths: fresh blocks, opening a thread's shelf, and giving
// everything back when the thread ends.
#include "api/value_pool.hxx"

#include <algorithm>
#include <new>

namespace kal::api::pool
{

thread_local constinit Shelf shelf{};

namespace
{

// Gives the shelf's blocks back when its thread ends.
struct Closer
{
    ~Closer()
    {
        shelf.state = State::Closed;
        for (std::size_t kind = 0; kind < classes; ++kind)
        {
            shelf.room[kind] = 0;
            while (FreeBlock* block = shelf.first[kind])
            {
                shelf.first[kind] = block->next;
                ::operator delete(block);
            }
        }
    }
};

}  // namespace

void* take(std::size_t size) { return ::operator new(size); }

void give(void* block, std::size_t size)
{
    if (shelf.state == State::Unused)  // the thread's first kept block: its blocks go back when it ends
    {
        static thread_local Closer closer;
        (void)closer;
        shelf.state = State::Open;
        std::fill_n(shelf.room, classes, kept);
        deallocate(block, size);
        return;
    }
    ::operator delete(block);
}

}  // namespace kal::api::pool
