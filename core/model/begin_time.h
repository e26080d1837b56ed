// The begin time of the running measurement as the clock form of FormatTime
// adds it now (0 without a source): for callers that keep formatted clock
// texts and must see when the begin moves.
#pragma once

double CurrentBeginTime();
