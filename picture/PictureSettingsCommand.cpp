#include "picture/PictureSettingsCommand.h"

// Placeholder until the picture dialog lands.
bool RunPictureSettings(QWidget*, Profile&, QImage&, uint32_t&) { return false; }
