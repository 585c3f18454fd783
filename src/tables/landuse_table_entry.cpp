#include "tables/landuse_table_entry.h"

namespace tavrin {

// Every default is a member initialiser; the constructor exists so that the
// entry type stays the one the table readers create.
LanduseTableEntry::LanduseTableEntry() = default;

void LanduseTableEntry::GetSoilTillage(int& count, std::span<const int>& days) const {
  count = SoilTillageCount;
  days = std::span<const int>(SoilTillage);
}

void LanduseTableEntry::GetSRRoughCoeff1(double& a, double& b, double& c) const {
  a = SR_rough_coeff1[1];
  b = SR_rough_coeff1[2];
  c = SR_rough_coeff1[3];
}

void LanduseTableEntry::GetSRRoughCoeff2(double& a, double& b, double& c) const {
  a = SR_rough_coeff2[1];
  b = SR_rough_coeff2[2];
  c = SR_rough_coeff2[3];
}

}  // namespace tavrin
