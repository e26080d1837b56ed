// Family R set-up files: the settings model of one meter model in the
// key=value format of the profile functions (sections [VXL Parameters],
// [VXL Sensor], [VXL Energy], [VXL Mains], [VXL Harmonics], [VXL TrigHyst]
// and the comment in [QXGeneral]), one extension per model.
#pragma once

enum : int { kVxlCommentSize = 401, kVxlCommentLines = 5 };

// Loads a set-up file into the settings model. deviceModel: the dialog
// device's model (the file must be of that model), -1 without a device (the
// file's model becomes the current one, version 0). reset: the settings were
// not loaded before, so everything not in the file starts from the reset
// model. comment receives the file's comment (kVxlCommentSize). 0 with the
// warning shown when the file's model is unknown or not the device's.
int LoadSetupFile(const char* path, int reset, char* comment, int deviceModel);
// Writes the settings model and the comment (lines split at CR, at most
// five) into a new file. 1 when every entry was written.
int SaveSetupFile(const char* path, const char* comment);
