// Text ids of the instrument bus: send-mode start and the meters' memories.

#pragma once

namespace text_id {
constexpr int kBusMeterStillSending = 6165;  // OK switches it off, Cancel ends the start
constexpr int kBusAdaptorHoldsData = 6170;   // OK goes on, Cancel ends the start
// The progress window of a search over the instrument line that can take
// long (a modem or network-box link, the family I driver's bus search).
constexpr int kBusSearchCaption = 6376;
constexpr int kBusSearchProgress = 6377;  // %d: seconds since the search began
constexpr int kBusSearchCancel = 23018;   // the shared "Cancel" of the dialogs
}  // namespace text_id
