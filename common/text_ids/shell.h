// Text ids of the program's frame: start-up messages, menus, toolbar tips,
// status line and bar, hints, start panel and About box.
#pragma once

namespace text_id {
// Messages.
constexpr int kNoMemory = 6042;
constexpr int kNoLanguages = 6056;
constexpr int kNoDriverLibrary = 6099;
constexpr int kDriverMissing = 6100;
constexpr int kDriverWrongIdentity = 6101;
constexpr int kBadBusAddress = 6153;
constexpr int kXyRecorderFailed = 6063;
constexpr int kCalcInputMissing = 7315;
constexpr int kRecordingDone = 6059;

// Captions and labels.
constexpr int kChannelWord = 6011;
constexpr int kStatusNoTrigger = 6058;
constexpr int kStatusTrigger = 6057;
constexpr int kStatusChannels = 6021;
constexpr int kStatusRecords = 6022;
constexpr int kStatusInterval = 6025;
constexpr int kStatusState = 6020;
constexpr int kStatusIdle = 6013;
constexpr int kStatusRecordingSince = 6014;
constexpr int kStatusFile = 6015;
constexpr int kStatusLiveValues = 6016;
constexpr int kStatusFileLabel = 6017;
constexpr int kStatusStoredValues = 6018;
constexpr int kStatusDataFile = 6023;
constexpr int kStatusIntervalLabel = 6024;
constexpr int kStatusHysteresis = 6064;
constexpr int kStatusRecordInside = 6092;   // trigger kind 4
constexpr int kStatusRecordOutside = 6093;  // trigger kind 3
constexpr int kStatusLiveHarmonics = 6128;
constexpr int kManualSample = 6041;
constexpr int kReadMemoryNamed = 6142;
constexpr int kProgramCaption = 6145;
constexpr int kProgramTitle = 6146;
constexpr int kLanguageNameBase = 6200;  // + language index
constexpr int kToolTipBase = 6700;       // + image index
constexpr int kEscCancels = 6801;
constexpr int kReadUnitStep = 7409;      // read-out progress, adapter units
constexpr int kReadBlockStep = 6149;     // read-out progress, memory blocks
constexpr int kReadRecordStep = 6150;    // read-out progress, records
constexpr int kStartPanelLine1 = 7998;
constexpr int kStartPanelLine2 = 7999;

// The open and save dialogs: captions and the names of the file types.
constexpr int kFileDialogOpen = 23324;
constexpr int kFileDialogSaveAs = 23325;
constexpr int kFilterAllFiles = 23326;
constexpr int kFilterSetupFiles = 23327;  // a driver's set-up files, any extension
constexpr int kFilterDataFiles = 23328;   // .MDF
constexpr int kFilterSettings = 23329;    // .INI
constexpr int kFilterCalcChannels = 23330;
constexpr int kFilterLutTables = 23331;
constexpr int kFilterHarmonicLimits = 23332;
constexpr int kFilterTextFiles = 23333;
constexpr int kFilterAdapterSetup = 23334;  // .MDK
constexpr int kFilterMemoryFiles = 23335;   // .MDA, .MDM, .MDV, .MDN
constexpr int kFilterEventTexts = 23336;    // .HUE
constexpr int kFilterDbfTables = 23337;
// The family R meters' set-up files, one type for each meter model.
constexpr int kFilterSetupRV210 = 23338;       // .vxl
constexpr int kFilterSetupRV220 = 23339;       // .qfa
constexpr int kFilterSetupRV230RV240 = 23340;  // .qfb, .qfc
constexpr int kFilterSetupRV310 = 23341;       // .qfd
constexpr int kFilterSetupRV320 = 23342;       // .qfe
constexpr int kFilterSetupRV330 = 23343;       // .qff
constexpr int kFilterSetupRV340 = 23344;       // .qfg
constexpr int kFilterSetupRV510 = 23345;       // .vqk
constexpr int kFilterSetupRV610 = 23346;       // .vmv
constexpr int kFilterSetupRV620 = 23347;       // .vmp
constexpr int kFilterSetupRV350 = 23348;       // .vql

// Status-bar hints of the status line.
constexpr int kHintManualSample = 12001;
constexpr int kHintPortLamp = 12003;
constexpr int kHintInstrumentFlags = 12004;
constexpr int kHintLinkLamp = 12005;
constexpr int kHintChannelsFile = 12006;
constexpr int kHintChannels = 12007;
constexpr int kHintChannelsWarning = 12008;
constexpr int kHintRowRight1 = 12009;
constexpr int kHintRowRight2 = 12010;
constexpr int kHintTrigger = 12011;
// Hints of the calculated-channel (12101..12123) and file dialogs, by control.
constexpr int kHintCalcList = 12101;
constexpr int kHintCalcDeleteAll = 12102;
constexpr int kHintCalcAddFile = 12103;
constexpr int kHintCalcLoad = 12104;
constexpr int kHintCalcSave = 12105;
constexpr int kHintCalcName = 12106;
constexpr int kHintCalcColour = 12107;
constexpr int kHintCalcStore = 12108;
constexpr int kHintCalcClear = 12109;
constexpr int kHintCalcDelete = 12110;
constexpr int kHintCalcFormula = 12111;
constexpr int kHintCalcUnit = 12112;
constexpr int kHintCalcFunction = 12113;
constexpr int kHintCalcSum = 12114;
constexpr int kHintCalcOperator = 12115;
constexpr int kHintCalcConstant = 12116;
constexpr int kHintCalcTimeStep = 12117;
constexpr int kHintCalcPoint = 12118;
constexpr int kHintCalcShowSwitch = 12119;
constexpr int kHintCalcSiSwitch = 12120;
constexpr int kHintCalcDigit = 12121;
constexpr int kHintCalcPrefix = 12122;
constexpr int kHintCalcChannel = 12123;
constexpr int kHintDataFolder = 12124;
constexpr int kHintFileComment = 12125;
constexpr int kHintColourButton = 12126;

// Menus.
constexpr int kMenuFirst = 31000;
}  // namespace text_id
