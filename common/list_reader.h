#pragma once
// List input: the reading rules of both parameter files.
//
// Every read begins on a fresh line (the line after the last one the previous
// read used), takes values for a fixed list of items, may run over several
// lines, and ignores what follows its last value on the line where it ends.
// Items that a null value or a slash leaves without a value keep what they held.
//
// The rules, as this reader applies them:
//
//  1. Lines. The file is a sequence of lines, each ended by a line feed. A
//     carriage return directly before a line feed is not part of its line.
//     A last line that ends at the end of the file without a line feed is a
//     line as well (and a carriage return right before that end is dropped
//     in the same way).
//  2. Start. A read begins at the start of the line after the last line the
//     previous read used; the first read at the first line.
//  3. Separators. Blanks and tabs, one comma with any blanks and tabs around
//     it, and line ends separate values. A carriage return that stands
//     between values is a blank; one written inside a value makes it
//     malformed.
//  4. Several lines. A read that reaches a line end and still needs values
//     goes on with the next line; lines of blanks and tabs only are passed over.
//  5. End of a read. The read ends as soon as its last item has its value.
//     The rest of that line is never parsed.
//  6. Null values. A comma is only a separator when it is the first comma
//     after a value (line ends and blanks may lie between). Any other comma,
//     including one that comes before the first value of the read, is a null
//     value: its item keeps what it held and counts as given.
//  7. Slash. A slash where a value may stand ends the read at once; the items
//     not yet given keep what they held. A slash ends a value written right
//     before it, then the read.
//  8. Repeat counts. r*v gives r copies of v; r* followed by a blank, a tab, a
//     comma or the line end gives r null values. r is an unsigned integer from
//     1 to 2147483647. Copies beyond the read's last item are dropped (never
//     counted out one by one).
//  9. Integer items. A sign and digits are taken exactly and must lie in the
//     32-bit range. A value in real form (with a point or an exponent) is
//     converted to a 64-bit float and truncated toward zero; the result must
//     lie in the 32-bit range. Inf, Infinity and NaN are not integers.
// 10. Real items. An optional sign, digits with at most one point and at least
//     one digit, and an optional exponent: a letter E, D or Q (either case)
//     followed by an optionally signed integer, or a sign directly followed by
//     digits (1.0+5 is 1.0E5). The words Inf, Infinity and NaN in any case,
//     with an optional sign. The decimal text is rounded once, directly to
//     the item's width (a 32-bit item is never rounded through a 64-bit
//     value). A finite text beyond the item's range fails; one that underflows
//     gives the rounded result (zero or a subnormal).
// 11. A value ends at a blank, a tab, a comma, a slash, a closing parenthesis
//     or the line end. A closing parenthesis where a further value is needed
//     fails the read. Anything else that does not fit rules 8 to 10 is
//     malformed and fails the read: other letters, quotes, parentheses, other
//     punctuation, a second point or exponent letter, two signs in a row, an
//     exponent letter before any digit or with no digits after it, a trailing
//     sign, a lone point, an asterisk with no count or a count of 0, and an
//     r* followed directly by a slash or a closing parenthesis.
// 12. End of file. A read that still needs a value when no line is left
//     fails. An error of the stream counts as its end.
// 13. A read of no item uses up one line without looking at it and fails
//     only when no line is left.
//
// When a read fails, items before the failing value may already hold their
// new values. Memory is bounded by the longest value of a line; a line that
// is passed over after a read's last value is skipped without being held.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <string_view>

#include "given_reals.h"

class ListReader {
 public:
  explicit ListReader(std::istream& in);

  // Each returns false when the read fails: a malformed value, an integer
  // out of the 32-bit range, or the end of the file before the read has its
  // values (or, for a read of no item, no line left to use up).
  bool ReadIntegers(std::span<int32_t> items);
  bool ReadReals(std::span<double> items);
  bool ReadReals(std::span<float> items);

  // A read of count 64-bit real items that holds only what the file gives,
  // so that memory follows the values in the file, however large count is.
  // given is emptied first; items left by null values or a slash are not
  // given.
  bool ReadGivenReals(std::size_t count, GivenReals& given);

 private:
  // Characters as the reading rules see them: a carriage return directly
  // before a line feed or the end of the file reads as the line feed;
  // kEnd stands for the end of the file.
  static constexpr int kEnd = -1;
  static constexpr int kNone = -2;

  // Where a read stands after the separators before a value.
  enum class Stop { Value, EndOfRead, Failure };

  int Peek();
  int Take();
  void FinishLine();
  bool UseUpLine();
  Stop SkipToValue(std::size_t count, std::size_t& next, bool& after_value);
  bool ScanValue(std::string& text);
  bool ScanRepeatedValue(std::string& text, int32_t& repeat, std::string_view& value_text);
  // give(first, copies, value) for each value, in item order.
  template <class Item, class Give>
  bool Read(std::size_t count, Give give);

  std::istream& in_;
  int ahead_ = kNone;           // the character Peek has fetched, if any
  bool at_line_start_ = true;   // the next character begins a line
};
