// Command ids of the main program's menus, toolbar and accelerators.
#pragma once

namespace cmd {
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
constexpr int kSaveSettingsAs = 1022;
constexpr int kStartRecording = 1023;
constexpr int kFamilyBase = 1029;  // + family index
constexpr int kReadMemory2 = 1061;
constexpr int kLabelsFirst = 1072;
constexpr int kClockTime = 1091;
constexpr int kDurations = 1092;
constexpr int kManual = 1102;
constexpr int kStartPanelClose = 1105;
constexpr int kFamilyManual = 1108;
constexpr int kSupportPage = 1111;
constexpr int kUnattendedRun = 1408;
constexpr int kInstrumentSetup = 1502;
constexpr int kDisplaySetup = 1503;
constexpr int kLoadSettings = 1504;
constexpr int kUpdate = 1506;
constexpr int kUpdateReminder = 1507;
constexpr int kCalcChannels = 1511;
constexpr int kFullSize = 1512;
constexpr int kToolbar = 1513;
constexpr int kBarScope = 1514;
constexpr int kContPrint = 1521;
constexpr int kPrintEvents = 1523;
constexpr int kRightMenuSetup = 1533;
constexpr int kLanguageBase = 1551;  // + language index
constexpr int kChooseLanguage = 1904;
constexpr int kNewData = 6001;
}  // namespace cmd
