#include "ex_prob_table.h"

#include <cerrno>
#include <cstdio>

#include "fields.h"
#include "run_failure.h"

std::string ExProbHeaderRecord(const ExProbMatrix& EP) {
  std::string record = " NLoci";
  for (int64_t A = EP.NC()[0]; A <= EP.NC()[1]; ++A) AppendIntegerField(record, A, 12);
  record += '\n';
  return record;
}

std::string ExProbRowRecord(const ExProbMatrix& EP, int32_t L) {
  std::string record;
  AppendIntegerField(record, L, 6);
  for (int64_t A = EP.NC()[0]; A <= EP.NC()[1]; ++A)
    AppendProbabilityField(record, EP.at(L, static_cast<int32_t>(A)), 12, 8);
  record += '\n';
  return record;
}

namespace {

void WriteRecord(std::FILE* file, const std::string& record, const std::string& OUTPUTFILE) {
  if (std::fwrite(record.data(), 1, record.size(), file) != record.size()) {
    const int saved = errno;
    std::fclose(file);
    errno = saved;
    ThrowFileFailure("cannot write result file", OUTPUTFILE);
  }
}

}  // namespace

void WriteExProbTable(const std::string& OUTPUTFILE, const ExProbMatrix& EP) {
  std::FILE* file = std::fopen(OUTPUTFILE.c_str(), "w");
  if (file == nullptr) ThrowFileFailure("cannot create result file", OUTPUTFILE);
  WriteRecord(file, ExProbHeaderRecord(EP), OUTPUTFILE);
  for (int64_t L = EP.NL()[0]; L <= EP.NL()[1]; ++L)
    WriteRecord(file, ExProbRowRecord(EP, static_cast<int32_t>(L)), OUTPUTFILE);
  // A full disk often shows only when the buffered records are flushed.
  if (std::fclose(file) != 0) ThrowFileFailure("cannot write result file", OUTPUTFILE);
}
