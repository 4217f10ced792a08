#include "fields.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

void PlaceRightAligned(char* field, const char* text, int length, int width) {
  if (length > width) {
    std::memset(field, '*', static_cast<std::size_t>(width));
    return;
  }
  std::memset(field, ' ', static_cast<std::size_t>(width - length));
  std::memcpy(field + (width - length), text, static_cast<std::size_t>(length));
}

template <class Format>
void AppendField(std::string& out, int width, Format format) {
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(width));
  if (!format(&out[at])) {
    out.resize(at);
    throw std::runtime_error("cannot format a number");
  }
}

}  // namespace

bool FormatIntegerField(char* field, int64_t value, int width) {
  char text[24];
  const int length = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  if (length < 0 || length >= static_cast<int>(sizeof text)) return false;
  PlaceRightAligned(field, text, length, width);
  return true;
}

bool FormatProbabilityField(char* field, double value, int width, int decimals) {
  if (std::isnan(value)) {
    PlaceRightAligned(field, "NaN", 3, width);
    return true;
  }
  if (std::isinf(value)) {
    if (value < 0)
      PlaceRightAligned(field, "-Infinity", 9, width);
    else
      PlaceRightAligned(field, "Infinity", 8, width);
    return true;
  }
  // glibc's printf rounds the exact binary value, ties to even; the largest
  // finite double needs 309 integer digits.
  char text[400];
  const int length = std::snprintf(text, sizeof text, "%.*f", decimals, value);
  if (length < 0 || length >= static_cast<int>(sizeof text)) return false;
  PlaceRightAligned(field, text, length, width);
  return true;
}

void AppendIntegerField(std::string& out, int64_t value, int width) {
  AppendField(out, width, [&](char* field) { return FormatIntegerField(field, value, width); });
}

void AppendProbabilityField(std::string& out, double value, int width, int decimals) {
  AppendField(out, width, [&](char* field) {
    return FormatProbabilityField(field, value, width, decimals);
  });
}
