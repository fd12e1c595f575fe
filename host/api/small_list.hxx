// A list that keeps its first N elements inside itself: a stack call's
// outputs and new values are few, and taking heap blocks for them cost a
// sixth of a prepared call's instructions. Only the elements in use are
// constructed, so an empty list costs nothing to make or to drop.
#ifndef KALORIX_HOST_SMALL_LIST_HXX
#define KALORIX_HOST_SMALL_LIST_HXX

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace kal::api
{

template <typename T, std::size_t N>
class SmallList
{
public:
    SmallList() {}  // not "= default": a list made with {} need not zero its room
    explicit SmallList(std::size_t count)  // count elements T()
    {
        if constexpr (std::is_trivial_v<T>)
        {
            if (count <= N)  // as almost always: a fixed-size clear, not a call
            {
                std::memset(m_inline, 0, sizeof m_inline);
                m_size = count;
                return;
            }
        }
        reserve(count);
        for (; m_size < count; ++m_size)
        {
            new (m_data + m_size) T();
        }
    }
    SmallList(SmallList&& other) noexcept { take(other); }
    SmallList& operator=(SmallList&& other) noexcept
    {
        if (this != &other)
        {
            clear();
            release();
            take(other);
        }
        return *this;
    }
    SmallList(const SmallList&) = delete;
    SmallList& operator=(const SmallList&) = delete;
    ~SmallList()
    {
        clear();
        release();
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](std::size_t k) { return m_data[k]; }
    const T& operator[](std::size_t k) const { return m_data[k]; }
    const T& at(std::size_t k) const
    {
        if (k >= m_size)
        {
            throw std::out_of_range("no element at that index");
        }
        return m_data[k];
    }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }

    template <typename... Args>
    void emplace_back(Args&&... args)
    {
        if (m_size == m_capacity)
        {
            grow(2 * m_size);
        }
        new (m_data + m_size) T{std::forward<Args>(args)...};
        ++m_size;
    }
    void push_back(T element) { emplace_back(std::move(element)); }
    // Room for count elements.
    void reserve(std::size_t count)
    {
        if (count > m_capacity)
        {
            grow(count);
        }
    }
    void clear()
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (; m_size > 0; --m_size)
            {
                m_data[m_size - 1].~T();
            }
        }
        m_size = 0;
    }

    // The interpreter keeps a call's results in a vector.
    operator std::vector<T>() &&
    {
        std::vector<T> moved(std::make_move_iterator(begin()), std::make_move_iterator(end()));
        clear();
        return moved;
    }

private:
    T* inlineData() { return std::launder(reinterpret_cast<T*>(m_inline)); }
    bool onHeap() const { return m_data != reinterpret_cast<const T*>(m_inline); }

    void grow(std::size_t count)
    {
        T* larger = std::allocator<T>().allocate(count);
        for (std::size_t k = 0; k < m_size; ++k)
        {
            new (larger + k) T(std::move(m_data[k]));
            m_data[k].~T();
        }
        release();
        m_data = larger;
        m_capacity = count;
    }
    void release()
    {
        if (onHeap())
        {
            std::allocator<T>().deallocate(m_data, m_capacity);
            m_data = inlineData();
            m_capacity = N;
        }
    }
    // other's elements become ours, and other is left empty.
    void take(SmallList& other) noexcept
    {
        if (other.onHeap())
        {
            m_data = std::exchange(other.m_data, other.inlineData());
            m_capacity = std::exchange(other.m_capacity, N);
            m_size = std::exchange(other.m_size, 0);
            return;
        }
        for (std::size_t k = 0; k < other.m_size; ++k)
        {
            new (m_data + k) T(std::move(other.m_data[k]));
        }
        m_size = other.m_size;
        other.clear();
    }

    alignas(T) unsigned char m_inline[N * sizeof(T)];
    T* m_data = inlineData();
    std::size_t m_capacity = N;
    std::size_t m_size = 0;
};

}  // namespace kal::api

#endif
