#include "family.h"

#include <utility>

Family::Family(int32_t Diploid_, float MapLength, std::vector<float> cp_, int32_t NL2)
    : Diploid(Diploid_), linked(MapLength < UnlinkedMapLength), cp(std::move(cp_)) {
  const auto n = static_cast<std::size_t>(NL2);
  // Created in the order GG, GM, G, LEXC, LEXC1, MDX, GAUNT.
  GG_.resize(static_cast<std::size_t>(Diploid + 3) * n);
  GM_.resize(2 * n);
  G_.resize(static_cast<std::size_t>(Diploid + 1) * n);
  LEXC_.resize(n);
  LEXC1_.resize(n);
  MDX_.resize(n);
  GAUNT_.resize(2 * n);
  for (int32_t r = 0; r < Diploid + 3; ++r) GG[r] = GG_.data() + r * n;
  for (int32_t r = 0; r < 2; ++r) GM[r] = GM_.data() + r * n;
  for (int32_t r = 0; r < Diploid + 1; ++r) G[r] = G_.data() + r * n;
  for (int32_t r = 0; r < 2; ++r) GAUNT[r] = GAUNT_.data() + r * n;
  LEXC = LEXC_.data();
  LEXC1 = LEXC1_.data();
  cx.MapLength = MapLength;
  cx.MDX = MDX_.data();
}
