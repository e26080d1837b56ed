// The texts of the family I library's dialogs, from the main program's
// language file: for each template the pairs {control, text id} that its
// dialog procedure sets when it opens (control 0 is the caption).
#pragma once

#include "common/win/driver_dialogs.h"

namespace family_i {

// The multimeter set-up window and its trigger, sensor, generator, send and
// print dialogs.
inline constexpr DlgTextPair kMeterSetupTexts[] = {
    {0, 21546},    {1501, 21605}, {1503, 21606},     {1505, 21604}, {1506, 21603}, {1507, 21619},
    {1510, 21602}, {1511, 21607}, {1512, 21608},     {1513, 21620}, {1514, 21613}, {1515, 21614},
    {1516, 21615}, {1517, 21616}, {1518, 21609},     {1519, 21610}, {1520, 21612}, {1522, 21617},
    {1521, 21611}, {1523, 21640}, {1524, 21641},     {1525, 21642}, {1526, 21601}, {1527, 21912},
    {1528, 21913}, {1530, 21911}, {1531, 21919},     {1534, 21920}, {1601, 21621}, {1602, 21622},
    {1603, 21623}, {1604, 21624}, {1605, 21628},     {1606, 21630}, {1607, 21631}, {1608, 21632},
    {1609, 21643}, {1610, 21644}, {1611, 21629},     {1612, 21625}, {1613, 21626}, {1614, 21627},
    {1627, 21917}, {1628, 21918}, {IDCANCEL, 21545},
};
// Controls 1503 and 1504 are missing on purpose: their captions depend on the trigger mode, and
// SetTriggerCaptions in the multimeter window writes them at opening and after each change of
// mode. A pair for them here would only give a text that is replaced at once.
inline constexpr DlgTextPair kMeterTriggerTexts[] = {
    {0, 21548},    {1501, 21646}, {1502, 21654},     {1509, 21650}, {1510, 21651},
    {1511, 21655}, {1512, 21647}, {1513, 21648},     {1514, 21652}, {1515, 21653},
    {1516, 21649}, {1526, 21645}, {IDCANCEL, 21545},
};
// The text ids do not follow the control numbers: 1504 takes 21665 and 1505 takes 21664. Keep the
// pairs explicit instead of counting up from the first id.
inline constexpr DlgTextPair kMeterSensorTexts[] = {
    {0, 21547},    {1501, 21661}, {1502, 21662}, {1503, 21663},
    {1504, 21665}, {1505, 21664}, {1526, 21672}, {IDCANCEL, 21545},
};
// Control 1526 takes 21657, between the texts of 1501 (21656) and 1502 (21658), so the ids cannot
// be derived from the control order.
inline constexpr DlgTextPair kMeterGeneratorTexts[] = {
    {0, 21550}, {1501, 21656}, {1502, 21658}, {1503, 21659}, {1504, 21660}, {1526, 21657}, {IDCANCEL, 21545},
};
// The cancel text 21545 is shared by the multimeter tables, so a new wording in the language file
// shows in all their dialogs.
inline constexpr DlgTextPair kMeterSendTexts[] = {
    {0, 21678}, {1526, 21679}, {1601, 21848}, {IDOK, 21680}, {IDCANCEL, 21545}};
// Names the same four controls as kCalibratorPrintTexts, because both label the template
// "IDD_PrSetup"; the dialog procedure that opens it decides which texts appear.
inline constexpr DlgTextPair kMeterPrintTexts[] = {
    {0, 21841}, {1526, 21844}, {IDOK, 21845}, {IDCANCEL, 21545}};
// The scanner set-up window and its trigger, sensor and send dialogs.
inline constexpr DlgTextPair kScannerSetupTexts[] = {
    {0, 25094},    {1601, 25098},     {1602, 25099}, {1603, 25100}, {1604, 25101}, {1605, 25102},
    {1606, 25103}, {1607, 25104},     {1611, 25107}, {1612, 25108}, {1613, 25109}, {1614, 25110},
    {1301, 25150}, {1302, 25151},     {1304, 25152}, {1323, 25153}, {1307, 25154}, {1324, 25155},
    {1321, 25156}, {1318, 25157},     {1319, 25158}, {1322, 25159}, {1311, 25160}, {1312, 25161},
    {1327, 25161}, {1331, 25161},     {1334, 25161}, {1313, 25162}, {1328, 25162}, {1332, 25162},
    {1335, 25162}, {1314, 25163},     {1329, 25163}, {1333, 25163}, {1336, 25163}, {1325, 25164},
    {1308, 25166}, {IDCANCEL, 25000},
};
// Control numbers are unique only within one template: 1302 is text 25167 here but 25151 in the
// scanner set-up window. The tables must therefore stay separate, each used with its own template.
inline constexpr DlgTextPair kScannerTriggerTexts[] = {
    {0, 25095},    {1302, 25167}, {1304, 25168}, {1305, 25169},     {1310, 25170},
    {1311, 25171}, {1315, 25172}, {1316, 25173}, {IDCANCEL, 25000},
};
// The last two labels are crossed: 1305 takes 25179 and 1306 takes 25178. Sorting one column
// without the other would swap them on the screen.
inline constexpr DlgTextPair kScannerSensorTexts[] = {
    {0, 25096},    {1301, 25174}, {1302, 25175}, {1303, 25176},
    {1304, 25177}, {1305, 25179}, {1306, 25178}, {IDCANCEL, 25000},
};
// Control 1601 is text 25111 here, while the scanner set-up window gives its own 1601 the text
// 25098.
inline constexpr DlgTextPair kScannerSendTexts[] = {
    {0, 25097}, {1501, 25180}, {1601, 25111}, {IDOK, 25112}, {IDCANCEL, 25000}};
// The calibrator set-up windows (74C and 73I) and their sensor, send, ramp,
// interval and print dialogs.
inline constexpr DlgTextPair kCalibrator74Texts[] = {
    {0, 24600},    {1301, 24606}, {1302, 24607},     {1304, 24608}, {1323, 24609}, {1307, 24610},
    {1324, 24611}, {1321, 24612}, {1318, 24613},     {1319, 24614}, {1322, 24615}, {1330, 24635},
    {1335, 24631}, {1601, 24616}, {1602, 24617},     {1603, 24618}, {1604, 24619}, {1605, 24620},
    {1606, 24621}, {1607, 24622}, {1611, 24623},     {1325, 24624}, {1612, 24625}, {1613, 24626},
    {1614, 24627}, {1610, 24628}, {1615, 24701},     {1616, 24702}, {1617, 24703}, {1618, 24704},
    {1619, 24705}, {1620, 24706}, {1320, 24630},     {1326, 24632}, {1327, 24633}, {1328, 24615},
    {1329, 24634}, {1337, 24700}, {IDCANCEL, 24000},
};
// A cut-down kCalibrator74Texts: 1321, 1327 to 1329, 1606, 1610, 1611 and 1615 to 1620 have no
// pair here. Of the controls both tables name, only the caption (24601 instead of 24600) and 1320
// (24636 instead of 24630) have a text of their own. The rest share their ids, so a changed text
// shows in both windows.
inline constexpr DlgTextPair kCalibrator73Texts[] = {
    {0, 24601},    {1301, 24606},     {1302, 24607}, {1304, 24608}, {1323, 24609}, {1307, 24610},
    {1324, 24611}, {1318, 24613},     {1319, 24614}, {1322, 24615}, {1330, 24635}, {1335, 24631},
    {1320, 24636}, {1601, 24616},     {1602, 24617}, {1603, 24618}, {1604, 24619}, {1605, 24620},
    {1607, 24622}, {1325, 24624},     {1612, 24625}, {1613, 24626}, {1614, 24627}, {1326, 24632},
    {1337, 24700}, {IDCANCEL, 24000},
};
// The sensor dialogs' labels: group box, sensor, lead resistance, reference
// mode (74C), unit, external reference (74C).
inline constexpr DlgTextPair kCalibratorSensorTexts[] = {
    {0, 24604},    {1300, 24665}, {1301, 24666}, {1302, 24667},
    {1303, 24668}, {1304, 24669}, {1305, 24670}, {IDCANCEL, 24000},
};
// The same controls as in kScannerSendTexts with the calibrator's own texts; the two label
// different templates, "KSENDNUM_DLG" and "SENDNUM_DLG".
inline constexpr DlgTextPair kCalibratorSendTexts[] = {
    {0, 24605}, {1501, 24671}, {1601, 24672}, {IDOK, 24673}, {IDCANCEL, 24000}};
// The pairs run in the order of the text ids, not of the controls: 1303 comes after 1305 and takes
// 24653, while 1304 takes 24651.
inline constexpr DlgTextPair kCalibratorRampTexts[] = {
    {0, 24602},    {1302, 24650}, {1304, 24651}, {1305, 24652}, {1303, 24653},
    {1306, 24654}, {1307, 24655}, {1308, 24656}, {1310, 24657}, {IDCANCEL, 24000},
};
// The controls of the ramp table without 1308, each with another text: 1302 is 24658 here and
// 24650 there. A label changed for one dialog does not change the other.
inline constexpr DlgTextPair kCalibratorIntervalTexts[] = {
    {0, 24603},    {1302, 24658}, {1304, 24659}, {1305, 24660},     {1303, 24661},
    {1306, 24662}, {1307, 24663}, {1310, 24664}, {IDCANCEL, 24000},
};
// The calibrator's wording of the print-title template. A label added to "IDD_PrSetup" needs a
// pair here and in kMeterPrintTexts, since the two tables serve the same controls.
inline constexpr DlgTextPair kCalibratorPrintTexts[] = {
    {0, 24707}, {1526, 24708}, {IDOK, 24709}, {IDCANCEL, 24000}};

// Every labelling of the library's templates; the print dialog's template
// serves the multimeter and the calibrator with texts of their own.
inline constexpr DlgTemplateTexts kDialogTexts[] = {
    TemplateTexts("IDD_K74Setup", kMeterSetupTexts),
    TemplateTexts("IDD_Trigger", kMeterTriggerTexts),
    TemplateTexts("IDD_Sensor", kMeterSensorTexts),
    TemplateTexts("IDD_Gener", kMeterGeneratorTexts),
    TemplateTexts("IDD_Down74", kMeterSendTexts),
    TemplateTexts("IDD_PrSetup", kMeterPrintTexts),
    TemplateTexts("IDD_PrSetup", kCalibratorPrintTexts),
    TemplateTexts("SCANSETUP_DLG", kScannerSetupTexts),
    TemplateTexts("TRIGGER_DLG", kScannerTriggerTexts),
    TemplateTexts("SENSOR_DLG", kScannerSensorTexts),
    TemplateTexts("SENDNUM_DLG", kScannerSendTexts),
    TemplateTexts("KAL74SETUP_DLG", kCalibrator74Texts),
    TemplateTexts("K73SETUP_DLG", kCalibrator73Texts),
    TemplateTexts("KSENSOR_DLG", kCalibratorSensorTexts),
    TemplateTexts("K73SENSOR_DLG", kCalibratorSensorTexts),
    TemplateTexts("KSENDNUM_DLG", kCalibratorSendTexts),
    TemplateTexts("RAMP_DLG", kCalibratorRampTexts),
    TemplateTexts("INT_DLG", kCalibratorIntervalTexts),
};

}  // namespace family_i
