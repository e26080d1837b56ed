// The key words and section names of the multimeter set-up files by string
// id. The library reads them from its own string table; this list is the
// same table for the code that runs without it.
#pragma once

#include <cstdint>

namespace family_i {

enum MdpWord : int16_t {
#define MDP_WORD(name, id, text) name = id,
#include "drivers/family_i/portable/mdp_keywords.inc"
#undef MDP_WORD
};

// The text of a key word or section name; "" for an unknown id.
const char* MdpWordText(int id);

}  // namespace family_i
