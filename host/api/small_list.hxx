// A list that keeps its first N elements inside itself: one call's
// arguments, outputs and new values are few, and a call should not take
// heap blocks for them.
#ifndef KALORIX_HOST_SMALL_LIST_HXX
#define KALORIX_HOST_SMALL_LIST_HXX

#include <array>
#include <cstddef>
#include <memory>
#include <utility>

namespace kal::api
{

template <typename T, std::size_t N>
class SmallList
{
public:
    SmallList() = default;
    explicit SmallList(std::size_t count)  // count elements T()
    {
        reserve(count);
        m_size = count;
    }
    SmallList(const SmallList&) = delete;
    SmallList& operator=(const SmallList&) = delete;

    std::size_t size() const { return m_size; }
    T* data() { return m_heap ? m_heap.get() : m_inline.data(); }
    const T* data() const { return m_heap ? m_heap.get() : m_inline.data(); }
    T& operator[](std::size_t k) { return data()[k]; }
    const T& operator[](std::size_t k) const { return data()[k]; }
    T* begin() { return data(); }
    T* end() { return data() + m_size; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + m_size; }

    void push_back(T element)
    {
        if (m_size == capacity())
        {
            reserve(2 * m_size);
        }
        data()[m_size++] = std::move(element);
    }
    // Removes element k; the last element takes its place.
    void removeAt(std::size_t k)
    {
        data()[k] = std::move(data()[m_size - 1]);
        data()[--m_size] = T();
    }

private:
    std::size_t capacity() const { return m_heap ? m_capacity : N; }
    void reserve(std::size_t count)
    {
        if (count <= capacity())
        {
            return;
        }
        auto larger = std::make_unique<T[]>(count);
        std::move(begin(), end(), larger.get());
        m_heap = std::move(larger);
        m_capacity = count;
        for (T& element : m_inline)
        {
            element = T();
        }
    }

    std::array<T, N> m_inline{};
    std::unique_ptr<T[]> m_heap;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
};

}  // namespace kal::api

#endif
