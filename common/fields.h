#pragma once
// Fixed-width number fields of the console and the result table.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The widest probability field: the text of a value is formed in a buffer of
// this many characters before it is placed.
inline constexpr std::size_t kMaxProbabilityFieldWidth = 63;

// The decimal digits of value, right-aligned in the field; asterisks over the
// whole field when the text would not fit. Writes exactly field.size()
// characters.
void FormatIntegerField(std::span<char> field, int64_t value);

// The exact binary value rounded to `decimals` places (ties to even),
// right-aligned in the field, with a 0 before the point below 1; NaN and
// [-]Infinity as words; asterisks over the whole field when the text would
// not fit. Writes exactly field.size() characters. A field wider than
// kMaxProbabilityFieldWidth stops the program.
void FormatProbabilityField(std::span<char> field, double value, int decimals);

// The same fields, width characters wide, appended to a text.
void AppendIntegerField(std::string& out, int64_t value, std::size_t width);
void AppendProbabilityField(std::string& out, double value, std::size_t width, int decimals);
