// Conversions of family K and O memory records into recorded-data files.
//
// ConvertMemData: conversion of the selected data points of family K records (type 28) or
// memory banks of family O records (type 35) into one recorded-data file:
// up to ten channels of one data set on a common time grid. The grid's step
// is the shortest of the records' intervals: for family K the logger's
// interval setting, or the step between a record's rows where rows stored
// before the setting changed lie closer together; for family O the step
// table's entry for the shortest step between values. Each channel's
// samples go through a temporary file of 28-byte records first, so no more
// than one record's data is held at a time.
#pragma once

#include <cstdint>

#include "readout/mem_records.h"
#include "readout/harmonics_file.h"

// The record interval of a family K interval code, 0 for none. Codes 5, 6
// and 7 are the device's 10 s, 1 s and 300 s.
double FamilyKRecordInterval(int code);
// The family O record interval for the smallest step between values.
double FamilyORecordInterval(double smallest);

// 1 when a recorded-data file was made; 0 otherwise (its messages shown,
// temporary files and output removed).
int ConvertMemData(MemRecordDriver& driver, SpectrumUi& ui);

// The events of the selected family K records (at most 32) into data sets of
// one type 30 file, merged in time order; the program's event list gets one
// text per data set: "dd.mm.yyyy hh:mm:ss" of the event, then the data set's
// title. 1 when a recorded-data file was made.
int ConvertMemEvents(MemRecordDriver& driver, SpectrumUi& ui);
