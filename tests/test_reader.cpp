// The list-input reader, case by case: each case is a small file, the reads
// made from it in order, and what each read gives or that it fails.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "list_reader.h"

using namespace std::string_literals;

namespace {

// Selects the call RunRead makes: Integer reads int32_t items with ReadIntegers, Real reads double
// items and Float reads float items, both with ReadReals.
enum class Kind { Integer, Real, Float };

// One read: the kind and start values of its items, and the values they hold
// afterwards, or nothing when the read must fail.
struct Read {
  Kind kind;
  std::vector<double> start;
  // Nothing here means the read must return false; the items' values are then not compared at all.
  std::optional<std::vector<double>> expected;
};

// Builders for reads. I, R and F start every item at 0, so a value of 0 can't show an item was
// left alone; the From forms take start values such as 7 or 9 that the text never holds, so a null
// or a slash shows as an unchanged item. The Fail forms give n items at 0 and no expected values.
Read I(std::vector<double> expected) {
  return {Kind::Integer, std::vector<double>(expected.size(), 0.0), expected};
}
Read IFrom(std::vector<double> start, std::vector<double> expected) {
  return {Kind::Integer, start, expected};
}
Read IFail(std::size_t n) { return {Kind::Integer, std::vector<double>(n, 0.0), std::nullopt}; }
Read R(std::vector<double> expected) {
  return {Kind::Real, std::vector<double>(expected.size(), 0.0), expected};
}
Read RFrom(std::vector<double> start, std::vector<double> expected) {
  return {Kind::Real, start, expected};
}
Read RFail(std::size_t n) { return {Kind::Real, std::vector<double>(n, 0.0), std::nullopt}; }
// One 32-bit item only, as for a map length; the expected float is widened to double, which is
// exact.
Read F(double expected) { return {Kind::Float, {0.0}, std::vector<double>{expected}}; }
Read FFrom(double start, double expected) {
  return {Kind::Float, {start}, std::vector<double>{expected}};
}

// The name becomes the test's name through the lambda at INSTANTIATE_TEST_SUITE_P; the reads run
// in order on one reader over text.
struct FileCase {
  const char* name;
  std::string text;
  std::vector<Read> reads;
};
// googletest calls this to print a failing parameter, so the case shows as its escaped text rather
// than the struct's raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

// Same value, with NaN equal to NaN; the sign of a zero or a NaN is not compared.
bool SameValue(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Builds the items from start by static_cast, then calls the read through the member pointer. On
// failure it returns nothing, so items a failing read may have partly written are never compared.
// On success each item is widened to double, which is exact for int32_t and float, so the
// comparison is exact.
template <class Item>
std::optional<std::vector<double>> RunRead(ListReader& reader, const std::vector<double>& start,
                                           bool (ListReader::*read)(std::span<Item>)) {
  std::vector<Item> items;
  for (double v : start) items.push_back(static_cast<Item>(v));
  if (!(reader.*read)(std::span<Item>(items))) return std::nullopt;
  return std::vector<double>(items.begin(), items.end());
}

// The casts are needed because ReadReals is overloaded for double and float spans, and a bare
// &ListReader::ReadReals would not pick one.
std::optional<std::vector<double>> RunRead(ListReader& reader, const Read& r) {
  switch (r.kind) {
    case Kind::Integer:
      return RunRead<int32_t>(reader, r.start, &ListReader::ReadIntegers);
    case Kind::Real:
      return RunRead<double>(reader, r.start,
                             static_cast<bool (ListReader::*)(std::span<double>)>(&ListReader::ReadReals));
    case Kind::Float:
      return RunRead<float>(reader, r.start,
                            static_cast<bool (ListReader::*)(std::span<float>)>(&ListReader::ReadReals));
  }
  // Reached only if kind holds none of the three enumerators.
  return std::nullopt;
}

std::string Show(const std::optional<std::vector<double>>& values) {
  if (!values) return "failed read";
  std::ostringstream out;
  out.precision(17);
  out << "(";
  for (std::size_t i = 0; i < values->size(); ++i) out << (i ? ", " : "") << (*values)[i];
  out << ")";
  return out.str();
}

// One reader serves all of a case's reads, so each read starts where the last one stopped; the
// cases test that position as well as the values.
void RunReads(const std::string& text, const std::vector<Read>& reads) {
  std::istringstream in(text);
  ListReader reader(in);
  for (std::size_t k = 0; k < reads.size(); ++k) {
    const auto got = RunRead(reader, reads[k]);
    const auto& want = reads[k].expected;
    // Both reads must succeed or both fail. The loop then compares by index up to got's length,
    // which equals start's length; this assumes every case gives expected the same length as
    // start, as the builders do.
    bool same = got.has_value() == want.has_value();
    if (same && got) {
      for (std::size_t i = 0; i < got->size(); ++i) same = same && SameValue((*got)[i], (*want)[i]);
    }
    // EXPECT rather than ASSERT, so a wrong read still lets the later reads of the case run and
    // report.
    EXPECT_TRUE(same) << "read " << k + 1 << " gave " << Show(got) << ", expected " << Show(want);
  }
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The same text can appear twice with different reads. "1,2)\n" fails as a 3-item read, because
// the parenthesis is not a value, but succeeds as a 2-item read, because the rest of a read's last
// line is never parsed. "/\n" leaves both an integer 7 and a float 0.5 unchanged.
const FileCase kFileCases[] = {
    // Separators and lines.
    {"LociOnOneLine", "1 10\n", {I({1, 10})}},
    {"LociOnTwoLines", "1\n10\n", {I({1, 10})}},
    {"LociWithComma", "1,10\n", {I({1, 10})}},
    {"LociWithSpacedComma", "1 , 10\n", {I({1, 10})}},
    {"LociWithTabs", "\t1\t,\t10\t\n", {I({1, 10})}},
    {"LociInRealForm", "0.5 3\n", {I({0, 3})}},
    {"LociOverBlankLines", "1\n\n \t \n10\n", {I({1, 10})}},
    {"CrLfLineEnds", "1\r\n10 x\r\n0.5\r\n\r\n0.5\r\n", {I({1, 10}), R({0.5, 0.5})}},
    {"CrBetweenValues", "1 \r10\n2,\r3\n", {I({1, 10}), I({2, 3})}},
    {"CrDirectlyAfterValue", "1\r 10\n", {IFail(2)}},
    {"CrInsideValue", "1\r0\n", {IFail(1)}},
    {"CrBeforeEndOfFile", "1 10\r", {I({1, 10})}},
    {"CrLfAfterRepeatAsterisk", "2*\r\n5\n", {IFrom({7, 7, 7}, {7, 7, 5})}},
    {"CrDirectlyAfterRepeatAsterisk", "2*\r5\n", {IFail(3)}},
    {"LastLineWithoutLineFeed", "1\n2 3", {I({1}), I({2, 3})}},
    {"ValueEndsAtEndOfFile", "1\n2", {I({1}), I({2}), IFail(1)}},
    {"EmptyFile", "", {IFail(1)}},
    {"FileEndsInsideRead", "1 2\n", {IFail(3)}},
    {"FileEndsAfterBlankLines", "1\n\n  \n", {I({1}), IFail(1)}},

    // End of a read: the rest of its last line is never parsed.
    {"TextAfterValue", "2 alleles\n", {I({2})}},
    {"TextWrittenOnValue", "2alleles\n", {IFail(1)}},
    {"AnythingAfterLastValue", "5 'x' T ( ) \x01\xff\n6,\"\n"s + "7 \0\n"s,
     {I({5}), I({6}), I({7})}},
    {"NextReadStartsOnNextLine", "1 2 3\n4\n", {I({1, 2}), I({4})}},
    {"BlankLinesBetweenRecords", "1\n\n   \n\t\n2 3\n", {I({1}), I({2, 3})}},
    {"SimulatorFile",
     "1 diploid\n3 alleles\n0.2 0.3\n  0.5 freqs\n1,10 loci\n1 5 aunts\n12345 seed\n1e5 reps\n999 "
     "map\nnever read ''\n",
     {I({1}), I({3}), R({0.2, 0.3, 0.5}), I({1, 10}), I({1, 5}), I({12345}), I({100000}),
      F(999.0f)}},

    // Frequencies.
    {"FourOnOneLine", "0.25 0.25 0.25 0.25\n", {R({0.25, 0.25, 0.25, 0.25})}},
    {"FourOnFourLines", "0.25\n0.25\n0.25\n0.25\n", {R({0.25, 0.25, 0.25, 0.25})}},
    {"FourAsRepeat", "4*0.25\n", {R({0.25, 0.25, 0.25, 0.25})}},
    {"RepeatAndSingles", "2*0.25, 0.25\t0.25\n", {R({0.25, 0.25, 0.25, 0.25})}},

    // Null values.
    {"CommaAlone", ",\n", {IFrom({7}, {7})}},
    {"NullBetweenValues", "0.5,,0.5\n", {RFrom({9, 9, 9}, {0.5, 9, 0.5})}},
    {"CommaFirst", ",5\n", {IFrom({7, 7}, {7, 5})}},
    {"TwoCommasFirst", ",,5\n", {IFrom({7, 7, 7}, {7, 7, 5})}},
    {"CommaFirstOnLaterLine", "\n  ,5\n", {IFrom({7, 7}, {7, 5})}},
    {"NullsBetweenValues", "5,,,6\n", {IFrom({7, 7, 7, 7}, {5, 7, 7, 6})}},
    {"SpacedNull", "5 , , 6\n", {IFrom({7, 7, 7}, {5, 7, 6})}},
    {"NullAcrossLineEnd", "5,\n,6\n", {IFrom({7, 7, 7}, {5, 7, 6})}},
    {"CommaStartingLineAfterValue", "5\n,6\n", {IFrom({7, 7}, {5, 6})}},
    {"CommaEndingLine", "5,\n6\n", {IFrom({7, 7}, {5, 6})}},
    {"NullGivesLastItem", "5,,\n8\n", {IFrom({7, 7}, {5, 7}), I({8})}},
    {"NullsOnly", ", ,\n", {IFrom({7, 7}, {7, 7})}},

    // Slash.
    {"SlashAlone", "/\n", {IFrom({7}, {7})}},
    {"SlashAloneForMapLength", "/\n", {FFrom(0.5, 0.5)}},
    {"SlashOnValue", "5/\n", {IFrom({7, 7}, {5, 7})}},
    {"SlashAfterBlank", "5 /\n", {IFrom({7, 7}, {5, 7})}},
    {"SlashAfterComma", "5,/\n", {IFrom({7, 7}, {5, 7})}},
    {"SlashOnLaterLine", "5\n\n/ 6\n", {IFrom({7, 7, 7}, {5, 7, 7})}},
    {"RestOfSlashLineIgnored", "5/ 6 7\n8\n", {IFrom({7, 7}, {5, 7}), I({8})}},

    // Repeat counts.
    {"RepeatedValues", "2*5 6\n", {I({5, 5, 6})}},
    {"CopiesBeyondLastItemDropped", "3*5\n6\n", {I({5, 5}), I({6})}},
    {"HugeRepeatCount", "2147483647*1\n", {I({1, 1, 1})}},
    {"RepeatedNulls", "2* 5\n", {IFrom({7, 7, 7}, {7, 7, 5})}},
    {"RepeatedNullsWithComma", "2*,5\n", {IFrom({7, 7, 7}, {7, 7, 5})}},
    {"RepeatedNullsThenNull", "2*,,5\n", {IFrom({7, 7, 7, 7}, {7, 7, 7, 5})}},
    {"RepeatedNullsAtLineEnd", "1*\n5\n", {IFrom({7, 7}, {7, 5})}},
    {"RepeatedNullsAtFileEnd", "3*", {IFrom({7, 7}, {7, 7})}},
    {"HugeRepeatedNulls", "2147483647*\n", {IFrom({7, 7}, {7, 7})}},
    {"RepeatedNullsThenSlash", "2*/\n", {IFail(3)}},
    {"RepeatedNullsThenParenthesis", "2*)\n", {IFail(3)}},
    {"RepeatCountZero", "0*5\n", {IFail(1)}},
    {"RepeatCountZeroNulls", "0*\n", {IFail(1)}},
    {"RepeatCountBeyondRange", "2147483648*1\n", {IFail(1)}},
    {"SignedRepeatCount", "+2*5\n", {IFail(2)}},
    {"RepeatedMalformedValue", "2*T\n", {IFail(2)}},
    {"RepeatedRepeat", "2*2*5\n", {IFail(2)}},
    {"RepeatedValueOutOfRange", "2*3000000000\n", {IFail(2)}},

    // Closing parenthesis.
    {"ParenthesisWhereValueNeeded", "1,2)\n", {IFail(3)}},
    {"ParenthesisAfterLastValue", "1,2)\n", {I({1, 2})}},
    {"ParenthesisAlone", ")\n", {IFail(1)}},
    {"ParenthesisAfterBlank", "1 )\n", {IFail(2)}},

    // A read of no item.
    {"NoItemUsesUpAnyLine", "0\nanything 'T' ( \x01\n1 10\n", {I({0}), R({}), I({1, 10})}},
    {"NoItemUsesUpBlankLine", "0\n\n1 10\n", {I({0}), R({}), I({1, 10})}},
    {"NoItemAtEndOfFile", "0\n", {I({0}), RFail(0)}},
    {"NoItemAfterUnendedLine", "0", {I({0}), RFail(0)}},
    {"NoItemInEmptyFile", "", {RFail(0)}},
};

class ReaderFile : public testing::TestWithParam<FileCase> {};

TEST_P(ReaderFile, GivesExpectedValues) { RunReads(GetParam().text, GetParam().reads); }

// googletest needs a distinct name for each instance; the cases' own names are used as they stand.
INSTANTIATE_TEST_SUITE_P(Cases, ReaderFile, testing::ValuesIn(kFileCases),
                         [](const testing::TestParamInfo<FileCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// One value on a line of its own, read into one item of each kind.
struct ValueCase {
  // Given without a line end; FitsEachKindOfItem appends "\n".
  std::string text;
  std::optional<double> integer;  // nothing: the integer read fails
  std::optional<double> real;     // 64-bit item
  std::optional<double> single;   // 32-bit item
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

// Converts to an empty optional in each field, so a row reads as a list of values.
const std::nullopt_t kFails = std::nullopt;
// Float limits widened to double. "3.4028235e38" must give float max, while "1e39" fails for the
// 32-bit item but not the 64-bit one. "1.4e-45" must give the smallest float denormal.
const double kFloatMax = std::numeric_limits<float>::max();
const double kFloatTiny = std::numeric_limits<float>::denorm_min();

// Each row has one expected result per item width. For example, "2147483647" fits an integer but
// gives 2147483648.0f in a float, the float nearest to 2^31 - 1. "2147483647.99999999999" fails as
// an integer, while "2147483647.9" truncates to 2147483647.
const ValueCase kValueCases[] = {
    // Integer forms, and the Seed-like values.
    {"5", 5, 5, 5.0f},
    {"+5", 5, 5, 5.0f},
    {"-7", -7, -7, -7.0f},
    {"0", 0, 0, 0.0f},
    {"12345", 12345, 12345, 12345.0f},
    {"00000000000000000000042", 42, 42, 42.0f},
    {"2147483647", 2147483647, 2147483647.0, 2147483648.0f},
    {"2147483648", kFails, 2147483648.0, 2147483648.0f},
    {"-2147483648", -2147483648.0, -2147483648.0, -2147483648.0f},
    {"-2147483649", kFails, -2147483649.0, -2147483648.0f},
    {"99999999999999999999999", kFails, 99999999999999999999999.0, 99999999999999999999999.0f},
    // Real forms, truncated toward zero for integer items.
    {"2.5", 2, 2.5, 2.5f},
    {"2.9", 2, 2.9, 2.9f},
    {"-1.9", -1, -1.9, -1.9f},
    {"0.5", 0, 0.5, 0.5f},
    {"-0.5", 0, -0.5, -0.5f},
    {"2e3", 2000, 2000, 2000.0f},
    {"1e5", 100000, 1e5, 1e5f},
    {"5.", 5, 5, 5.0f},
    {".5", 0, 0.5, 0.5f},
    {"-.5E-3", 0, -0.0005, -0.0005f},
    {"2147483647.9", 2147483647, 2147483647.9, 2147483647.9f},
    {"-2147483648.9", -2147483648.0, -2147483648.9, -2147483648.9f},
    {"2147483647.99999999999", kFails, 2147483648.0, 2147483648.0f},
    {"3e9", kFails, 3e9, 3e9f},
    {"-3e9", kFails, -3e9, -3e9f},
    // Exponent letters and the sign-only exponent.
    {"1.0+5", 100000, 1e5, 1e5f},
    {"1.0D5", 100000, 1e5, 1e5f},
    {"1q5", 100000, 1e5, 1e5f},
    {"1.5d-1", 0, 0.15, 0.15f},
    {"25Q-1", 2, 2.5, 2.5f},
    {"1.0-2", 0, 0.01, 0.01f},
    {"1E+2", 100, 100, 100.0f},
    // MapLength-like values.
    {"999", 999, 999, 999.0f},
    {"1e3", 1000, 1000, 1000.0f},
    {"0.1", 0, 0.1, 0.1f},
    // Words.
    {"Inf", kFails, kInf, kInf},
    {"-Infinity", kFails, -kInf, -kInf},
    {"iNfInItY", kFails, kInf, kInf},
    {"NaN", kFails, kNaN, kNaN},
    {"+nan", kFails, kNaN, kNaN},
    // Range of each width.
    {"1e400", kFails, kFails, kFails},
    {"1e39", kFails, 1e39, kFails},
    {"3.4028235e38", kFails, 3.4028235e38, kFloatMax},
    {"1.7976931348623157e308", kFails, std::numeric_limits<double>::max(), kFails},
    {"1e-400", 0, 0.0, 0.0f},
    {"4.9e-324", 0, std::numeric_limits<double>::denorm_min(), 0.0f},
    {"1.4e-45", 0, 1.4e-45, kFloatTiny},
    {"0e99999999999999999999", 0, 0.0, 0.0f},
    {"1e-99999999999999999999", 0, 0.0, 0.0f},
    {"1e99999999999999999999", kFails, kFails, kFails},
    // Malformed values fail for every kind of item.
    {"T", kFails, kFails, kFails},
    {"t", kFails, kFails, kFails},
    {"F", kFails, kFails, kFails},
    {".t", kFails, kFails, kFails},
    {".F", kFails, kFails, kFails},
    {"'0.5'", kFails, kFails, kFails},
    {"\"1\"", kFails, kFails, kFails},
    {"1..2", kFails, kFails, kFails},
    {"1.2.", kFails, kFails, kFails},
    {"1e5e5", kFails, kFails, kFails},
    {"1e5d5", kFails, kFails, kFails},
    {"+-1", kFails, kFails, kFails},
    {"--1", kFails, kFails, kFails},
    {"1e+-5", kFails, kFails, kFails},
    {"e5", kFails, kFails, kFails},
    {"+e5", kFails, kFails, kFails},
    {".e5", kFails, kFails, kFails},
    {"5+", kFails, kFails, kFails},
    {"+", kFails, kFails, kFails},
    {".", kFails, kFails, kFails},
    {"1.0E", kFails, kFails, kFails},
    {"1.0E+", kFails, kFails, kFails},
    {"*5", kFails, kFails, kFails},
    {"1(", kFails, kFails, kFails},
    {"(1", kFails, kFails, kFails},
    {"infin", kFails, kFails, kFails},
    {"nanx", kFails, kFails, kFails},
    {"in", kFails, kFails, kFails},
    {"0x10", kFails, kFails, kFails},
    {"1_000", kFails, kFails, kFails},
    {"1;", kFails, kFails, kFails},
    {"1\0"s, kFails, kFails, kFails},
    {"\0"s, kFails, kFails, kFails},
    {"\xff", kFails, kFails, kFails},
};

class ReaderValue : public testing::TestWithParam<ValueCase> {};

// Each kind gets its own reader over the same text, with one item starting at 0. SCOPED_TRACE tags
// any failure with the kind of item that gave it.
TEST_P(ReaderValue, FitsEachKindOfItem) {
  const ValueCase& c = GetParam();
  const struct {
    const char* item;
    Kind kind;
    std::optional<double> want;
  } kinds[] = {{"integer item", Kind::Integer, c.integer},
               {"64-bit real item", Kind::Real, c.real},
               {"32-bit real item", Kind::Float, c.single}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.item);
    std::optional<std::vector<double>> want;
    // An empty optional here makes RunReads expect the read to fail.
    if (k.want) want = std::vector<double>{*k.want};
    RunReads(c.text + "\n", {Read{k.kind, {0.0}, want}});
  }
}

// A case's name is its text, with letters and digits as they are and every
// other character spelled out.
std::string NameOfText(const std::string& text) {
  // Example: "-.5E-3" becomes "MinusPoint5EMinus3", "1\0" becomes "1Byte00", and "\xff" becomes
  // "ByteFF".
  std::string name;
  for (const char ch : text) {
    if (('0' <= ch && ch <= '9') || ('a' <= ch && ch <= 'z') || ('A' <= ch && ch <= 'Z')) {
      name += ch;
      continue;
    }
    switch (ch) {
      case '+': name += "Plus"; break;
      case '-': name += "Minus"; break;
      case '.': name += "Point"; break;
      case '*': name += "Star"; break;
      case '_': name += "Underscore"; break;
      case ';': name += "Semicolon"; break;
      case '(': name += "Paren"; break;
      case '\'': name += "Apostrophe"; break;
      case '"': name += "Quote"; break;
      default: {
        const char* hex = "0123456789ABCDEF";
        // The cast to unsigned char keeps bytes above 0x7F in 128 to 255, so byte / 16 and byte %
        // 16 index the 16-character table; a negative char would not.
        const auto byte = static_cast<unsigned char>(ch);
        name += "Byte";
        name += hex[byte / 16];
        name += hex[byte % 16];
      }
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Values, ReaderValue, testing::ValuesIn(kValueCases),
                         [](const testing::TestParamInfo<ValueCase>& param_info) {
                           return NameOfText(param_info.param.text);
                         });

// The 32-bit item is rounded from the decimal text, not from the 64-bit value
// nearest to it: this text lies just below the halfway point between two
// floats, while its nearest double is that halfway point itself.
TEST(Reader, RoundsThirtyTwoBitItemOnce) {
  const char* text = "1.000000178813934326171874";
  const float once = std::strtof(text, nullptr);
  // The two floats are 1 + 2^-23 and 1 + 2^-22, with the halfway point 1.000000178813934326171875.
  // The text ends in ...874, just below it. strtod lands exactly on the halfway point, and the
  // cast then rounds the tie to the even mantissa, 1 + 2^-22. strtof rounds down to 1 + 2^-23.
  const float twice = static_cast<float>(std::strtod(text, nullptr));
  ASSERT_NE(once, twice);
  ASSERT_EQ(once, 0x1.000002p0f);

  // The reader must give the singly rounded value, 1 + 2^-23.
  std::istringstream in(std::string(text) + "\n");
  ListReader reader(in);
  float item = 0.0f;
  ASSERT_TRUE(reader.ReadReals(std::span<float>(&item, 1)));
  EXPECT_EQ(item, once);
}

// The reader may stop anywhere before the line feed that ends "2 3 comment", but it must not take
// that line feed's successor lines: rest must still end with "\n" plus every byte of after.
TEST(Reader, NeverReadsLinesAfterItsLastRecord) {
  const std::string after = "GARBAGE 'T' \x01\xff\n(never\n";
  std::istringstream in("1\n2 3 comment\n" + after);
  ListReader reader(in);
  int32_t a = 0;
  int32_t b[2] = {0, 0};
  ASSERT_TRUE(reader.ReadIntegers(std::span<int32_t>(&a, 1)));
  ASSERT_TRUE(reader.ReadIntegers(std::span<int32_t>(b)));
  // Reads whatever the reader left unread, directly from the stream's buffer.
  const std::string rest(std::istreambuf_iterator<char>(in), {});
  EXPECT_TRUE(rest.ends_with("\n" + after)) << rest;
}

// A stream that gives some text and then breaks.
class BreakingBuffer : public std::streambuf {
 public:
  explicit BreakingBuffer(std::string text) : text_(std::move(text)) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  int_type underflow() override { throw std::runtime_error("device error"); }

 private:
  std::string text_;
};

// After "5 " the stream breaks instead of ending. A two-item read must then fail, as at the end of
// a file such as FileEndsInsideRead, and no exception may reach the test.
TEST(Reader, StreamErrorEndsTheFile) {
  BreakingBuffer buffer("5 ");
  std::istream in(&buffer);
  ListReader reader(in);
  int32_t items[2] = {7, 7};
  EXPECT_FALSE(reader.ReadIntegers(std::span<int32_t>(items)));
  // The value read before the break stays in the first item; the failed read does not restore its
  // start value of 7.
  EXPECT_EQ(items[0], 5);
}

}  // namespace
