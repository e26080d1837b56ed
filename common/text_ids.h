// Named text ids: every text a user sees is looked up by one of these numbers
// in the loaded language file. Each area of the program keeps its ids in its
// own file below common/text_ids/, next to its texts in lang/<code>/<area>.txt.
#pragma once

#include "common/text_ids/bus.h"
#include "common/text_ids/datafiles.h"
#include "common/text_ids/dispatch.h"
#include "common/text_ids/drivers.h"
#include "common/text_ids/formulas.h"
#include "common/text_ids/links.h"
#include "common/text_ids/multi_device.h"
#include "common/text_ids/time.h"
#include "common/text_ids/settings.h"
#include "common/text_ids/shell.h"
#include "common/text_ids/update.h"
