#include "fields.h"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

void AppendRightAligned(std::string& out, std::string_view text, int width) {
  if (static_cast<int>(text.size()) > width) {
    out.append(static_cast<std::size_t>(width), '*');
    return;
  }
  out.append(static_cast<std::size_t>(width) - text.size(), ' ');
  out.append(text);
}

}  // namespace

void AppendIntegerField(std::string& out, int64_t value, int width) {
  char text[24];
  const int length = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  AppendRightAligned(out, std::string_view(text, static_cast<std::size_t>(length)), width);
}

void AppendProbabilityField(std::string& out, double value, int width, int decimals) {
  if (std::isnan(value)) {
    AppendRightAligned(out, "NaN", width);
    return;
  }
  if (std::isinf(value)) {
    AppendRightAligned(out, value < 0 ? "-Infinity" : "Infinity", width);
    return;
  }
  // glibc's printf rounds the exact binary value, ties to even; the largest
  // finite double needs 309 integer digits.
  char text[400];
  const int length = std::snprintf(text, sizeof text, "%.*f", decimals, value);
  AppendRightAligned(out, std::string_view(text, static_cast<std::size_t>(length)), width);
}
