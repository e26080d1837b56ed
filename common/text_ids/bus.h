// Text ids of the instrument bus: send-mode start and the meters' memories.

#pragma once

namespace text_id {
constexpr int kBusMeterStillSending = 6165;  // OK switches it off, Cancel ends the start
constexpr int kBusAdaptorHoldsData = 6170;   // OK goes on, Cancel ends the start
}  // namespace text_id
