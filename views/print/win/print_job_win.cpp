#include "views/print/win/print_job_win.h"
