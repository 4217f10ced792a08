#include "fields.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// length is the full length of the text, which may exceed what text holds:
// only a text that fits the field is copied.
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
  format(&out[at]);
}

}  // namespace

void FormatIntegerField(char* field, int64_t value, int width) {
  char text[24];
  const int length = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  PlaceRightAligned(field, text, length, width);
}

void FormatProbabilityField(char* field, double value, int width, int decimals) {
  if (std::isnan(value)) {
    PlaceRightAligned(field, "NaN", 3, width);
    return;
  }
  if (std::isinf(value)) {
    if (value < 0)
      PlaceRightAligned(field, "-Infinity", 9, width);
    else
      PlaceRightAligned(field, "Infinity", 8, width);
    return;
  }
  // glibc's printf rounds the exact binary value, ties to even. snprintf
  // gives the full length of a text longer than the buffer (the largest
  // finite double has 309 integer digits), which then shows as asterisks.
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%.*f", decimals, value);
  PlaceRightAligned(field, text, length, width);
}

void AppendIntegerField(std::string& out, int64_t value, int width) {
  AppendField(out, width, [&](char* field) { FormatIntegerField(field, value, width); });
}

void AppendProbabilityField(std::string& out, double value, int width, int decimals) {
  AppendField(out, width, [&](char* field) { FormatProbabilityField(field, value, width, decimals); });
}
