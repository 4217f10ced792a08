#pragma once
// The values a long record of 64-bit reals gives, as the file writes them.
// Held in memory that follows what the file writes, not what the record's
// length says: a file may name billions of items and give two of them, and
// the checks decide only afterwards whether all the items are needed.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>
#include <vector>

// An append-only sequence in blocks of a fixed size. It grows without moving
// what it holds, so it never holds an old and a new copy at once (a vector
// that doubles does, and peaks at three times its elements), and it holds at
// most one block beyond its elements.
template <class T>
class BlockList {
 public:
  // 64 KiB a block, a power of two elements, so that an index splits into
  // block and place cheaply.
  static constexpr std::size_t kBlockLength = std::bit_floor(std::size_t{65536} / sizeof(T));

  BlockList() = default;
  BlockList(const BlockList& other) : size_(other.size_) {
    blocks_.reserve(other.blocks_.size());
    for (std::size_t b = 0; b < other.blocks_.size(); ++b) {
      blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlockLength));
      const std::size_t used = std::min(kBlockLength, size_ - b * kBlockLength);
      std::copy_n(other.blocks_[b].get(), used, blocks_.back().get());
    }
  }
  BlockList(BlockList&&) noexcept = default;
  BlockList& operator=(const BlockList& other) {
    if (this != &other) *this = BlockList(other);
    return *this;
  }
  BlockList& operator=(BlockList&&) noexcept = default;
  ~BlockList() = default;

  void Append(const T& element) {
    if (size_ == blocks_.size() * kBlockLength)
      blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlockLength));
    blocks_.back()[size_ % kBlockLength] = element;
    ++size_;
  }

  std::size_t Size() const { return size_; }
  T& Last() { return (*this)[size_ - 1]; }
  T& operator[](std::size_t i) { return blocks_[i / kBlockLength][i % kBlockLength]; }
  const T& operator[](std::size_t i) const { return blocks_[i / kBlockLength][i % kBlockLength]; }

  // Empties the list and gives its memory back.
  void Clear() {
    blocks_ = std::vector<std::unique_ptr<T[]>>();
    size_ = 0;
  }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
};

// The items a read gave values to, in item order. Values written one by one
// are held in a plain sequence of doubles; a long run of copies of one value
// (r*v with a large r) is one piece whatever its length. Items left out by a
// slash or by many null values cost nothing; a few null values between values
// are held as 0.0, the value their items keep, which adds nothing to a sum
// that starts at +0 and no piece of their own.
//
// Memory: at most 8 bytes per item up to the last item given, plus one piece,
// two blocks of 64 KiB and the list of blocks (8 bytes a block). Each value
// held costs 8 bytes. A piece costs 32, and a new piece starts only at the
// first value, at a long run, at the first value after a long run and at the
// first value after a long gap; each of the last three is paid by the at
// least kLongRun items of its run or gap, which hold no value.
class GivenReals {
 public:
  // Items first .. first + copies - 1 take value. Calls come in item order
  // and never overlap.
  void Give(std::size_t first, std::size_t copies, double value);

  // Calls visit(first, copies, value) for every item given, in item order: a
  // long run as one call, every other item on its own (copies 1).
  template <class Visit>
  void ForEachRun(Visit&& visit) const {
    std::size_t next_value = 0;  // in values_
    for (std::size_t k = 0; k < pieces_.Size(); ++k) {
      const Piece& piece = pieces_[k];
      if (piece.long_run) {
        visit(piece.first, piece.copies, piece.value);
        continue;
      }
      for (std::size_t i = 0; i < piece.copies; ++i)
        visit(piece.first + i, std::size_t{1}, values_[next_value++]);
    }
  }

  bool Empty() const { return pieces_.Size() == 0; }

  // Empties the record and gives its memory back.
  void Clear();

  // A repeat of at least this many copies is a piece of its own, and a gap
  // of at least this many items ends a stretch of values; shorter ones are
  // held as values.
  static constexpr std::size_t kLongRun = 8;

 private:
  // A stretch of items: copies of one value, or as many values in a row of
  // values_ (the stretches of values in piece order).
  struct Piece {
    std::size_t first;
    std::size_t copies;
    double value;  // of a long run
    bool long_run;
  };
  // Two pieces for the kLongRun items of a long run or gap: the bound above.
  static_assert(2 * sizeof(Piece) <= kLongRun * sizeof(double));

  void HoldValues(std::size_t copies, double value);

  BlockList<double> values_;
  BlockList<Piece> pieces_;
  std::size_t end_ = 0;         // the item after the last one given
  bool stretch_open_ = false;   // the last piece is a stretch of values up to end_
};
