#include "sim_program.h"

#include "messages.h"

StopMessage ReadSimParameters(ListReader& reader, SimParameters& p) {
  if (!reader.ReadIntegers(std::span(&p.Diploid, 1))) return messages::kReadDiploid;
  if (StopMessage stop = ReadCommonParameters(reader, p.common)) return stop;
  if (!reader.ReadIntegers(std::span(&p.idum, 1))) return messages::kReadSeed;
  // The generator seeds itself from a state word of 0 or below; a Seed and
  // its negation give the same stream. The smallest integer stays as it is.
  if (p.idum > 0) p.idum = -p.idum;
  if (!reader.ReadIntegers(std::span(&p.NRep, 1))) return messages::kReadNRep;
  if (!reader.ReadReals(std::span(&p.MapLength, 1))) return messages::kReadMapLength;
  return std::nullopt;
}

StopMessage CheckSimParameters(SimParameters& p) {
  if (p.Diploid != 0 && p.Diploid != 1) return messages::kCheckDiploid;
  if (StopMessage stop = CheckCommonRecords(p.common)) return stop;
  if (p.NRep <= 0) return messages::kCheckNRep;
  // Written so that a NaN map length fails too: it would otherwise pass and
  // silently mean unlinked loci.
  if (!(p.MapLength > 0.0f)) return messages::kCheckMapLength;
  // Last: these two checks do not read the frequencies, and a run that stops
  // at one of them never lays out NAllele of them.
  NormaliseFrequencies(p.common);
  return std::nullopt;
}
