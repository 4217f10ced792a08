// libFuzzer target of the list-input reader: the bytes are a simulator
// parameter file, read record by record until a read fails. Any crash, hang,
// sanitizer report or broken property below is a finding.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "list_reader.h"

namespace {

// Bounds the frequency record, whose size comes from the file.
constexpr int32_t kMaxAlleles = 64;

bool ReadSimulatorRecords(ListReader& reader) {
  int32_t Diploid = 0;
  if (!reader.ReadIntegers(std::span(&Diploid, 1))) return false;
  int32_t NAllele = 0;
  if (!reader.ReadIntegers(std::span(&NAllele, 1))) return false;
  std::vector<double> Afe(static_cast<std::size_t>(std::clamp(NAllele, 0, kMaxAlleles)), 0.0);
  if (!reader.ReadReals(std::span(Afe))) return false;
  int32_t NL[2] = {0, 0};
  if (!reader.ReadIntegers(std::span(NL))) return false;
  int32_t NC[2] = {0, 0};
  if (!reader.ReadIntegers(std::span(NC))) return false;
  int32_t Seed = 0;
  if (!reader.ReadIntegers(std::span(&Seed, 1))) return false;
  int32_t NRep = 0;
  if (!reader.ReadIntegers(std::span(&NRep, 1))) return false;
  float MapLength = 0.0f;
  return reader.ReadReals(std::span(&MapLength, 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::istringstream in(text);
    ListReader reader(in);
    ReadSimulatorRecords(reader);
  }

  // Line ends with a carriage return before the line feed read the same.
  if (text.find('\r') == std::string::npos) {
    std::string crlf;
    crlf.reserve(text.size() * 2);
    for (char c : text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    std::istringstream a(text);
    std::istringstream b(crlf);
    ListReader ra(a);
    ListReader rb(b);
    for (int record = 0; record < 8; ++record) {
      double x[3] = {0.5, 0.5, 0.5};
      double y[3] = {0.5, 0.5, 0.5};
      const bool oka = ra.ReadReals(std::span(x));
      const bool okb = rb.ReadReals(std::span(y));
      if (oka != okb) std::abort();
      if (!oka) break;
      for (int i = 0; i < 3; ++i)
        if (!(x[i] == y[i] || (std::isnan(x[i]) && std::isnan(y[i])))) std::abort();
    }
  }
  return 0;
}
