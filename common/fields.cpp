#include "fields.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "always_assert.h"

namespace {

// length is the full length of the text, which may exceed what text holds:
// only a text that fits the field is copied.
void PlaceRightAligned(std::span<char> field, const char* text, std::size_t length) {
  if (length > field.size()) {
    std::memset(field.data(), '*', field.size());
    return;
  }
  const std::size_t blanks = field.size() - length;
  std::memset(field.data(), ' ', blanks);
  std::memcpy(field.data() + blanks, text, length);
}

void PlaceRightAligned(std::span<char> field, std::string_view word) {
  PlaceRightAligned(field, word.data(), word.size());
}

template <class Format>
void AppendField(std::string& out, std::size_t width, Format format) {
  const std::size_t at = out.size();
  out.resize(at + width);
  format(std::span<char>(out).subspan(at, width));
}

}  // namespace

void FormatIntegerField(std::span<char> field, int64_t value) {
  // Every 64-bit value fits, so the length is that of the whole text.
  char text[24];
  const int length = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  PlaceRightAligned(field, text, static_cast<std::size_t>(length));
}

void FormatProbabilityField(std::span<char> field, double value, int decimals) {
  // A text that fits the field must fit the buffer it is formed in.
  char text[kMaxProbabilityFieldWidth + 1];
  ALWAYS_ASSERT(field.size() < sizeof text);
  if (std::isnan(value)) {
    PlaceRightAligned(field, "NaN");
    return;
  }
  if (std::isinf(value)) {
    PlaceRightAligned(field, value < 0 ? "-Infinity" : "Infinity");
    return;
  }
  // glibc's printf rounds the exact binary value, ties to even. snprintf
  // gives the full length of a text longer than the buffer (the largest
  // finite double has 309 integer digits), which then shows as asterisks.
  const int length = std::snprintf(text, sizeof text, "%.*f", decimals, value);
  PlaceRightAligned(field, text, static_cast<std::size_t>(length));
}

void AppendIntegerField(std::string& out, int64_t value, std::size_t width) {
  AppendField(out, width, [&](std::span<char> field) { FormatIntegerField(field, value); });
}

void AppendProbabilityField(std::string& out, double value, std::size_t width, int decimals) {
  AppendField(out, width, [&](std::span<char> field) { FormatProbabilityField(field, value, decimals); });
}
