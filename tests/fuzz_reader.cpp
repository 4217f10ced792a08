// libFuzzer target of the parameter reading: the bytes are a simulator
// parameter file, read by the simulator's own record list and, when the reads
// succeed and NAllele is small, checked. Any crash, hang, sanitizer report or
// broken property below is a finding.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim_program.h"

namespace {

// The checks add up every frequency item NAllele names and then lay them
// all out; beyond this they would measure the machine, not the reader.
constexpr int32_t kMaxCheckedAlleles = 4096;

void Expect(bool property) {
  if (!property) std::abort();
}

struct Outcome {
  StopMessage stop;
  SimParameters p;
};

Outcome ReadFile(const std::string& text) {
  std::istringstream in(text);
  ListReader reader(in);
  Outcome outcome;
  outcome.stop = ReadSimParameters(reader, outcome.p);
  return outcome;
}

bool SameBits(double a, double b) {
  return std::isnan(a) ? std::isnan(b) : a == b && std::signbit(a) == std::signbit(b);
}

struct Run {
  std::size_t first;
  std::size_t copies;
  double value;
};

std::vector<Run> RunsOf(const GivenReals& given) {
  std::vector<Run> runs;
  given.ForEachRun([&runs](std::size_t first, std::size_t copies, double value) {
    runs.push_back({first, copies, value});
  });
  return runs;
}

bool SameRecords(const Outcome& a, const Outcome& b) {
  if (a.stop != b.stop) return false;
  const CommonParameters& x = a.p.common;
  const CommonParameters& y = b.p.common;
  if (a.p.Diploid != b.p.Diploid || x.NAllele != y.NAllele || x.NL != y.NL || x.NC != y.NC ||
      a.p.idum != b.p.idum || a.p.NRep != b.p.NRep || !SameBits(a.p.MapLength, b.p.MapLength))
    return false;
  const std::vector<Run> runs_x = RunsOf(x.AfeGiven);
  const std::vector<Run> runs_y = RunsOf(y.AfeGiven);
  if (runs_x.size() != runs_y.size()) return false;
  for (std::size_t i = 0; i < runs_x.size(); ++i) {
    const Run& r = runs_x[i];
    const Run& s = runs_y[i];
    if (r.first != s.first || r.copies != s.copies || !SameBits(r.value, s.value)) return false;
  }
  return true;
}

// The runs of the frequency record lie in item order, apart, within NAllele.
void CheckRuns(const CommonParameters& p) {
  std::size_t end = 0;
  p.AfeGiven.ForEachRun([&end](std::size_t first, std::size_t copies, double) {
    Expect(copies >= 1 && first >= end);
    end = first + copies;
  });
  Expect(end <= static_cast<std::size_t>(p.NAllele < 0 ? 0 : p.NAllele));
}

// What the rest of the simulator relies on once the checks pass.
void CheckAccepted(const SimParameters& p) {
  const CommonParameters& c = p.common;
  Expect(p.Diploid == 0 || p.Diploid == 1);
  Expect(c.NAllele >= 2 && c.Afe.size() == static_cast<std::size_t>(c.NAllele));
  Expect(1 <= c.NL[0] && c.NL[0] <= c.NL[1] && 1 <= c.NC[0] && c.NC[0] <= c.NC[1]);
  Expect(p.NRep >= 1 && p.MapLength > 0.0f && p.idum <= 0);
  double sum = 0.0;
  for (double f : c.Afe) {
    Expect(f >= 0.0 && std::isfinite(f));
    sum += f;
  }
  Expect(std::fabs(sum - 1.0) < 1e-9);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Outcome outcome = ReadFile(text);
  CheckRuns(outcome.p.common);

  // Line ends with a carriage return before the line feed read the same.
  if (text.find('\r') == std::string::npos) {
    std::string crlf;
    crlf.reserve(text.size() * 2);
    for (char c : text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    Expect(SameRecords(outcome, ReadFile(crlf)));
  }

  if (!outcome.stop && outcome.p.common.NAllele <= kMaxCheckedAlleles) {
    if (!CheckSimParameters(outcome.p)) CheckAccepted(outcome.p);
  }
  return 0;
}
