/*
 * Allocates zero-filled row matrices and the working arrays of a run, each sized for NL2 loci.
 */
#include "family.h"

#include <utility>

RowMatrix::RowMatrix(int32_t rows, int32_t length)
    : length_(static_cast<std::size_t>(length)), data_(static_cast<std::size_t>(rows) * length_) {}

// With diploid 1, GG gets four rows and G two; with 0, three and one.
Family::Family(int32_t diploid, float MapLength, std::vector<float> cp_values, int32_t NL2)
    : Diploid(diploid != 0),
      linked(MapLength < UnlinkedMapLength),
      cp(std::move(cp_values)),
      GG(diploid + 3, NL2),
      GM(2, NL2),
      G(diploid + 1, NL2),
      LEXC(static_cast<std::size_t>(NL2)),
      LEXC1(static_cast<std::size_t>(NL2)),
      cx(MapLength, NL2),
      GAUNT(2, NL2) {}
