#pragma once
// Fixed-width number fields of the console and the result table.

#include <cstdint>
#include <string>

// The decimal digits of value, right-aligned in width characters; width
// asterisks when the text would not fit.
void AppendIntegerField(std::string& out, int64_t value, int width);

// The exact binary value rounded to `decimals` places (ties to even),
// right-aligned in width characters, with a 0 before the point below 1;
// NaN and [-]Infinity as words; width asterisks when the text would not fit.
void AppendProbabilityField(std::string& out, double value, int width, int decimals);
