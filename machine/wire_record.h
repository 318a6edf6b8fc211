// The newest bytes on a line, each with its direction and time, oldest first. A ring
// sized when it is made: recording a byte allocates nothing and moves no other byte, so
// a machine that runs for days holds a bounded history at a constant cost per byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

#include "emu/serial_line.h"

namespace fpdrv::machine {

struct WireByte {
  emu::LineDirection direction;
  std::uint8_t byte;
  emu::Nanos at;
};

class WireRecord {
 public:
  // Reads the kept bytes in order, oldest first.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = WireByte;
    using difference_type = std::ptrdiff_t;
    using pointer = const WireByte*;
    using reference = const WireByte&;

    Iterator() = default;
    reference operator*() const { return record_->slot(position_); }
    pointer operator->() const { return &record_->slot(position_); }
    Iterator& operator++() {
      ++position_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++position_;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.position_ == b.position_;
    }

   private:
    friend class WireRecord;
    Iterator(const WireRecord* record, std::uint64_t position)
        : record_(record), position_(position) {}
    const WireRecord* record_ = nullptr;
    std::uint64_t position_ = 0;  // counted in bytes recorded since the last clear
  };

  // Keeps at least `kept` of the newest bytes and fewer than twice as many: the ring's
  // size is the next power of two, so a byte's slot is a mask away. Its memory is left
  // uninitialised, so the pages a short session never reaches cost no resident memory.
  explicit WireRecord(std::size_t kept)
      : mask_(std::bit_ceil(kept < 1 ? std::size_t{1} : kept) - 1),
        slots_(std::make_unique_for_overwrite<WireByte[]>(mask_ + 1)) {}
  WireRecord(const WireRecord&) = delete;
  WireRecord& operator=(const WireRecord&) = delete;

  void record(emu::LineDirection direction, std::uint8_t byte, emu::Nanos at) {
    // Filled in place: a record put together on the stack and copied whole stalls, as
    // its field stores cannot be forwarded to one wide load.
    WireByte& recorded = slots_[recorded_ & mask_];
    recorded.direction = direction;
    recorded.byte = byte;
    recorded.at = at;
    ++recorded_;
  }
  // Forgets every byte kept (they do not count as forgotten()).
  void clear() {
    forgotten_before_clear_ += recorded_ - size();
    recorded_ = 0;
  }

  std::size_t size() const {
    return recorded_ <= mask_ ? static_cast<std::size_t>(recorded_) : capacity();
  }
  bool empty() const { return recorded_ == 0; }
  // The most bytes kept at once.
  std::size_t capacity() const { return mask_ + 1; }
  // Bytes that went from the front of the record to make room, so far.
  std::uint64_t forgotten() const { return forgotten_before_clear_ + (recorded_ - size()); }

  // index 0 is the oldest byte kept; index < size().
  const WireByte& operator[](std::size_t index) const { return slot(oldest() + index); }
  const WireByte& front() const { return slot(oldest()); }
  const WireByte& back() const { return slot(recorded_ - 1); }
  Iterator begin() const { return {this, oldest()}; }
  Iterator end() const { return {this, recorded_}; }

 private:
  std::uint64_t oldest() const { return recorded_ - size(); }
  const WireByte& slot(std::uint64_t position) const {
    return slots_[static_cast<std::size_t>(position & mask_)];
  }

  std::size_t mask_;  // the ring's size less one
  std::unique_ptr<WireByte[]> slots_;
  std::uint64_t recorded_ = 0;  // since the last clear
  std::uint64_t forgotten_before_clear_ = 0;
};

static_assert(std::forward_iterator<WireRecord::Iterator>);

}  // namespace fpdrv::machine
