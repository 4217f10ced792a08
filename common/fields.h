#pragma once
// Fixed-width number fields of the console and the result table.

#include <cstdint>
#include <string>

// The decimal digits of value, right-aligned in width characters; width
// asterisks when the text would not fit. Writes exactly width characters at
// field.
void FormatIntegerField(char* field, int64_t value, int width);

// The exact binary value rounded to `decimals` places (ties to even),
// right-aligned in width characters, with a 0 before the point below 1;
// NaN and [-]Infinity as words; width asterisks when the text would not fit.
// Writes exactly width characters at field; width is at most 63.
void FormatProbabilityField(char* field, double value, int width, int decimals);

// The same fields appended to a text.
void AppendIntegerField(std::string& out, int64_t value, int width);
void AppendProbabilityField(std::string& out, double value, int width, int decimals);
