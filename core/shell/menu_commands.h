// Command ids of the main program's menus, toolbar and accelerators, and the
// ids of the commands and controls that windows send to the main window.
#pragma once

namespace cmd {
// The menu state of the idle program (menu states are command ids otherwise).
constexpr int kIdleMenuState = 1000;
constexpr int kOpenFile = 1001;
constexpr int kStart = 1002;
constexpr int kReadMemory = 1003;
constexpr int kClose = 1004;
constexpr int kSave = 1005;
constexpr int kPrinterSetup = 1006;
constexpr int kPrintPicture = 1007;
constexpr int kPrintList = 1008;
constexpr int kExit = 1009;
constexpr int kAbout = 1010;
constexpr int kStopRecording = 1011;
constexpr int kChannelWindows = 1012;
constexpr int kYtRecorder = 1013;
constexpr int kXyRecorder = 1014;
constexpr int kLogger = 1015;
constexpr int kBarDisplay = 1016;
constexpr int kSamplingInterval = 1017;
constexpr int kRecordingSize = 1018;
constexpr int kChannels = 1019;
constexpr int kAdapterSetup = 1020;
constexpr int kSaveSettingsAs = 1022;
constexpr int kStartRecording = 1023;
constexpr int kLiveView = 1024;
constexpr int kStoredView = 1025;
constexpr int kPause = 1026;
constexpr int kResume = 1027;
constexpr int kRestart = 1028;
constexpr int kFamilyBase = 1029;  // + family index
constexpr int kReadMemory2 = 1061;
constexpr int kCloseNoSave = 1062;
constexpr int kLabelsFirst = 1072;  // 1072 to 1075: the recorders' label commands
constexpr int kLabelsLast = 1075;
constexpr int kClockTime = 1091;
constexpr int kDurations = 1092;
constexpr int kManual = 1102;
constexpr int kFamilyManual = 1108;
constexpr int kSupportPage = 1111;
// Zoom and scroll of the Y-t recorder.
constexpr int kUndoZoom = 1204;
constexpr int kZoomIn = 1205;
constexpr int kWholeFileZoom = 1207;
constexpr int kRightHalf = 1208;
constexpr int kLeftHalf = 1209;
constexpr int kZoomOut = 1210;
constexpr int kScrollLeft = 1211;
constexpr int kScrollRight = 1212;
constexpr int kScrollToEnd = 1213;
constexpr int kTimeShift = 1214;
constexpr int kCopy = 1301;
constexpr int kCopyTable = 1302;
constexpr int kCutFront = 1303;  // cut the records before the cursor
constexpr int kCutBack = 1304;   // cut the records after the cursor
constexpr int kExportText = 1305;
// The instrument set-up of each family's driver.
constexpr int kFamilyISetup = 1407;
constexpr int kUnattendedRun = 1408;  // family K set-up; the automatic mode's unattended read-out
constexpr int kFamilyOSetup = 1411;
constexpr int kFamilyRSetup = 1413;
constexpr int kInstrumentSetup = 1502;
constexpr int kDisplaySetup = 1503;
constexpr int kLoadSettings = 1504;
constexpr int kUpdate = 1506;
constexpr int kUpdateReminder = 1507;
// Posted at the start: offer the recordings that runs which did not end
// normally left behind.
constexpr int kLeftoverRecordings = 1508;
constexpr int kCalcChannels = 1511;
constexpr int kFullSize = 1512;
constexpr int kToolbar = 1513;
constexpr int kBarScope = 1514;
constexpr int kContPrint = 1521;
constexpr int kPrintSelection = 1522;
constexpr int kPrintEvents = 1523;
// The right-button mouse modes.
constexpr int kMouseZoom = 1531;
constexpr int kMouseCursor = 1532;
constexpr int kRightMenuSetup = 1533;
constexpr int kMouseLabels = 1534;
constexpr int kChannelAssignment = 1535;
constexpr int kTrigger = 1536;
constexpr int kLanguageBase = 1551;  // + language index
// The demonstration show.
constexpr int kDemoShow = 1105;  // the start panel goes once a show starts
constexpr int kDemoNext = 1901;
constexpr int kDemoBack = 1902;
constexpr int kDemoStop = 1903;
constexpr int kChooseLanguage = 1904;
constexpr int kDemoCommand = 1905;
constexpr int kDemoCommand2 = 1906;
constexpr int kDemoKey = 1907;
constexpr int kDemoText = 1908;
constexpr int kDemoQuery = 1909;
constexpr int kDemoQueryPoint = 1910;
// Commands to the views and from them.
constexpr int kNewData = 6001;
constexpr int kRebuildView = 6005;
constexpr int kOneTrace = 6104;
// Warnings deferred from the acquisition step to the main window.
constexpr int kWarnRecordingWrite = 6500;
constexpr int kWarnUnitChange = 6501;
constexpr int kWarnNoData = 6502;
constexpr int kWarnDataLoss = 6503;
// Controls on the main window's status line.
constexpr int kPrevDataSet = 9995;
constexpr int kNextDataSet = 9996;
constexpr int kDataSetSelector = 9998;
constexpr int kManualSample = 9999;
}  // namespace cmd
