#include "ex_prob_table.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <new>

#include "fields.h"
#include "result_file.h"
#include "run_failure.h"

namespace {

// The records are put field by field, so that a table of any width is
// written without memory of its own. put(text, size) returns false when it
// fails, and so does each Put function.

template <class Put>
bool PutHeaderRecord(const ExProbMatrix& EP, Put& put) {
  if (!put(" NLoci", 6)) return false;
  std::array<char, 12> field;
  for (int64_t A = EP.NC()[0]; A <= EP.NC()[1]; ++A) {
    FormatIntegerField(field, A);
    if (!put(field.data(), field.size())) return false;
  }
  return put("\n", 1);
}

template <class Put>
bool PutRowRecord(const ExProbMatrix& EP, int32_t L, Put& put) {
  std::array<char, 6> loci_field;
  FormatIntegerField(loci_field, L);
  if (!put(loci_field.data(), loci_field.size())) return false;
  std::array<char, 12> field;
  for (int64_t A = EP.NC()[0]; A <= EP.NC()[1]; ++A) {
    FormatProbabilityField(field, EP.At(L, static_cast<int32_t>(A)), 8);
    if (!put(field.data(), field.size())) return false;
  }
  return put("\n", 1);
}

struct WriteTo {
  std::FILE* file;
  bool operator()(const char* text, std::size_t size) {
    return std::fwrite(text, 1, size, file) == size;
  }
};

// Writes every record; throws RunFailure when one cannot be written.
void PutTable(const ExProbMatrix& EP, ResultFile& result, const std::string& OUTPUTFILE) {
  WriteTo put{result.Stream()};
  bool written = PutHeaderRecord(EP, put);
  for (int64_t L = EP.NL()[0]; written && L <= EP.NL()[1]; ++L)
    written = PutRowRecord(EP, static_cast<int32_t>(L), put);
  if (!written) ThrowFileFailure("cannot write result file", OUTPUTFILE);
}

}  // namespace

bool WriteExProbTable(const std::string& OUTPUTFILE, const ExProbMatrix& EP,
                      const std::optional<FileIdentity>& parameter_file) {
  // Made before anything can run short of memory.
  const RunFailure out_of_memory("not enough memory to write result file " + OUTPUTFILE);
  try {
    // Each mode that cannot put the table in place hands on to a later one,
    // having changed nothing.
    ResultFile::Mode mode = ResultFile::Mode::Replace;
    for (;;) {
      ResultFile result(OUTPUTFILE, parameter_file);
      ResultFile::Status status = result.Open(mode);
      if (status == ResultFile::Status::Done) {
        try {
          PutTable(EP, result, OUTPUTFILE);
          status = result.Commit();
        } catch (const RunFailure& failure) {
          // A file the failure leaves behind is part of what is reported.
          const std::string left = result.Abandon();
          if (left.empty()) throw;
          throw RunFailure(std::string(failure.what()) + "; " + left);
        }
      }
      switch (status) {
        case ResultFile::Status::Done:
          return true;
        case ResultFile::Status::ParameterFile:
          return false;
        case ResultFile::Status::WriteAgainNamed:
          mode = ResultFile::Mode::ReplaceNamed;
          break;
        case ResultFile::Status::WriteAgainInPlace:
          mode = ResultFile::Mode::InPlace;
          break;
      }
    }
  } catch (const std::bad_alloc&) {
    throw out_of_memory;
  }
}
