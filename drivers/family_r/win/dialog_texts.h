// The texts of the family R library's dialogs, from the main program's
// language file: for each template the pairs {control, text id} that its
// dialog procedure sets when it opens (control 0 is the caption).
#pragma once

#include "common/win/driver_dialogs.h"

namespace family_r {

inline constexpr DlgTextPair kMainTexts[] = {
    {0, 20302},    {1070, 20305}, {1071, 20306}, {1073, 20307}, {1093, 20308}, {1076, 20309}, {1094, 20310},
    {1091, 20311}, {1089, 20314}, {1092, 20315}, {1106, 20329}, {1151, 20316}, {1152, 20317}, {1153, 20318},
    {1154, 20319}, {1155, 20320}, {1157, 20321}, {1161, 20322}, {1178, 20354}, {1179, 20355}, {1095, 20323},
    {1162, 20324}, {1163, 20325}, {1164, 20326}, {1158, 20327}, {1159, 20328}, {1100, 20339}, {1102, 20340},
    {2, 20000},    {1077, 20350}, {1080, 20341}, {1082, 20351}, {1083, 20352}, {1085, 20353}, {1176, 20312},
    {1177, 20313}, {1181, 20358}, {1182, 20359}, {1183, 20360}, {1184, 20361}, {1107, 20362}, {1108, 20363},
    {1185, 20388}};
inline constexpr DlgTextPair kSendTexts[] = {
    {0, 20304}, {1131, 20334}, {1151, 20335}, {1, 20336}, {2, 20000}};
// The dialog has a Close button beside Write, named like the others' Close.
inline constexpr DlgTextPair kPersonalTexts[] = {{0, 20389},    {1071, 20390}, {1072, 20391},
                                                 {1073, 20392}, {1, 20393},    {2, 20000}};
inline constexpr DlgTextPair kSensorTexts[] = {{0, 20303},    {1070, 20330}, {1071, 20331},
                                               {1072, 20332}, {1075, 20333}, {2, 20000}};
inline constexpr DlgTextPair kEnergyTexts[] = {{0, 20364}, {1071, 20365}, {1072, 20366}, {2, 20000}};
inline constexpr DlgTextPair kMainsTexts[] = {{0, 20367},    {1071, 20368}, {1072, 20369}, {1073, 20370},
                                              {1074, 20371}, {1075, 20372}, {1076, 20373}, {1077, 20374},
                                              {1078, 20375}, {2, 20000}};
inline constexpr DlgTextPair kHarmTexts[] = {
    {0, 20376}, {1071, 20377}, {1072, 20378}, {1073, 20379}, {2, 20000}};
inline constexpr DlgTextPair kTrigTexts[] = {{0, 20380},    {1071, 20381}, {1072, 20382}, {1073, 20383},
                                             {1074, 20384}, {1075, 20385}, {1076, 20386}, {1077, 20387},
                                             {1078, 20383}, {1079, 20384}, {2, 20000}};

// Every labelling of the library's templates.
inline constexpr DlgTemplateTexts kDialogTexts[] = {
    TemplateTexts("VXL_SETUP_DLG", kMainTexts),
    TemplateTexts("SENDNUM_DLG", kSendTexts),
    TemplateTexts("PERSONALIZE_DLG", kPersonalTexts),
    TemplateTexts("SENSOR_DLG", kSensorTexts),
    TemplateTexts("ENERGY_DLG", kEnergyTexts),
    TemplateTexts("MAINS_DLG", kMainsTexts),
    TemplateTexts("HARM_DLG", kHarmTexts),
    TemplateTexts("TRIG_DLG", kTrigTexts),
};

}  // namespace family_r
