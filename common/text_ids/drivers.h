// Text ids of the driver libraries.

#pragma once

namespace text_id {
constexpr int kAdapterFamilyName = 4201;  // what the family A library answers
constexpr int kFamilyNameBase = 6250;     // + family index
constexpr int kFamilyNameA = 6250;
constexpr int kFamilyNameI = 6258;
constexpr int kFamilyNameK = 6260;
constexpr int kFamilyNameO = 6264;
constexpr int kFamilyNameR = 6267;
}  // namespace text_id
