// The Y-t recorder's way into the scale dialogs: from a trace's axis (the
// channel scale table of the plot build) it prepares the dialogs' working
// display records, one channel for the readout panel, or every shown trace
// zoomed onto a band of rows for the measuring band's value zoom.
#pragma once

#include <cstdint>

#include "views/common/scale_copies.h"

// Prepares working copy 0 for channel `channel` (0..19) as the readout
// panel opens its scale dialog: the negated axis function (the dialogs'
// mark for a recorder caller), the user-scale flag and the ends: an input
// channel's stored scale definition when no user scale is in force and it
// holds for the axis's quantity, else the axis ends, else the user scale; a
// calculated channel's stored ends when its definition is of a calculated
// channel, else its user scale.
int PrepareYtScaleCopy(int channel);

// Prepares working copies 0.. for the shown traces zoomed onto the rows
// top..bottom (offsets from the plot top, top < bottom): traces without an
// axis and ends that come out equal are skipped. channels[n] gets copy n's
// channel; returns the number of copies (at most 6).
int PrepareValueZoomCopies(int32_t top, int32_t bottom, int32_t channels[6]);

// After a scale dialog's OK for input channel `channel`: the scale the dialog
// stored in the channel's own display record becomes the recorder's user
// scale of the channel (ends in thousandths of the unit shown and in base
// units, defined at the current axis function); an automatic choice drops
// the user scale.
void TakeYtUserScale(int channel);
