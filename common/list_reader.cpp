#include "list_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <type_traits>

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSign(char c) { return c == '+' || c == '-'; }
bool IsExponentLetter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
}

// Characters that can stand in some well-formed value: digits, signs, the
// point, the asterisk of a repeat count, the exponent letters and the letters
// of Inf, Infinity and NaN. Any other character fails the read where it is
// met, so a line of binary data is never gathered up.
bool MayStandInValue(int c) {
  if (c >= '0' && c <= '9') return true;
  switch (c) {
    case '+': case '-': case '.': case '*':
    case 'E': case 'e': case 'D': case 'd': case 'Q': case 'q':
    case 'I': case 'i': case 'N': case 'n': case 'F': case 'f':
    case 'T': case 't': case 'Y': case 'y': case 'A': case 'a':
      return true;
    default:
      return false;
  }
}

// c < 0: the end of the file.
bool EndsValue(int c) {
  return c < 0 || c == ' ' || c == '\t' || c == ',' || c == '/' || c == ')' || c == '\n';
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// An unsigned digit string as a number, however many digits it has; every
// value beyond 2^32 is held as 2^32, which lies outside the 32-bit range with
// either sign.
int64_t DigitsValue(std::string_view digits) {
  constexpr int64_t kBeyond = int64_t{1} << 32;
  int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > kBeyond) return kBeyond;
  }
  return value;
}

// One well-formed value, before it is fitted to an item.
struct Number {
  enum class Form { kInteger, kReal, kInfinity, kNaN };
  Form form = Form::kInteger;
  bool negative = false;
  std::string_view digits;  // kInteger: the digits after the sign
  std::string c_text;       // kInteger, kReal: the value in the C library's form
};

// Checks the form of a value (rule 10 and the integer form of rule 9) and
// brings the exponent to the C library's spelling: D, Q and the sign-only
// exponent become e.
bool ParseNumber(std::string_view text, Number& number) {
  std::size_t i = 0;
  if (i < text.size() && IsSign(text[i])) {
    number.negative = text[i] == '-';
    ++i;
  }
  const std::string_view body = text.substr(i);
  if (body.empty()) return false;
  if (!IsDigit(body[0]) && body[0] != '.') {
    if (EqualsIgnoringCase(body, "inf") || EqualsIgnoringCase(body, "infinity")) {
      number.form = Number::Form::kInfinity;
      return true;
    }
    if (EqualsIgnoringCase(body, "nan")) {
      number.form = Number::Form::kNaN;
      return true;
    }
    return false;
  }

  std::size_t j = 0;
  std::size_t mantissa_digits = 0;
  while (j < body.size() && IsDigit(body[j])) ++j, ++mantissa_digits;
  const std::size_t integer_end = j;
  bool point = false;
  if (j < body.size() && body[j] == '.') {
    point = true;
    ++j;
    while (j < body.size() && IsDigit(body[j])) ++j, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return false;
  const std::string_view mantissa = body.substr(0, j);

  std::string_view exponent_sign;
  std::string_view exponent_digits;
  bool exponent = false;
  if (j < body.size()) {
    exponent = true;
    if (IsExponentLetter(body[j])) {
      ++j;
      if (j < body.size() && IsSign(body[j])) exponent_sign = body.substr(j++, 1);
    } else if (IsSign(body[j])) {
      exponent_sign = body.substr(j++, 1);
    } else {
      return false;
    }
    const std::size_t digits_start = j;
    while (j < body.size() && IsDigit(body[j])) ++j;
    if (j == digits_start || j != body.size()) return false;
    exponent_digits = body.substr(digits_start);
  }

  number.form = (point || exponent) ? Number::Form::kReal : Number::Form::kInteger;
  if (number.form == Number::Form::kInteger) number.digits = body.substr(0, integer_end);
  number.c_text.reserve(text.size() + 2);
  if (number.negative) number.c_text += '-';
  number.c_text += mantissa;
  if (exponent) {
    number.c_text += 'e';
    number.c_text += exponent_sign;
    number.c_text += exponent_digits;
  }
  return true;
}

// The C library reads the plain decimal form that ParseNumber leaves and
// rounds it once to the width asked for. The programs never leave the "C"
// locale, so its decimal point is the point; the whole text must be taken.
template <class Real>
bool Round(const std::string& c_text, Real& value) {
  char* end = nullptr;
  if constexpr (std::is_same_v<Real, float>)
    value = std::strtof(c_text.c_str(), &end);
  else
    value = std::strtod(c_text.c_str(), &end);
  return end == c_text.c_str() + c_text.size();
}

bool Fit(const Number& number, int32_t& item) {
  switch (number.form) {
    case Number::Form::kInteger: {
      const int64_t magnitude = DigitsValue(number.digits);
      const int64_t value = number.negative ? -magnitude : magnitude;
      if (value < kInt32Min || value > kInt32Max) return false;
      item = static_cast<int32_t>(value);
      return true;
    }
    case Number::Form::kReal: {
      double value = 0.0;
      if (!Round(number.c_text, value)) return false;
      value = std::trunc(value);
      // Also false for an infinity from a text beyond the 64-bit range.
      if (!(value >= static_cast<double>(kInt32Min) && value <= static_cast<double>(kInt32Max)))
        return false;
      item = static_cast<int32_t>(value);
      return true;
    }
    case Number::Form::kInfinity:
    case Number::Form::kNaN:
      return false;
  }
  return false;
}

template <class Real>
bool FitReal(const Number& number, Real& item) {
  switch (number.form) {
    case Number::Form::kInteger:
    case Number::Form::kReal: {
      Real value = 0;
      if (!Round(number.c_text, value)) return false;
      // A finite text that rounds to an infinity is beyond the item's range.
      if (std::isinf(value)) return false;
      item = value;
      return true;
    }
    case Number::Form::kInfinity:
      item = number.negative ? -std::numeric_limits<Real>::infinity()
                             : std::numeric_limits<Real>::infinity();
      return true;
    case Number::Form::kNaN:
      item = std::copysign(std::numeric_limits<Real>::quiet_NaN(), number.negative ? Real(-1) : Real(1));
      return true;
  }
  return false;
}

bool Fit(const Number& number, double& item) { return FitReal(number, item); }
bool Fit(const Number& number, float& item) { return FitReal(number, item); }

// Gives each value to its items of a fixed array.
template <class Item>
auto FillItems(std::span<Item> items) {
  return [items](std::size_t first, std::size_t copies, Item value) {
    std::fill_n(items.begin() + static_cast<std::ptrdiff_t>(first), copies, value);
  };
}

}  // namespace

ListReader::ListReader(std::istream& in) : in_(in) {}

bool ListReader::ReadIntegers(std::span<int32_t> items) {
  return Read<int32_t>(items.size(), FillItems(items));
}
bool ListReader::ReadReals(std::span<double> items) {
  return Read<double>(items.size(), FillItems(items));
}
bool ListReader::ReadReals(std::span<float> items) {
  return Read<float>(items.size(), FillItems(items));
}

bool ListReader::ReadGivenReals(std::size_t count, GivenReals& given) {
  given.Clear();
  return Read<double>(count, [&given](std::size_t first, std::size_t copies, double value) {
    given.Give(first, copies, value);
  });
}

int ListReader::Peek() {
  if (ahead_ != kNone) return ahead_;
  // A failed stream (bad or at its end) gives the end of the file.
  int c = in_.get();
  if (c == std::char_traits<char>::eof()) {
    c = kEnd;
  } else if (c == '\r') {
    const int next = in_.peek();
    if (next == '\n') {
      in_.get();
      c = '\n';
    } else if (next == std::char_traits<char>::eof()) {
      c = '\n';
    }
  }
  ahead_ = c;
  return c;
}

int ListReader::Take() {
  const int c = Peek();
  if (c != kEnd) {
    ahead_ = kNone;
    at_line_start_ = c == '\n';
  }
  return c;
}

// Moves to the start of the next line, skipping what is left of the current
// one unseen.
void ListReader::FinishLine() {
  if (at_line_start_) return;
  if (ahead_ == kEnd) return;
  if (ahead_ != kNone) {
    const int c = ahead_;
    ahead_ = kNone;
    if (c == '\n') {
      at_line_start_ = true;
      return;
    }
  }
  in_.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  at_line_start_ = true;
}

bool ListReader::UseUpLine() {
  FinishLine();
  if (Peek() == kEnd) return false;
  at_line_start_ = false;
  FinishLine();
  return true;
}

// Gathers the characters of one value up to the character that ends it,
// which is left unread. False at a character that no value may hold.
bool ListReader::ScanValue(std::string& text) {
  text.clear();
  for (int c = Peek(); !EndsValue(c); c = Peek()) {
    if (!MayStandInValue(c)) return false;
    text.push_back(static_cast<char>(c));
    Take();
  }
  return true;
}

template <class Item, class Give>
bool ListReader::Read(std::size_t count, Give give) {
  if (count == 0) return UseUpLine();
  FinishLine();

  std::size_t next = 0;      // the item the next value is for
  bool after_value = false;  // the next comma is the separator after a value
  std::string text;
  while (next < count) {
    switch (Peek()) {
      case kEnd:
        return false;
      case ' ':
      case '\t':
      case '\r':  // one that is not before a line end: a blank
      case '\n':
        Take();
        continue;
      case ',':
        Take();
        if (after_value) {
          after_value = false;
        } else {
          ++next;  // a null value
        }
        continue;
      case '/':
        Take();
        return true;
      case ')':
        return false;
      default:
        break;
    }

    if (!ScanValue(text)) return false;
    const std::string_view value_text(text);
    std::string_view number_text = value_text;
    int64_t repeat = 1;
    if (const std::size_t star = value_text.find('*'); star != std::string_view::npos) {
      const std::string_view repeat_text = value_text.substr(0, star);
      if (repeat_text.empty() || !std::all_of(repeat_text.begin(), repeat_text.end(), IsDigit))
        return false;
      repeat = DigitsValue(repeat_text);
      if (repeat < 1 || repeat > kInt32Max) return false;
      number_text = value_text.substr(star + 1);
    }
    const std::size_t copies = static_cast<std::size_t>(
        std::min<int64_t>(repeat, static_cast<int64_t>(count - next)));

    if (number_text.empty()) {
      // r null values; the asterisk must be set off like a value.
      const int c = Peek();
      if (c == '/' || c == ')') return false;
    } else {
      Number number;
      if (!ParseNumber(number_text, number)) return false;
      Item item{};
      if (!Fit(number, item)) return false;
      give(next, copies, item);
    }
    next += copies;
    after_value = true;
  }
  return true;
}
