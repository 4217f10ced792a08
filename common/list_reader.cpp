#include "list_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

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

// One well-formed value, before it is fitted to an item. The views point
// into the value's text.
struct Number {
  enum class Form { Integer, Real, Infinity, NaN };
  Form form = Form::Integer;
  bool negative = false;
  // Integer, Real: the text without a leading plus sign, which the
  // conversions do not take; a minus sign stays.
  std::string_view signed_text;
  std::string_view mantissa;         // digits with at most one point, no sign
  bool e_exponent = true;            // no exponent, or one written with E or e
  char exponent_sign = 0;            // '+', '-' or 0 when none is written
  std::string_view exponent_digits;  // empty when there is no exponent
};

// Takes an optional sign off the front of text; the rest is the value's body.
std::string_view TakeSign(std::string_view text, Number& number) {
  if (text.empty() || !IsSign(text[0])) {
    number.signed_text = text;
    return text;
  }
  number.negative = text[0] == '-';
  number.signed_text = number.negative ? text : text.substr(1);
  return text.substr(1);
}

// The words Inf, Infinity and NaN, in any case.
bool ParseWord(std::string_view body, Number& number) {
  if (EqualsIgnoringCase(body, "inf") || EqualsIgnoringCase(body, "infinity")) {
    number.form = Number::Form::Infinity;
    return true;
  }
  if (EqualsIgnoringCase(body, "nan")) {
    number.form = Number::Form::NaN;
    return true;
  }
  return false;
}

// The length of the mantissa at the front of body: digits with at most one
// point and at least one digit. 0 when there is none.
std::size_t MantissaLength(std::string_view body) {
  std::size_t j = 0;
  std::size_t digits = 0;
  while (j < body.size() && IsDigit(body[j])) ++j, ++digits;
  if (j < body.size() && body[j] == '.') {
    ++j;
    while (j < body.size() && IsDigit(body[j])) ++j, ++digits;
  }
  return digits == 0 ? 0 : j;
}

// What follows the mantissa: nothing, or an exponent letter and an optionally
// signed integer, or a sign directly followed by digits (1.0+5).
bool ParseExponent(std::string_view rest, Number& number) {
  if (rest.empty()) return true;
  std::size_t j = 0;
  if (IsExponentLetter(rest[0])) {
    number.e_exponent = rest[0] == 'E' || rest[0] == 'e';
    ++j;
  } else if (IsSign(rest[0])) {
    number.e_exponent = false;
  } else {
    return false;
  }
  if (j < rest.size() && IsSign(rest[j])) number.exponent_sign = rest[j++];
  number.exponent_digits = rest.substr(j);
  return !number.exponent_digits.empty() &&
         std::all_of(number.exponent_digits.begin(), number.exponent_digits.end(), IsDigit);
}

// Checks the form of a value: rule 10 and the integer form of rule 9.
bool ParseNumber(std::string_view text, Number& number) {
  const std::string_view body = TakeSign(text, number);
  if (body.empty()) return false;
  if (!IsDigit(body[0]) && body[0] != '.') return ParseWord(body, number);
  const std::size_t length = MantissaLength(body);
  if (length == 0) return false;
  number.mantissa = body.substr(0, length);
  if (!ParseExponent(body.substr(length), number)) return false;
  const bool point = number.mantissa.find('.') != std::string_view::npos;
  number.form = point || length < body.size() ? Number::Form::Real : Number::Form::Integer;
  return true;
}

// The power of ten of the leading digit of a value, held within some
// billions either way however many digits the text has; far below 0 for a
// value of zero.
int64_t LeadingPowerOfTen(const Number& number) {
  constexpr int64_t kFar = 1'000'000'000;
  const std::string_view mantissa = number.mantissa;
  const std::size_t first = mantissa.find_first_not_of("0.");
  if (first == std::string_view::npos) return -2 * kFar;
  int64_t exponent = 0;
  for (char c : number.exponent_digits) exponent = std::min(exponent * 10 + (c - '0'), kFar);
  if (number.exponent_sign == '-') exponent = -exponent;
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  // Digits before the point count up from 0, those after it down from -1.
  const auto place = static_cast<int64_t>(point) - static_cast<int64_t>(first);
  const int64_t leading = first < point ? std::min(place - 1, kFar) : std::max(place, -kFar);
  return leading + exponent;
}

// The exponent written with E: the form std::from_chars takes. Only a text
// with an exponent letter D or Q, or a sign-only exponent, needs it, and it is
// one character longer than the text at most.
std::string WithExponentE(const Number& number) {
  std::string text;
  text.reserve(number.mantissa.size() + number.exponent_digits.size() + 3);
  if (number.negative) text += '-';
  text += number.mantissa;
  text += 'e';
  if (number.exponent_sign != 0) text += number.exponent_sign;
  text += number.exponent_digits;
  return text;
}

// Rounds the decimal value once, directly to the width of Real, with no
// C-library locale involved. False for a value beyond the range of Real; one
// below its least subnormal gives a zero of the value's sign.
template <class Real>
bool Round(const Number& number, Real& value) {
  std::string spelled;
  std::string_view text = number.signed_text;
  if (!number.e_exponent) {
    spelled = WithExponentE(number);
    text = spelled;
  }
  const char* const end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (result.ptr != end) return false;
  if (result.ec == std::errc{}) return true;
  // libstdc++ reports a value beyond the range and one that rounds to zero
  // alike, as out of range, and leaves value as it was. The two lie dozens
  // of powers of ten apart, on either side of 1.
  if (result.ec != std::errc::result_out_of_range || LeadingPowerOfTen(number) >= 0) return false;
  value = number.negative ? -Real(0) : Real(0);
  return true;
}

// A sign and digits, taken exactly; false outside the 32-bit range.
bool FitExactly(std::string_view signed_digits, int32_t& item) {
  const char* const end = signed_digits.data() + signed_digits.size();
  const std::from_chars_result result = std::from_chars(signed_digits.data(), end, item);
  return result.ptr == end && result.ec == std::errc{};
}

// A real form for an integer item: rounded to a 64-bit float and truncated
// toward zero; false outside the 32-bit range.
bool FitTruncated(const Number& number, int32_t& item) {
  double value = 0.0;
  if (!Round(number, value)) return false;
  value = std::trunc(value);
  if (!(value >= static_cast<double>(kInt32Min) && value <= static_cast<double>(kInt32Max))) return false;
  item = static_cast<int32_t>(value);
  return true;
}

bool Fit(const Number& number, int32_t& item) {
  switch (number.form) {
    case Number::Form::Integer:
      return FitExactly(number.signed_text, item);
    case Number::Form::Real:
      return FitTruncated(number, item);
    case Number::Form::Infinity:
    case Number::Form::NaN:
      return false;
  }
  return false;
}

template <class Real>
bool FitReal(const Number& number, Real& item) {
  switch (number.form) {
    case Number::Form::Integer:
    case Number::Form::Real:
      return Round(number, item);
    case Number::Form::Infinity:
      item = number.negative ? -std::numeric_limits<Real>::infinity()
                             : std::numeric_limits<Real>::infinity();
      return true;
    case Number::Form::NaN:
      item = std::copysign(std::numeric_limits<Real>::quiet_NaN(), number.negative ? Real(-1) : Real(1));
      return true;
  }
  return false;
}

bool Fit(const Number& number, double& item) { return FitReal(number, item); }
bool Fit(const Number& number, float& item) { return FitReal(number, item); }

// One value's text fitted to an item.
template <class Item>
bool ParseItem(std::string_view text, Item& item) {
  Number number;
  return ParseNumber(text, number) && Fit(number, item);
}

// A repeat count: digits for a number from 1 to 2147483647.
bool ParseRepeatCount(std::string_view digits, int32_t& repeat) {
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsDigit)) return false;
  return FitExactly(digits, repeat) && repeat >= 1;
}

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

// Passes over blanks, tabs, line ends and commas to where the next value
// stands. A comma that is a null value leaves its item as it is. The read
// ends at a slash and once every item has had its value or null value.
ListReader::Stop ListReader::SkipToValue(std::size_t count, std::size_t& next, bool& after_value) {
  while (next < count) {
    switch (Peek()) {
      case kEnd:
        return Stop::Failure;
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
        return Stop::EndOfRead;
      case ')':
        return Stop::Failure;
      default:
        return Stop::Value;
    }
  }
  return Stop::EndOfRead;
}

// Gathers the value that stands next and splits off its repeat count: r*v
// gives r and v, r* gives r and no text (r null values), v gives 1 and v.
bool ListReader::ScanRepeatedValue(std::string& text, int32_t& repeat, std::string_view& value_text) {
  if (!ScanValue(text)) return false;
  value_text = text;
  repeat = 1;
  const std::size_t star = value_text.find('*');
  if (star == std::string_view::npos) return true;
  if (!ParseRepeatCount(value_text.substr(0, star), repeat)) return false;
  value_text = value_text.substr(star + 1);
  if (!value_text.empty()) return true;
  // r null values: the asterisk must be set off like a value.
  const int c = Peek();
  return c != '/' && c != ')';
}

template <class Item, class Give>
bool ListReader::Read(std::size_t count, Give give) {
  if (count == 0) return UseUpLine();
  FinishLine();

  std::size_t next = 0;      // the item the next value is for
  bool after_value = false;  // the next comma is the separator after a value
  std::string text;
  for (;;) {
    const Stop stop = SkipToValue(count, next, after_value);
    if (stop != Stop::Value) return stop == Stop::EndOfRead;
    int32_t repeat = 1;
    std::string_view value_text;
    if (!ScanRepeatedValue(text, repeat, value_text)) return false;
    // Copies beyond the last item are dropped, never counted out.
    const std::size_t copies = std::min(static_cast<std::size_t>(repeat), count - next);
    if (!value_text.empty()) {
      Item item{};
      if (!ParseItem(value_text, item)) return false;
      give(next, copies, item);
    }
    next += copies;
    after_value = true;
  }
}
