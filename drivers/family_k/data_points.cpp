/*
 * Keeps the tables of data points and converts them between three forms: raw register number,
 * scaled value and text. ReadDataPointRun fills raw alone; FormatDataPoint derives value and text
 * from it, and UnscaleDataPoint goes back from an edited value to the raw number that
 * WriteDataPointRun sends. The decimals of voltages, currents and powers depend on the ratio
 * parameters, so RefreshScaling has to run after those are loaded and before the dependent rows
 * are formatted. Tables, scaling, prompts and harmonics live in one shared instance, which the
 * snapshot functions copy out and back, prompts excepted.
 */
#include "drivers/family_k/data_points.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/driver_text.h"
#include "drivers/family_k/bus_link.h"
#include "drivers/family_k/found_devices.h"

namespace {

// UR and UG: a change of the voltage ratio or its connection re-checks UN
// (parameter row 3) against its limits under the new voltage decimals.
const int kRecheckUn[] = {0, kParUn, -1};

// Columns: name, register, format, signed, text, unit text, label control,
// value control, spin control or first choice, min, max, dependents.
const DataPoint kLiveDefinition[] = {
    {"U1N/U12", 4, 0, 0, 27001, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"U2N/U23", 5, 0, 0, 27002, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"U3N/U31", 6, 0, 0, 27003, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UNPE", 7, 0, 0, 27004, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"US", 8, 0, 0, 27005, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"F", 9, 2, 0, 27006, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"I1", 10, 1, 0, 27007, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"I2", 11, 1, 0, 27008, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"I3", 12, 1, 0, 27009, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"IN", 13, 1, 0, 27010, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"IS", 14, 1, 0, 27011, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"P", 15, 3, 1, 27012, 28700, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"Q", 16, 3, 1, 27013, 28701, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"S", 17, 3, 0, 27014, 28702, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"PF", 18, 4, 1, 27015, 28703, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"PST1", 19, 2, 0, 27016, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"PST2", 20, 2, 0, 27017, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"PST3", 21, 2, 0, 27018, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UB", 76, 6, 0, 27019, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"P1", 78, 15, 1, 27020, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"P2", 79, 15, 1, 27021, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"P3", 80, 15, 1, 27022, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UK", 84, 0, 0, 27023, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"IK", 85, 1, 0, 27024, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"PLT1", 87, 2, 0, 27026, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"PLT2", 88, 2, 0, 27027, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"PLT3", 89, 2, 0, 27028, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"SNR", 51, 10, 0, 27045, 0, 0, 0, 0, 1, 0, nullptr, 0, 0, ""},
    {"TYP", 53, 7, 0, 27046, 0, 0, 0, 0, 1, 0, nullptr, 0, 0, ""},
    {"PVER", 83, 7, 0, 27047, 0, 0, 0, 0, 1, 0, nullptr, 0, 0, ""},
    {"UNT", 46, 6, 0, 27205, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"DAT", 54, 13, 0, 27043, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"TIM", 56, 13, 0, 27044, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
};

// ReadAllDataPoints picks these rows by index (0 to 5, 6 and 7, 8 to 14), so a row must not be
// moved or inserted without changing the calls there. WP and WQ take two registers each, which is
// why the numbers step from 28 to 30 and 32.
const DataPoint kDailyDefinition[] = {
    {"I1MAX", 22, 1, 0, 27029, 0, 1071, 1011, 0, 0, 0, nullptr, 0, 0, ""},
    {"I2MAX", 23, 1, 0, 27030, 0, 1072, 1012, 0, 0, 0, nullptr, 0, 0, ""},
    {"I3MAX", 24, 1, 0, 27031, 0, 1073, 1013, 0, 0, 0, nullptr, 0, 0, ""},
    {"PMAX", 25, 3, 1, 27032, 0, 1074, 1014, 0, 0, 0, nullptr, 0, 0, ""},
    {"QMAX", 26, 3, 1, 27033, 0, 1075, 1015, 0, 0, 0, nullptr, 0, 0, ""},
    {"SMAX", 27, 3, 0, 27034, 0, 1076, 1016, 0, 0, 0, nullptr, 0, 0, ""},
    {"WP", 28, 5, 1, 27035, 28704, 1077, 1017, 0, 0, 0, nullptr, 0, 0, ""},
    {"WQ", 30, 5, 1, 27036, 28704, 1078, 1018, 0, 0, 0, nullptr, 0, 0, ""},
    {"UUD", 32, 6, 0, 27037, 28705, 1079, 1019, 0, 0, 0, nullptr, 0, 0, ""},
    {"UOD", 33, 6, 0, 27038, 28706, 1080, 1020, 0, 0, 0, nullptr, 0, 0, ""},
    {"UNPED", 34, 6, 0, 27039, 0, 1081, 1021, 0, 0, 0, nullptr, 0, 0, ""},
    {"UASD", 35, 6, 0, 27040, 28707, 1082, 1022, 0, 0, 0, nullptr, 0, 0, ""},
    {"PSTD", 36, 2, 0, 27025, 28709, 1083, 1023, 0, 0, 0, nullptr, 0, 0, ""},
    {"ZTSXYD", 37, 7, 0, 27041, 0, 1084, 1024, 0, 0, 0, nullptr, 0, 0, ""},
    {"ULD ", 38, 7, 0, 27042, 28708, 1085, 1025, 0, 0, 0, nullptr, 0, 0, ""},
};

// The kPar constants index this table, so the row order is fixed. Limits are in raw units: FN with
// 4500 to 6500 and two decimals means 45.00 to 65.00. The upper limit of UR is 65535 * 100, more
// than one register holds; UR2 carries the factor. RPLSMD has register 0 because its state is
// derived from RPULS.
const DataPoint kParameterDefinition[] = {
    {"UR", 42, 2, 0, 27200, 0, 1071, 1011, 1111, 1, 6553500, kRecheckUn, 0, 0, ""},
    {"UG", 43, 8, 0, 27201, 0, 1072, 1002, 27500, 0, 1, kRecheckUn, 0, 0, ""},
    {"ST", 44, 8, 0, 27202, 0, 1073, 1003, 27502, 0, 1, nullptr, 0, 0, ""},
    {"UN", 45, 0, 0, 27203, 0, 1074, 1014, 1114, 1, 65535, nullptr, 0, 0, ""},
    {"FT", 47, 6, 0, 27206, 0, 1076, 1016, 1116, 0, 65535, nullptr, 0, 0, ""},
    {"IR", 48, 7, 0, 27207, 0, 1077, 1017, 1117, 1, 65535, nullptr, 0, 0, ""},
    {"IG", 49, 8, 0, 27208, 0, 1078, 1008, 27504, 0, 1, nullptr, 0, 0, ""},
    {"IW", 50, 8, 0, 27209, 0, 1079, 1009, 27506, 0, 1, nullptr, 0, 0, ""},
    {"UNNT", 61, 6, 0, 27210, 0, 1088, 1028, 1118, 0, 65535, nullptr, 0, 0, ""},
    {"UST", 62, 6, 0, 27211, 0, 1089, 1029, 1119, 0, 65535, nullptr, 0, 0, ""},
    {"OUT10", 92, 6, 0, 27212, 0, 1090, 1030, 1120, 0, 900, nullptr, 0, 0, ""},
    {"UUT10", 93, 6, 0, 27213, 0, 1091, 1031, 1121, 0, 900, nullptr, 0, 0, ""},
    {"OUT", 94, 6, 0, 27214, 0, 1092, 1032, 1122, 0, 65535, nullptr, 0, 0, ""},
    {"UUT", 95, 6, 0, 27215, 0, 1093, 1033, 1123, 0, 65535, nullptr, 0, 0, ""},
    {"HYST", 96, 6, 0, 27216, 0, 1094, 1034, 1124, 0, 65535, nullptr, 0, 0, ""},
    {"UR2", 97, 7, 0, 0, 0, 0, 0, 0, 1, 100, nullptr, 0, 0, ""},
    {"FN", 98, 2, 0, 27204, 0, 1075, 1015, 1115, 4500, 6500, nullptr, 0, 0, ""},
    {"RSTAT", 608, 8, 0, 27217, 0, 1071, 1001, 27508, 0, 1, nullptr, 0, 0, ""},
    {"RMODE", 609, 8, 0, 27218, 0, 1072, 1002, 27510, 0, 1, nullptr, 0, 0, ""},
    {"RPULS", 610, 7, 0, 27220, 0, 1074, 1011, 1111, 1, 65534, nullptr, 0, 0, ""},
    {"RPLSMD", 0, 8, 0, 27219, 0, 1073, 1003, 27512, 0, 2, nullptr, 0, 0, ""},
    {"LCD1", 66, 7, 0, 27550, 0, 0, 0, 0, 4, 65535, nullptr, 0, 0, ""},
    {"LCD2", 67, 7, 0, 27550, 0, 0, 0, 0, 4, 65535, nullptr, 0, 0, ""},
    {"LCD3", 68, 7, 0, 27550, 0, 0, 0, 0, 4, 65535, nullptr, 0, 0, ""},
    {"LCD4", 69, 7, 0, 27550, 0, 0, 0, 0, 4, 65535, nullptr, 0, 0, ""},
    {"LCD5", 70, 7, 0, 27550, 0, 0, 0, 0, 4, 65535, nullptr, 0, 0, ""},
    {"LCD6", 71, 7, 0, 27550, 0, 0, 0, 0, 4, 65535, nullptr, 0, 0, ""},
    {"LCD7", 72, 7, 0, 27550, 0, 0, 0, 0, 4, 65535, nullptr, 0, 0, ""},
    {"LCD8", 73, 7, 0, 27550, 0, 0, 0, 0, 4, 65535, nullptr, 0, 0, ""},
    {"LCD9", 74, 7, 0, 27550, 0, 0, 0, 0, 4, 65535, nullptr, 0, 0, ""},
    {"LCD10", 75, 7, 0, 27550, 0, 0, 0, 0, 4, 65535, nullptr, 0, 0, ""},
    {"UU1T", 388, 9, 0, 28000, 28712, 27900, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UU2T", 389, 9, 0, 28001, 28713, 27900, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UU3T", 390, 9, 0, 28002, 28714, 27900, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UUDT", 391, 11, 0, 28003, 28715, 27901, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UO1T", 392, 9, 0, 28004, 28716, 27900, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UO2T", 393, 9, 0, 28005, 28717, 27900, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UO3T", 394, 9, 0, 28006, 28718, 27900, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UODT", 395, 11, 0, 28007, 28719, 27901, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UNPET", 396, 9, 0, 28008, 0, 27900, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UNPEDT", 397, 11, 0, 28009, 0, 27901, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UAST", 398, 9, 0, 28010, 28720, 27900, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UASDT", 399, 11, 0, 28011, 28721, 27901, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"P1T", 400, 9, 0, 28012, 28722, 27900, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"P1DT", 401, 11, 0, 28013, 28723, 27901, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"P2T", 402, 9, 0, 28014, 28724, 27900, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"P2DT", 403, 11, 0, 28015, 28725, 27901, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"P3T", 404, 9, 0, 28016, 28726, 27900, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"P3DT", 405, 11, 0, 28017, 28727, 27901, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"FUT", 406, 16, 0, 28018, 28728, 27902, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"FUDT", 407, 11, 0, 28019, 0, 27901, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"FOT", 408, 16, 0, 28020, 28729, 27902, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"FODT", 409, 11, 0, 28021, 0, 27901, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"U1Z", 410, 7, 0, 28022, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"U2Z", 411, 7, 0, 28023, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"U3Z", 412, 7, 0, 28024, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"U1T", 413, 7, 0, 28025, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"U2T", 414, 7, 0, 28026, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"U3T", 415, 7, 0, 28027, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"U1S", 416, 7, 0, 28028, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"U2S", 417, 7, 0, 28029, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"U3S", 418, 7, 0, 28030, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"U1X", 419, 7, 0, 28031, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"U2X", 420, 7, 0, 28032, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"U3X", 421, 7, 0, 28033, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"U1Y", 422, 7, 0, 28034, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"U2Y", 423, 7, 0, 28035, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"U3Y", 424, 7, 0, 28036, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UL1", 425, 7, 0, 28037, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UL1T", 426, 10, 0, 28038, 28704, 27902, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UL2", 428, 7, 0, 28039, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UL2T", 429, 10, 0, 28040, 28704, 27902, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UL3", 431, 7, 0, 28041, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UL3T", 432, 10, 0, 28042, 28704, 27902, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"ZTSXY1", 434, 7, 0, 28043, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"ZTSXY2", 435, 7, 0, 28044, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"ZTSXY3", 436, 7, 0, 28045, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"TIMT", 442, 12, 0, 28046, 0, 27900, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UHI", 444, 7, 0, 28047, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"UHIT", 445, 10, 0, 28048, 28704, 27902, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"FRUT2", 453, 16, 0, 28049, 28728, 27902, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"FROT2", 454, 16, 0, 28050, 28729, 27902, 0, 0, 0, 0, nullptr, 0, 0, ""},
    {"LTYP", 517, 8, 0, 27222, 0, 1072, 1002, 27517, 0, 1, nullptr, 0, 0, ""},
    {"ITYP", 519, 8, 0, 27224, 0, 1074, 1004, 27517, 0, 1, nullptr, 0, 0, ""},
    {"SPAUF", 520, 8, 0, 27225, 0, 1075, 1005, 27519, 0, 4, nullptr, 0, 0, ""},
    {"SMODE", 522, 14, 0, 27226, 0, 0, 0, 0, 0, 15, nullptr, 0, 0, ""},
    {"IINT", 523, 8, 0, 27227, 0, 1076, 1006, 27524, 0, 7, nullptr, 0, 0, ""},
    {"IS0", 524, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS1", 525, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS2", 526, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS3", 527, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS4", 528, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS5", 529, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS6", 530, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS7", 531, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS8", 532, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS9", 533, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS10", 534, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS11", 535, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS12", 536, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS13", 537, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS14", 538, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS15", 539, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS16", 540, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS17", 541, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS18", 542, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS19", 543, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS20", 544, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS21", 545, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS22", 546, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS23", 547, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS24", 548, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS25", 549, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS26", 550, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS27", 551, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS28", 552, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS29", 553, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS30", 554, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS31", 555, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS32", 556, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS33", 557, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS34", 558, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS35", 559, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS36", 560, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS37", 561, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS38", 562, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"IS39", 563, 7, 0, 27228, 0, 0, 0, 0, 0, 65535, nullptr, 0, 0, ""},
    {"QS0", 568, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS1", 569, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS2", 570, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS3", 571, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS4", 572, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS5", 573, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS6", 574, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS7", 575, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS8", 576, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS9", 577, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS10", 578, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS11", 579, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS12", 580, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS13", 581, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS14", 582, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS15", 583, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS16", 584, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS17", 585, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS18", 586, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS19", 587, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS20", 588, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS21", 589, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS22", 590, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS23", 591, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS24", 592, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS25", 593, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS26", 594, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS27", 595, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS28", 596, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS29", 597, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS30", 598, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS31", 599, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS32", 600, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS33", 601, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS34", 602, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS35", 603, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS36", 604, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS37", 605, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS38", 606, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"QS39", 607, 7, 0, 27229, 0, 0, 0, 0, 0, 3, nullptr, 0, 0, ""},
    {"PHSEL", 611, 7, 0, 27251, 0, 0, 0, 0, 0, 31, nullptr, 0, 0, ""},
    {"ACT", 516, 8, 0, 27221, 0, 1071, 1001, 27515, 0, 1, nullptr, 0, 0, ""},
};

// In these rows the register column holds a bit mask into SMODE instead of a register number: 5
// selects bits 0 and 2, 10 selects bits 1 and 3.
const DataPoint kModeSubFieldDefinition[] = {
    {"", 5, 8, 0, 27223, 0, 1073, 1003, 27532, 0, 2, nullptr, 0, 0, ""},
    {"", 10, 8, 0, 27226, 0, 1077, 1007, 27535, 0, 2, nullptr, 0, 0, ""},
};

// Reset copies as many bytes as the working tables have, so a definition with too few rows would
// be read past its end, and one with too many would be cut off.
static_assert(sizeof kLiveDefinition / sizeof kLiveDefinition[0] == kLiveRows, "live rows");
static_assert(sizeof kDailyDefinition / sizeof kDailyDefinition[0] == kDailyRows, "daily rows");
static_assert(sizeof kParameterDefinition / sizeof kParameterDefinition[0] == kParameterRows, "parameter rows");
static_assert(sizeof kModeSubFieldDefinition / sizeof kModeSubFieldDefinition[0] == kModeSubFieldRows, "sub-fields");

// The working copies that the rest of the code edits, with the state that goes with them. The rows
// are copied as plain bytes, so DataPoint has to stay trivially copyable.
struct DataPointTables {
  DataPoint live[kLiveRows];
  DataPoint daily[kDailyRows];
  DataPoint parameters[kParameterRows];
  DataPoint subFields[kModeSubFieldRows];
  DataPointScaling scaling;
  DataPointPrompts prompts;
  HarmonicBuffers harmonics;
  DataPointTables() { Reset(); }
  // Copies in place, so row pointers handed out earlier stay valid. The prompts are left alone:
  // hooks that were set survive a reset.
  void Reset() {
    memcpy(live, kLiveDefinition, sizeof live);
    memcpy(daily, kDailyDefinition, sizeof daily);
    memcpy(parameters, kParameterDefinition, sizeof parameters);
    memcpy(subFields, kModeSubFieldDefinition, sizeof subFields);
    memset(&harmonics, 0, sizeof harmonics);
    scaling = DataPointScaling();
  }
};

DataPointTables& Tables() {
  static DataPointTables tables;
  return tables;
}

DataPoint& Par(int row) { return Tables().parameters[row]; }

// Raw values come from the registers as unsigned 16- or 32-bit patterns.
double RawNumber(const DataPoint& p) {
  // One-word points use the low 16 bits alone. A raw of 65436 gives -100 for a signed point and
  // 65436 for an unsigned one; an unsigned raw of -1 gives 65535.
  uint32_t bits = static_cast<uint32_t>(p.raw);
  if (DataPointWords(p) == 1) {
    bits &= 0xFFFF;
    return p.isSigned ? static_cast<int16_t>(bits) : static_cast<double>(bits);
  }
  return p.isSigned ? static_cast<int32_t>(bits) : static_cast<double>(bits);
}

// Integer part of a scaled value, held inside the 32-bit range.
int32_t ToRaw(double x) {
  // The range checks come before the cast because converting a double outside the range of the
  // integer is undefined. The cast cuts towards zero, so callers add their rounding first.
  if (!std::isfinite(x)) return 0;
  if (x > 2147483647.0) return 2147483647;
  if (x < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

void UnsignedText(DataPoint* p) {
  // Works from value, not raw. Negative and non-finite values print as 0, fractions are cut and
  // large values stop at 4294967295.
  double v = p->value;
  unsigned long u = v <= 0 || !std::isfinite(v) ? 0ul : v >= 4294967295.0 ? 4294967295ul : static_cast<unsigned long>(v);
  snprintf(p->valueText, sizeof p->valueText, "%lu", u);
}

int CountExceeded(long x, const long* limits, int n) {
  // A limit still belongs to its own step: against 4, 49, 499 the number 49 counts 1 and 50 counts
  // 2. The limits must ascend, as the count stops at the first one not exceeded.
  int count = 0;
  while (count < n && x > limits[count]) ++count;
  return count;
}

}  // namespace

DataPoint* LiveTable() { return Tables().live; }
DataPoint* DailyTable() { return Tables().daily; }
DataPoint* ParameterTable() { return Tables().parameters; }
DataPoint* ModeSubFields() { return Tables().subFields; }
void ResetDataPoints() { Tables().Reset(); }
DataPointScaling& Scaling() { return Tables().scaling; }
DataPointPrompts& Prompts() { return Tables().prompts; }
HarmonicBuffers& Harmonics() { return Tables().harmonics; }

// The divisor turns a raw number into its shown value. When d is negative, the divisor is below 1
// and makes the value larger while the text has no decimals: with d = -1 a raw 23 shows as 230.
void ScaleForFormat(int format, int* decimals, double* divisor) {
  const DataPointScaling& s = Scaling();
  int d = 0;
  switch (format) {
    case 0: d = s.voltDecimals; break;
    case 1: d = s.currentDecimals; break;
    case 2: case 4: d = 2; break;
    // Power is voltage times current, so their decimals add up, less 3. With two decimals for
    // each, d is 1 and a raw 12000 stands for 1200.0; with none for either, d is -3 and the raw
    // number is multiplied by 1000.
    case 3: case 5: case 15: d = s.voltDecimals + s.currentDecimals - 3; break;
    case 6: d = 1; break;
    case 9: case 12: case 16: d = -1; break;
    default: d = 0; break;
  }
  *divisor = std::pow(10.0, d);
  *decimals = d > 0 ? d : 0;
}

// The number of registers a point takes, the high word first when there are two. Finding runs,
// reading and writing all step through the registers by this count, so a new two-word format must
// be added here.
int DataPointWords(const DataPoint& point) {
  switch (point.format) {
    case 5: case 10: case 12: case 13: return 2;
    default: return 1;
  }
}

void DeviceDateTimeText(char* out, int size, bool dateFlag) {
  struct tm t;
  // Date and time are combined from both rows whichever part is wanted, so DAT and TIM must both
  // have been read before.
  DayMsToTm(&t, LiveTable()[kLiveDat].raw, LiveTable()[kLiveTim].raw);
  FormatDateTime(t, out, size, dateFlag ? 1 : 2, -1);
}

void FormatDataPoint(DataPoint* point, bool dateFlag) {
  int d;
  double divisor;
  ScaleForFormat(point->format, &d, &divisor);
  // Choice fields hold the zero-based index of the choice as their value, which is the raw number
  // less the lower limit.
  if (point->format == 8)
    point->value = static_cast<double>(point->raw) - point->min;
  else
    point->value = RawNumber(*point) / divisor;
  // UR is shown with its multiplier: a raw 50000 at two decimals with UR2 at 10 gives 5000. UR2
  // therefore has to be loaded before UR is formatted. A multiplier below 1 is ignored.
  if (point->reg == 42 && Par(kParUr2).raw >= 1) point->value *= Par(kParUr2).raw;
  if (point->format == 3) point->value *= 3;
  // With dateFlag the two clock rows show the device's date and time as text; without it they show
  // their plain number.
  if (dateFlag && (point->reg == 54 || point->reg == 56) && point->format == 13)
    DeviceDateTimeText(point->valueText, sizeof point->valueText, point->reg == 54);
  else if (point->format == 10 || point->format == 12 || point->format == 13)
    UnsignedText(point);
  else
    FormatValue(point->valueText, sizeof point->valueText, point->value, d);
}

void FormatTable(DataPoint* table, int n) {
  for (int i = 0; i < n; ++i) FormatDataPoint(&table[i], true);
}

// The way back from value to raw. With checkOnly it tells whether the raw number would lie within
// the limits and, apart from the text of format 13, changes nothing. Without it the number is
// clamped and stored, and the result is 0 except for format 13, which has no limits and returns 1
// in both cases.
int UnscaleDataPoint(DataPoint* point, bool checkOnly) {
  if (point->format == 13) {
    UnsignedText(point);
    if (!checkOnly) point->raw = ToRaw(point->value);
    return 1;
  }
  int d;
  double divisor;
  ScaleForFormat(point->format, &d, &divisor);
  // The three-phase powers show three times their register value.
  double scaled = (point->format == 3 ? point->value / 3 : point->value) * divisor;
  // Negative values round with 0.6, not 0.5: -1.45 at one decimal is -15.
  int32_t raw = ToRaw(point->value >= 0 ? scaled + 0.5 : scaled - 0.6);
  // Reverses the step in FormatDataPoint: the choice index goes back on top of the lower limit.
  if (point->format == 8) raw = point->min + raw;
  if (checkOnly) return point->min <= raw && raw <= point->max ? 1 : 0;
  // Limits 0..0 mark the measured points, which have none: a loaded daily
  // value or statistic keeps its number.
  const bool unlimited = point->min == 0 && point->max == 0;
  // An upper limit below the lower one also means that there are no limits, as in ClampTable.
  if (point->max >= point->min && !unlimited) {
    if (raw < point->min) raw = point->min;
    if (raw > point->max) raw = point->max;
  }
  // A UR too large for 16 bits is split into register and multiplier. 1000000 is stored as 10000
  // with multiplier 100, and 123456 as 12345 with multiplier 10, losing the last digit. The
  // largest permitted raw, 6553500, gives exactly 65535.
  if (point->reg == 42 && point->format == 2) {
    DataPoint& multiplier = Par(kParUr2);
    if (raw > 655350) {
      raw /= 100;
      multiplier.raw = 100;
    } else if (raw > 65535) {
      raw /= 10;
      multiplier.raw = 10;
    } else {
      multiplier.raw = 1;
    }
    // The UR2 row is brought up to date as well, so that its value and text agree with the raw
    // factor that FormatDataPoint uses.
    multiplier.value = multiplier.raw;
    FormatValue(multiplier.valueText, sizeof multiplier.valueText, multiplier.value, 0);
  }
  point->raw = raw;
  if (point->format == 10 || point->format == 12)
    UnsignedText(point);
  else
    FormatValue(point->valueText, sizeof point->valueText, point->value, d);
  return 0;
}

int SetDataPointValue(DataPoint* point, double value) {
  // The new value goes in first because the checks below read it from the point. Raw still holds
  // the old number and is what a refusal restores from.
  point->value = value;
  DataPointPrompts& prompts = Prompts();
  if (!UnscaleDataPoint(point, true)) {
    if (prompts.warn) prompts.warn(27610, 27611);
    // Works out the old value and text again from the unchanged raw number.
    FormatDataPoint(point, false);
    return 0;
  }
  int result = 1;
  if (point->dependents) {
    const int* deps = point->dependents;
    // A leading 0 in the list asks for new voltage decimals. They are worked out from the new
    // value, before the dependent rows are checked, because those must fit their register under
    // the new decimals. UN at 20000 with two decimals would need a raw 2000000 and fail.
    bool recompute = deps[0] == 0;
    if (recompute) ComputeVoltDecimals();
    bool allPass = true;
    for (const int* row = deps + 1; *row >= 0; ++row)
      if (!UnscaleDataPoint(&Par(*row), true)) allPass = false;
    // If a dependent row does not fit, the user decides whether it is clamped. Without an askYesNo
    // hook that counts as a refusal.
    if (allPass || (prompts.askYesNo && prompts.askYesNo(27612, 27611) == 1)) {
      for (const int* row = deps + 1; *row >= 0; ++row) UnscaleDataPoint(&Par(*row), false);
    } else {
      // The order matters: the point gets its old value back first, and the voltage decimals are
      // then worked out again from it.
      FormatDataPoint(point, false);
      if (recompute) ComputeVoltDecimals();
      result = 0;
    }
    // Needed on both paths, since the dependent rows must show their raw numbers under the
    // decimals that now hold.
    for (const int* row = deps + 1; *row >= 0; ++row) FormatDataPoint(&Par(*row), false);
  }
  // This also runs after a refusal. The value is the old one again by then, so the old setting is
  // stored once more.
  UnscaleDataPoint(point, false);
  return result;
}

// Changes raw alone, so the rows need formatting afterwards. Unlike UnscaleDataPoint it makes no
// exception for limits 0 and 0: a measured point passed in here would be set to 0. Pass rows of
// settings.
void ClampTable(DataPoint* table, int n) {
  for (int i = 0; i < n; ++i) {
    DataPoint& p = table[i];
    if (p.max < p.min) continue;
    if (p.raw < p.min) p.raw = p.min;
    if (p.raw > p.max) p.raw = p.max;
  }
}

// Reads the values of UR and UG, not their raw numbers, so both rows must be formatted or edited
// first. UR is compared in hundredths: 1.00 with UG at 0 gives 100, which exceeds 4 and 49,
// leaving 4 - 2 = 2 decimals. Very large ratios give a negative count, which ScaleForFormat turns
// into a multiplication.
void ComputeVoltDecimals() {
  static const long kPhaseToNeutral[] = {4, 49, 499, 4999, 49999, 499999, 4999999};
  static const long kPhaseToPhase[] = {12, 124, 1249, 12499, 124999, 1249999};
  double ur = Par(kParUr).value * 100;
  // Held to 2000000000 because long has 32 bits on Windows and the cast would otherwise be
  // undefined.
  long x = ur > 2e9 ? 2000000000L : ur < 0 ? 0 : static_cast<long>(ur);
  if (Par(kParUg).value < 1)
    Scaling().voltDecimals = 4 - CountExceeded(x, kPhaseToNeutral, 7);
  else
    Scaling().voltDecimals = 2 - CountExceeded(x, kPhaseToPhase, 6);
}

// The same method for IR, in whole units, with IG choosing the table. A ratio of 20 exceeds one
// limit in either: with IG at 0 this leaves 3 - 1 = 2 decimals, with IG at 1 it leaves 2 - 1 = 1.
void ComputeCurrentDecimals() {
  static const long kDirect[] = {2, 24, 249, 2499, 24999};
  static const long kTransformer[] = {4, 49, 499, 4999, 49999};
  double ir = Par(kParIr).value;
  long x = ir > 2e9 ? 2000000000L : ir < 0 ? 0 : static_cast<long>(ir);
  if (Par(kParIg).value < 1)
    Scaling().currentDecimals = 3 - CountExceeded(x, kDirect, 5);
  else
    Scaling().currentDecimals = 2 - CountExceeded(x, kTransformer, 5);
}

// Formatting sets the values from which the two functions below work. These four rows have formats
// with fixed decimals, so they do not depend on the scaling being renewed. The raw number of UR2
// must be in place too, as it is part of the value of UR.
void RefreshScaling() {
  FormatDataPoint(&Par(kParUr), false);
  FormatDataPoint(&Par(kParUg), false);
  FormatDataPoint(&Par(kParIr), false);
  FormatDataPoint(&Par(kParIg), false);
  ComputeVoltDecimals();
  ComputeCurrentDecimals();
}

namespace {

// Rows from `first` that follow each other without a register gap, at most
// `limit` registers; returns the row count and the register count.
int RunLength(const DataPoint* table, int first, int n, int limit, int* registers) {
  // The first row is accepted without a check, so the result is at least 1 and the callers' loops
  // move on.
  int rows = 1;
  int count = DataPointWords(table[first]);
  while (first + rows < n) {
    const DataPoint& prev = table[first + rows - 1];
    const DataPoint& next = table[first + rows];
    int words = DataPointWords(next);
    // A two-word point is taken whole or left for the next run. From UR at 42 the run covers four
    // rows up to UN at 45 and ends there, because the next row has register 47.
    if (next.reg != prev.reg + DataPointWords(prev) || count + words > limit) break;
    count += words;
    ++rows;
  }
  *registers = count;
  return rows;
}

}  // namespace

// Splits the rows into requests of adjacent registers and stores the raw numbers; values and texts
// stay old until the rows are formatted. On a failure it returns 0 at once, and rows from earlier
// requests keep their new numbers. With n at 0 nothing is read and the result is 1.
int ReadDataPointRun(int address, DataPoint* table, int first, int n) {
  int end = first + n;
  for (int row = first; row < end;) {
    int count;
    int rows = RunLength(table, row, end, kMaxReadWords, &count);
    uint16_t words[kMaxReadWords];
    if (!ReadWordsRetry(BusLink().port, address, words, table[row].reg, count)) return 0;
    int at = 0;
    for (int i = 0; i < rows; ++i) {
      DataPoint& p = table[row + i];
      if (DataPointWords(p) == 2) {
        // The high word comes first: the words 1 and 34464 make 65536 + 34464 = 100000.
        p.raw = static_cast<int32_t>((static_cast<uint32_t>(words[at]) << 16) | words[at + 1]);
        at += 2;
      } else {
        // Signed points are extended from 16 bits, so the word 65436 is stored as -100.
        p.raw = p.isSigned ? static_cast<int16_t>(words[at]) : words[at];
        ++at;
      }
    }
    row += rows;
  }
  return 1;
}

// Sends the raw numbers to the current device, so edited values must have gone through
// UnscaleDataPoint first. The result is 1 when every request was accepted, 0 when there is no
// device or a request was refused, and -1 when one failed.
int WriteDataPointRun(DataPoint* table, int n) {
  int address = CurrentDeviceAddress();
  if (address < 0) return 0;
  int result = 1;
  for (int row = 0; row < n;) {
    int count;
    int rows = RunLength(table, row, n, kMaxWriteWords, &count);
    uint16_t words[kMaxWriteWords];
    int at = 0;
    for (int i = 0; i < rows; ++i) {
      uint32_t raw = static_cast<uint32_t>(table[row + i].raw);
      // The high word goes out first, as ReadDataPointRun expects it.
      if (DataPointWords(table[row + i]) == 2) words[at++] = static_cast<uint16_t>(raw >> 16);
      words[at++] = static_cast<uint16_t>(raw);
    }
    int written = WriteWordsRetry(BusLink().port, address, words, table[row].reg, count, true);
    // A failure ends the writing, and requests already accepted stay in the device. After a
    // refusal the remaining rows are still sent.
    if (written < 0) return -1;
    if (written == 0) result = 0;
    row += rows;
  }
  return result;
}

// Gathers the bits under each mask into a small number, lowest bit first. An SMODE of 9 has bits 0
// and 3 set: mask 5 yields 1, and mask 10 yields 2. Only raw is set here; the caller formats the
// fields.
void SplitModeWord() {
  uint32_t smode = static_cast<uint32_t>(Par(kParSmode).raw);
  for (int i = 0; i < kModeSubFieldRows; ++i) {
    DataPoint& f = ModeSubFields()[i];
    uint32_t mask = static_cast<uint32_t>(f.reg), value = 0;
    int out = 0;
    for (int bit = 0; bit < 32; ++bit)
      if (mask & (1u << bit)) value |= ((smode >> bit) & 1u) << out++;
    f.raw = static_cast<int32_t>(value);
  }
}

// The reverse of SplitModeWord: the fields 1 and 2 become bits 0 and 3 again, which is 9. Bits of
// SMODE outside both masks are kept, and bits of a field beyond its mask are dropped.
void JoinModeWord() {
  DataPoint& smode = Par(kParSmode);
  uint32_t word = static_cast<uint32_t>(smode.raw);
  for (int i = 0; i < kModeSubFieldRows; ++i) {
    const DataPoint& f = ModeSubFields()[i];
    uint32_t mask = static_cast<uint32_t>(f.reg), value = static_cast<uint32_t>(f.raw);
    word &= ~mask;
    int in = 0;
    for (int bit = 0; bit < 32; ++bit)
      if (mask & (1u << bit)) word |= ((value >> in++) & 1u) << bit;
  }
  smode.raw = static_cast<int32_t>(word);
  FormatDataPoint(&smode, false);
}

// Derives the mode from the pulse setting: below 1 gives 0, 65535 gives 2 and the lengths between
// give 1. With fromValue it goes by an edited value not yet stored in raw; RPULS has no decimals,
// so both are in the same unit.
void DeriveRelayMode(bool fromValue) {
  DataPoint& pulse = Par(kParRpuls);
  long v = fromValue ? ToRaw(pulse.value) : pulse.raw;
  DataPoint& mode = Par(kParRplsmd);
  mode.raw = v < 1 ? 0 : v == 0xFFFF ? 2 : 1;
  FormatDataPoint(&mode, false);
}

// Puts the special pulse number of modes 0 and 2 into RPULS; mode 1 leaves the pulse as it is. The
// previous raw number is returned so that a caller can put it back with SetRelayPulse.
int32_t ApplyRelayMode() {
  DataPoint& pulse = Par(kParRpuls);
  int32_t old = pulse.raw;
  int mode = Par(kParRplsmd).raw;
  if (mode == 0) pulse.raw = 0;
  if (mode == 2) pulse.raw = 0xFFFF;
  FormatDataPoint(&pulse, false);
  return old;
}

// Stores the number without applying the limits of RPULS, so that 0 and 65535 can be set. The mode
// row is not changed.
void SetRelayPulse(int32_t raw) {
  Par(kParRpuls).raw = raw;
  FormatDataPoint(&Par(kParRpuls), false);
}

// The caller's buffers must hold 246 words for u, 120 for x and 40 for y. The registers 132 to 254
// and 260 to 382 are placed one after the other in u, without the gap between them. The first
// failed read ends the chain and leaves the later buffers unfilled.
int ReadHarmonicTables(int address, uint16_t* u, uint16_t* x, uint16_t* y) {
  BusTransport* port = BusLink().port;
  return ReadWordsRetry(port, address, u, 132, 123) && ReadWordsRetry(port, address, u + 123, 260, 123) &&
         ReadWordsRetry(port, address, x, 777, 120) && ReadWordsRetry(port, address, y, 905, 40);
}

int ReadCurrentHarmonics(uint16_t* u, uint16_t* x, uint16_t* y) {
  int address = CurrentDeviceAddress();
  if (address < 0) return 0;
  return ReadHarmonicTables(address, u, x, y);
}

// Reads everything from the current device first and converts it afterwards. When a read fails,
// the function returns 0 with new raw numbers in some rows and the old values and texts still in
// place.
int ReadAllDataPoints() {
  FoundDeviceList& devices = FoundDevices();
  if (devices.count <= 0 || devices.current < 0) return 0;
  int address = devices.address[devices.current > 0 ? devices.current : 0];
  DataPoint* live = LiveTable();
  DataPoint* daily = DailyTable();
  DataPoint* par = ParameterTable();
  // The chain stops at the first failed read. The rows are taken in groups by index, so the counts
  // here must follow the order of the tables. In demonstration mode the LCD rows are not read and
  // keep what they hold.
  bool ok = ReadDataPointRun(address, live, 0, 27) && ReadDataPointRun(address, daily, 0, 6) &&
            ReadDataPointRun(address, daily, 6, 2) && ReadDataPointRun(address, daily, 8, 7) &&
            ReadDataPointRun(address, live, kLiveDat, 2) && ReadDataPointRun(address, par, 0, kParameterCount) &&
            ReadDataPointRun(address, par, kParRstat, kRelayCount) &&
            ReadDataPointRun(address, par, kParStatistics, kStatisticsRows) &&
            ReadDataPointRun(address, par, kParMemory, kMemoryRows) &&
            ReadDataPointRun(address, live, kLiveSnr, 4) &&
            (BusLink().demo || ReadDataPointRun(address, par, kParLcd1, kLcdLines));
  if (!ok) return 0;
  HarmonicBuffers& h = Harmonics();
  if (!ReadCurrentHarmonics(h.u, h.x, h.y)) return 0;
  // Has to come before the clamping: RPULS has the limits 1 to 65534, so its special numbers 0 and
  // 65535 would turn into ordinary lengths and the mode would be lost.
  DeriveRelayMode(false);
  ClampTable(par, kParameterCount);
  ClampTable(par + kParRstat, kRelayCount);
  ClampTable(par + kParMemory, kMemoryRows);
  // The fields must be split off before they are clamped. Two bits can give 3, which the upper
  // limit turns into 2; SMODE itself keeps its bits until JoinModeWord runs.
  SplitModeWord();
  ClampTable(ModeSubFields(), kModeSubFieldRows);
  // Follows the clamping, so that the decimals come from the ratios finally kept, and precedes the
  // formatting, which uses those decimals.
  RefreshScaling();
  DeviceTimeTexts(FoundDevices().dateTimeText, live[kLiveDat].raw, live[kLiveTim].raw);
  FormatTable(live, kLiveRows);
  FormatTable(daily, kDailyRows);
  FormatTable(par, kParameterRows);
  FormatTable(ModeSubFields(), kModeSubFieldRows);
  return 1;
}

// Copies raw numbers, values, texts and limits together with the scaling and harmonics. The
// prompts are not part of a snapshot.
void TakeTablesSnapshot(TablesSnapshot* out) {
  DataPointTables& t = Tables();
  memcpy(out->live, t.live, sizeof out->live);
  memcpy(out->daily, t.daily, sizeof out->daily);
  memcpy(out->parameters, t.parameters, sizeof out->parameters);
  memcpy(out->subFields, t.subFields, sizeof out->subFields);
  out->scaling = t.scaling;
  out->harmonics = t.harmonics;
}

// The scaling comes back with the rows it belongs to, so texts and decimals agree without
// formatting again. Nothing is written to the device, and the prompts set at this moment stay.
void RestoreTablesSnapshot(const TablesSnapshot& in) {
  DataPointTables& t = Tables();
  memcpy(t.live, in.live, sizeof t.live);
  memcpy(t.daily, in.daily, sizeof t.daily);
  memcpy(t.parameters, in.parameters, sizeof t.parameters);
  memcpy(t.subFields, in.subFields, sizeof t.subFields);
  t.scaling = in.scaling;
  t.harmonics = in.harmonics;
}
