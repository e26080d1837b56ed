// The texts of the family K library's dialogs, from the main program's
// language file: for each template the pairs {control, text id} that its
// dialog procedure sets when it opens (control 0 is the caption).
#pragma once

#include "common/win/driver_dialogs.h"

namespace family_k {

// Control ids are local to a template: 1131 recurs in other tables with other texts, so a pair
// must not be moved between tables by its control id alone. Here 1134 has no pair.
inline constexpr DlgTextPair kSetupTexts[] = {
    {0, 27940},    {1131, 28506}, {1132, 28507}, {1133, 28638}, {1135, 28621}, {1136, 28622}, {1137, 28623},
    {1138, 28624}, {1139, 28625}, {1140, 28626}, {1141, 28627}, {1142, 28628}, {1071, 28508}, {1072, 28509},
    {1073, 28510}, {1074, 28514}, {1075, 28518}, {1076, 28517}, {1077, 28520}, {1078, 28519}, {1079, 28516},
    {1151, 28605}, {1152, 28606}, {1153, 28609}, {1154, 28600}, {1155, 28601}, {1156, 28602}, {1157, 28603},
    {1158, 28610}, {1159, 28611}, {1160, 28614}, {1161, 28615}, {1162, 28632}, {1163, 28604}, {1164, 28633},
    {1165, 28634}, {1166, 28635}, {1167, 28636}, {1168, 28637}, {1169, 28612}, {1170, 28613}, {1171, 28504},
    {1172, 28607}, {1173, 28608}, {1174, 28629}, {1175, 28630}, {1176, 28631}, {2, 27000}};
// Adding or dropping a pair stops the build until this number is changed too. A wrong control or
// text id still compiles.
static_assert(sizeof kSetupTexts / sizeof kSetupTexts[0] == 48, "the set-up dialog's 48 texts");
// Controls 1 and 2 are IDOK and IDCANCEL. This table and kCalcTexts give IDCANCEL text 28698; the
// other tables give it 27000.
inline constexpr DlgTextPair kSendTexts[] = {
    {0, 27601}, {1131, 27602}, {1132, 27600}, {1, 28697}, {2, 28698}};
inline constexpr DlgTextPair kBaudTexts[] = {{0, 27949}, {1131, 28528}, {2, 27000}};
inline constexpr DlgTextPair kAddressTexts[] = {
    {0, 27950}, {1131, 28529}, {1132, 28530}, {1, 28697}, {2, 27000}};
// 1151 is the button on which ParamsProc opens RATIOCALC. The row labels are not here, since
// ShowParameterLabels takes them from the data points.
inline constexpr DlgTextPair kParamsTexts[] = {
    {0, 27942}, {1131, 28521}, {1132, 28522}, {1151, 28646}, {2, 27000}};
// Just the caption and IDCANCEL; ShowRelayLabels writes the row labels.
inline constexpr DlgTextPair kRelaisTexts[] = {{0, 27943}, {2, 27000}};
// The order of pairs carries no meaning here: each names its own control, so 2 may stand before 1.
inline constexpr DlgTextPair kCalcTexts[] = {{0, 27952},    {1131, 28693}, {1132, 28694}, {1133, 28695},
                                             {1134, 28696}, {2, 28698},    {1, 28697}};
// Texts 28531 and 28617 serve kLoadTexts as well, so rewording either in the language file changes
// both dialogs.
inline constexpr DlgTextPair kSaveTexts[] = {{0, 27945},    {1131, 28531}, {1154, 28532},
                                             {1151, 28617}, {1152, 28618}, {2, 27000}};
inline constexpr DlgTextPair kLoadTexts[] = {
    {0, 27946}, {1131, 28531}, {1151, 28617}, {1, 28620}, {2, 27000}};
// 1041 to 1045 are the phase boxes that ShowMemoryValues and ReadPhaseSelectionBoxes address as
// 1041 + i; renumbering one here means changing both loops.
inline constexpr DlgTextPair kMemoryTexts[] = {{0, 27947},    {1151, 28629}, {1131, 28541}, {1132, 28640},
                                               {1078, 28641}, {1079, 28644}, {1044, 28542}, {1045, 28543},
                                               {1041, 28679}, {1042, 28680}, {1043, 28681}, {2, 27000}};
inline constexpr DlgTextPair kListTexts[] = {{0, 27948},    {1131, 28536}, {1132, 28537},
                                             {1133, 28538}, {1134, 28539}, {2, 27000}};
// Text 28601 also labels control 1155 of the set-up dialog.
inline constexpr DlgTextPair kLcdTexts[] = {
    {0, 27951}, {1131, 28540}, {1151, 28601}, {1152, 28505}, {2, 27000}};
// Has the same controls as kStatsTexts and shares text 28616 on 1151; the caption and the labels
// 1131 to 1134 differ.
inline constexpr DlgTextPair kPage1Texts[] = {{0, 27941},    {1151, 28616}, {1131, 28511}, {1132, 28512},
                                              {1133, 28513}, {1134, 28735}, {2, 27000}};
inline constexpr DlgTextPair kStatsTexts[] = {{0, 27944},    {1151, 28616}, {1131, 28524}, {1132, 28525},
                                              {1133, 28526}, {1134, 28527}, {2, 27000}};

// Every labelling of the library's templates.
inline constexpr DlgTemplateTexts kDialogTexts[] = {
    TemplateTexts("TESSETUP", kSetupTexts),     TemplateTexts("SENDNUM", kSendTexts),
    TemplateTexts("SETBAUD", kBaudTexts),       TemplateTexts("SETADDR", kAddressTexts),
    TemplateTexts("PARAMETERS", kParamsTexts),  TemplateTexts("RELAIS", kRelaisTexts),
    TemplateTexts("RATIOCALC", kCalcTexts),     TemplateTexts("DATABASE", kSaveTexts),
    TemplateTexts("FETCHDB", kLoadTexts),       TemplateTexts("MEMORYDEF", kMemoryTexts),
    TemplateTexts("INTERVALMLIST", kListTexts), TemplateTexts("SETLCD", kLcdTexts),
    TemplateTexts("PAGE1", kPage1Texts),        TemplateTexts("STATISTICS", kStatsTexts),
};

}  // namespace family_k
