#include "given_reals.h"

#include <cassert>

void GivenReals::Give(std::size_t first, std::size_t copies, double value) {
  assert(copies >= 1 && first >= end_);
  const std::size_t gap = first - end_;
  if (gap >= kLongRun) {
    stretch_open_ = false;
  } else if (stretch_open_) {
    // The items of a short gap after a value keep 0.0: held as values of the
    // same stretch, they cost less than the piece a new stretch would need.
    HoldValues(gap, 0.0);
  }
  if (copies >= kLongRun) {
    pieces_.Append({first, copies, value, true});
    stretch_open_ = false;
  } else {
    if (!stretch_open_) {
      pieces_.Append({first, 0, 0.0, false});
      stretch_open_ = true;
    }
    HoldValues(copies, value);
  }
  end_ = first + copies;
}

// Adds copies values to the open stretch, the last piece.
void GivenReals::HoldValues(std::size_t copies, double value) {
  pieces_.Last().copies += copies;
  for (std::size_t i = 0; i < copies; ++i) values_.Append(value);
}

void GivenReals::Clear() {
  values_.Clear();
  pieces_.Clear();
  end_ = 0;
  stretch_open_ = false;
}
