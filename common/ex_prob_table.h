#pragma once
// The result file: a header record with the numbers of aunts, then one row
// per number of loci with its probabilities.

#include <optional>
#include <string>

#include "ex_prob_matrix.h"
#include "file_identity.h"

// Writes the whole table to the file, replacing an existing result only
// once the table is complete (see ResultFile). False when the result name
// leads to the parameter file: nothing has been written then. Throws
// RunFailure when the file cannot be created, written, synced or replaced,
// or memory runs out; a result that was to be replaced is then as it was.
[[nodiscard]] bool WriteExProbTable(const std::string& OUTPUTFILE, const ExProbMatrix& EP,
                                    const std::optional<FileIdentity>& parameter_file);
