#pragma once
// The per-user settings file, in the native format of the platform: on Linux
// $XDG_CONFIG_HOME/Talvix/Velmora.conf, one group per section.
#include <memory>

#include "app/Profile.h"

class QSettings;

class SettingsStore : public Profile {
public:
    // Uses the organisation and application names of the running application.
    SettingsStore();
    ~SettingsStore() override;

    int32_t GetProfileInt(const std::string& section, const std::string& key,
                          int32_t defaultValue) override;
    void WriteProfileInt(const std::string& section, const std::string& key,
                         int32_t value) override;
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) override;
    void WriteProfileString(const std::string& section, const std::string& key,
                            const std::string& value) override;

    // The file the settings live in.
    std::string FileName() const;

private:
    std::unique_ptr<QSettings> m_settings;
};

// Settings names, spelled as the stored files have them.
namespace Setting {
inline constexpr const char* kReading = "Reading";
inline constexpr const char* kMaximized = "Maximized";
inline constexpr const char* kPicture = "Picture";
inline constexpr const char* kEcho = "Echo";
inline constexpr const char* kTimes = "Times";
inline constexpr const char* kLevel = "Level";
inline constexpr const char* kEnable = "Enable";
inline constexpr const char* kSpeed = "Speed";
inline constexpr const char* kVal = "val";
inline constexpr const char* kPause = "Puase";
inline constexpr const char* kWavConfig = "WAV Config";
inline constexpr const char* kWavOutDevice = "WavOutDevice";
inline constexpr const char* kWavInDevice = "WavInDevice";
}  // namespace Setting

// The default background picture: the module directory and "default.bmp".
std::string DefaultPicturePath();
