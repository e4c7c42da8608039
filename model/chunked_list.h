// A list that grows by whole chunks of a fixed number of elements, each chunk owned by the list: an
// element never moves once made, so growing copies nothing, touches no memory twice, and a reference
// stays valid until its element is removed. Elements are destroyed from the last to the first.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

template <class T, std::size_t ChunkElements>
class ChunkedList {
    static_assert(ChunkElements != 0 && (ChunkElements & (ChunkElements - 1)) == 0,
                  "positions split into chunk and place by shift and mask");

    template <bool Const>
    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const T*, T*>;
        using reference = std::conditional_t<Const, const T&, T&>;
        using List = std::conditional_t<Const, const ChunkedList, ChunkedList>;

        Iterator() = default;
        Iterator(List* list, std::size_t position)
            : list_(list),
              position_(position),
              at_(position < list->size() ? list->slot(position) : nullptr) {}
        reference operator*() const { return *at_; }
        pointer operator->() const { return at_; }
        // Within a chunk the next element is the next slot.
        Iterator& operator++() {
            ++position_;
            if (position_ % ChunkElements != 0) {
                ++at_;
            } else {
                at_ = position_ < list_->size() ? list_->slot(position_) : nullptr;
            }
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return position_ == other.position_; }

      private:
        List* list_ = nullptr;
        std::size_t position_ = 0;
        pointer at_ = nullptr;
    };

  public:
    using value_type = T;
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    ChunkedList() = default;
    ChunkedList(const ChunkedList&) = delete;
    ChunkedList& operator=(const ChunkedList&) = delete;
    ~ChunkedList() {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (std::size_t position = size_; position != 0; --position) slot(position - 1)->~T();
        }
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    T& operator[](std::size_t position) { return *slot(position); }
    const T& operator[](std::size_t position) const { return *slot(position); }
    T& back() { return *slot(size_ - 1); }
    const T& back() const { return *slot(size_ - 1); }

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, size_); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }

    // Raises when memory is exhausted or T's constructor raises; the list is then as it was.
    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (next_ == chunkEnd_) enterChunk();
        T* made = ::new (static_cast<void*>(next_)) T(std::forward<Args>(args)...);
        next_ += sizeof(T);
        ++size_;
        return *made;
    }
    void push_back(T&& value) { emplace_back(std::move(value)); }

    // Every element goes, the last first; the chunks stay for the next ones.
    void clear() noexcept {
        while (size_ != 0) pop_back();
    }

    // The chunk stays for the next element.
    void pop_back() noexcept {
        --size_;
        T* last = slot(size_);
        last->~T();
        next_ = reinterpret_cast<unsigned char*>(last);
        chunkEnd_ = chunks_[size_ / ChunkElements]->bytes + sizeof(Chunk::bytes);
    }

  private:
    struct Chunk {
        alignas(T) unsigned char bytes[sizeof(T) * ChunkElements];
    };

    unsigned char* rawSlot(std::size_t position) const {
        return chunks_[position / ChunkElements]->bytes + sizeof(T) * (position % ChunkElements);
    }
    T* slot(std::size_t position) const { return std::launder(reinterpret_cast<T*>(rawSlot(position))); }
    // Makes the chunk that the next element starts, unless one is left from removed elements. Out of
    // line: once a chunk, so that the common append stays small enough to be inlined.
    [[gnu::noinline]] void enterChunk() {
        const std::size_t chunk = size_ / ChunkElements;
        if (chunk == chunks_.size()) {
            chunks_.reserve(chunks_.size() + 1);
            chunks_.push_back(std::make_unique_for_overwrite<Chunk>());
        }
        next_ = chunks_[chunk]->bytes;
        chunkEnd_ = next_ + sizeof(Chunk::bytes);
    }

    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::size_t size_ = 0;
    // Where the next element goes, and the end of its chunk: equal when the next one needs a chunk.
    unsigned char* next_ = nullptr;
    unsigned char* chunkEnd_ = nullptr;
};
