// A reused buffer of plain values, for the printer's hot paths.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace fpdrv::printer {

// Plain values in storage that keeps its size once grown: adding copies into place (no
// vector insert), and clearing only forgets how many there are.
template <typename T>
class ReusedBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  explicit ReusedBuffer(std::size_t capacity = 0) : storage_(capacity) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t index) { return storage_[index]; }
  const T& operator[](std::size_t index) const { return storage_[index]; }
  const T& back() const { return storage_[size_ - 1]; }

  void push_back(const T& value) {
    if (size_ == storage_.size()) [[unlikely]]
      grow(size_ + 1);
    storage_[size_++] = value;
  }
  void append(std::span<const T> values) {
    if (values.size() > storage_.size() - size_) [[unlikely]]
      grow(size_ + values.size());
    std::copy(values.begin(), values.end(), storage_.begin() + static_cast<std::ptrdiff_t>(size_));
    size_ += values.size();
  }
  // To `count` values; those added are `fill`.
  void resize(std::size_t count, const T& fill) {
    if (count > storage_.size()) grow(count);
    if (count > size_) {
      std::fill(storage_.begin() + static_cast<std::ptrdiff_t>(size_),
                storage_.begin() + static_cast<std::ptrdiff_t>(count), fill);
    }
    size_ = count;
  }
  void clear() { size_ = 0; }
  std::span<const T> view() const { return {storage_.data(), size_}; }
  void swap(ReusedBuffer& other) noexcept {
    storage_.swap(other.storage_);
    std::swap(size_, other.size_);
  }
  // Drops the first `count` values; the rest move to the front.
  void erase_front(std::size_t count) {
    std::copy(storage_.begin() + static_cast<std::ptrdiff_t>(count),
              storage_.begin() + static_cast<std::ptrdiff_t>(size_), storage_.begin());
    size_ -= count;
  }

 private:
  // Out of line, so that adding a value saves no registers for it.
  [[gnu::noinline]] void grow(std::size_t needed) {
    storage_.resize(std::max(needed, 2 * storage_.size()));
  }

  std::vector<T> storage_;  // its size is the capacity
  std::size_t size_ = 0;
};

}  // namespace fpdrv::printer
