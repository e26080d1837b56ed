// Named text ids: every text a user sees is looked up by one of these numbers
// in the loaded language file. Each area of the program keeps its ids in its
// own file below common/text_ids/, next to its texts in lang/<code>/<area>.txt.
#pragma once

#include "common/text_ids/drivers.h"
#include "common/text_ids/time.h"
