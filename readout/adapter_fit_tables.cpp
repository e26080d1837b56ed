#include "readout/adapter_fit_tables.h"

namespace {

// Per function code (0 to 15, as the block headers carry them): pairs of
// decimal position and row for the range codes 0 to 9; the last byte unused.
// The ranges run from the smallest up, as the units number them.
#define P(d, r) d, r
const uint8_t kOthers[16][21] = {
    {},                                                                           // none
    {P(2, 1), P(3, 1), P(1, 2), P(2, 2), P(3, 2), P(4, 2)},                       // V DC
    {P(3, 18), P(4, 18), P(2, 14), P(3, 14), P(1, 15), P(2, 15), P(2, 15)},       // A DC
    {P(3, 19), P(4, 19), P(2, 16), P(3, 16), P(1, 17), P(2, 17), P(2, 17)},       // A AC+DC
    {P(2, 21), P(3, 21), P(1, 3), P(2, 3), P(3, 3), P(4, 3)},                     // V AC+DC
    {P(2, 22), P(3, 22), P(1, 4), P(2, 4), P(3, 4), P(4, 4)},                     // V AC
    {P(3, 9), P(1, 10), P(2, 10), P(3, 10), P(1, 11), P(2, 11), P(3, 11), P(2, 9), P(4, 11)},  // Ohm
    {P(3, 5), P(1, 6), P(2, 6), P(3, 6)},                                         // Hz
    {P(3, 19), P(4, 19), P(2, 16), P(3, 16), P(1, 17), P(2, 17), P(2, 17)},       // A AC
    {P(1, 7), P(2, 7), P(3, 7), P(4, 7)},                                         // %
    {P(2, 24), P(3, 24), P(1, 23), P(2, 23), P(3, 23), P(4, 23)},                 // V AC+DC E
    {P(1, 8), P(1, 8), P(1, 8)},                                                  // V diode
    {P(4, 20), P(3, 20)},                                                         // deg C
    {P(1, 12), P(2, 12), P(3, 12), P(1, 13), P(2, 13), P(3, 13), P(4, 13), P(4, 13)},  // nF
    {P(3, 26)},                                                                   // dB
    {P(0, 25)},                                                                   // counts
};
const uint8_t kFamilyI[16][21] = {
    {},
    {P(2, 3), P(3, 3), P(1, 4), P(2, 4), P(3, 4), P(4, 4)},
    {P(3, 7), P(4, 7), P(2, 8), P(3, 8), P(1, 9), P(2, 9), P(2, 9)},
    {P(3, 10), P(4, 10), P(2, 11), P(3, 11), P(1, 12), P(2, 12), P(2, 12)},
    {P(2, 5), P(3, 5), P(1, 6), P(2, 6), P(3, 6), P(4, 6)},
    {P(2, 1), P(3, 1), P(1, 2), P(2, 2), P(3, 2), P(4, 2)},
    {P(3, 17), P(1, 18), P(2, 18), P(3, 18), P(1, 19), P(2, 19), P(3, 19), P(2, 17), P(4, 19)},
    {P(3, 13), P(1, 14), P(2, 14), P(3, 14)},
    {P(3, 41), P(4, 41), P(2, 42), P(3, 42), P(1, 43), P(2, 43), P(2, 43)},
    {P(1, 15), P(2, 15), P(3, 15), P(4, 15)},
    {P(2, 24), P(3, 24), P(1, 23), P(2, 23), P(3, 23), P(4, 23)},
    {P(1, 16), P(1, 16), P(1, 16)},
    {P(4, 22), P(3, 22)},
    {P(1, 20), P(2, 20), P(3, 20), P(1, 21), P(2, 21), P(3, 21), P(4, 21), P(1, 105)},
    {P(3, 26)},
    {P(0, 38)},
};
#undef P

const AdapterFitTables kTables = {kFamilyI, kOthers, 16};

}  // namespace

const AdapterFitTables& AdapterFitTableData() { return kTables; }
