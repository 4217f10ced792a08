#include "given_reals.h"

#include <cassert>

void GivenReals::Give(std::size_t first, std::size_t copies, double value) {
  assert(copies >= 1 && first >= end_);
  // The items of a short gap after a value keep 0.0: held as values of the
  // same stretch, they cost less than the piece a new stretch would need.
  if (first - end_ < kLongRun && !Empty() && !pieces_.Last().long_run) {
    for (std::size_t item = end_; item < first; ++item) GiveValue(item, 0.0);
  }
  if (copies >= kLongRun) {
    pieces_.Append({first, copies, value, true});
  } else {
    for (std::size_t i = 0; i < copies; ++i) GiveValue(first + i, value);
  }
  end_ = first + copies;
}

void GivenReals::GiveValue(std::size_t item, double value) {
  if (Empty() || pieces_.Last().long_run || pieces_.Last().first + pieces_.Last().copies != item)
    pieces_.Append({item, 0, 0.0, false});
  ++pieces_.Last().copies;
  values_.Append(value);
}

void GivenReals::Clear() {
  values_.Clear();
  pieces_.Clear();
  end_ = 0;
}
