#pragma once
// The per-user settings file, in the native format of the platform: on Linux
// $XDG_CONFIG_HOME/Talvix/Velmora.conf, one group per section.
#include <memory>

#include "core/Profile.h"
#include "core/SettingKeys.h"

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

// The default background picture: the module directory and "default.bmp".
std::string DefaultPicturePath();
