// The time-shifted image of a data file: when channels are given different
// time offsets, the records are merged into one time-ordered sequence in
// memory, the shifted channels' values interpolated between their records.
#pragma once

#include <cstdint>
#include <vector>

#include "common/file_helpers.h"

// Builds the image from the open data (file, or opened by its full path when
// file is kNoFile). 2: image built into *image with *count records; 1: no
// image needed, or not possible (the offsets were reset and, with more than
// one channel group, message 6159 shown); 0: failure (offsets reset).
int BuildTimeShiftImage(FileHandle file, std::vector<uint8_t>* image, int32_t* count);
