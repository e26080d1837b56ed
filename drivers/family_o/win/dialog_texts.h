// The texts of the family O library's set-up dialog, from the main
// program's language file: the pairs {control, text id} that its dialog
// procedure sets when it opens (control 0 is the caption).
#pragma once

#include "common/win/driver_dialogs.h"

namespace family_o {

inline constexpr DlgTextPair kSetupTexts[] = {
    {0, 29080},    {1131, 29081}, {1071, 29083}, {1072, 29084}, {1081, 29093}, {1146, 29099},
    {1073, 29085}, {1074, 29086}, {1075, 29087}, {1076, 29088}, {1077, 29089}, {1078, 29090},
    {1079, 29091}, {1080, 29092}, {1141, 29082}, {1132, 29097}, {1142, 29094}, {1143, 29095},
    {1144, 29096}, {1151, 29100}, {1145, 29098}, {2, 29000},
};

// Every labelling of the library's templates.
inline constexpr DlgTemplateTexts kDialogTexts[] = {TemplateTexts("SETUPDLG", kSetupTexts)};

}  // namespace family_o
