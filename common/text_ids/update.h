// Text ids of the update download.

#pragma once

namespace text_id {
constexpr int kMsgUpdateConfirm = 31428;    // %d.%02d: the version to install
constexpr int kMsgUpdateFailed = 31429;     // offers the support page
constexpr int kMsgNoNewerRelease = 31430;   // offers the support page
constexpr int kMsgInstallerStarts = 31432;
constexpr int kReminderIntervalFirst = 31433;  // 31433..31438: the six intervals
}  // namespace text_id
