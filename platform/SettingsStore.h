#pragma once
// The per-user settings file, in the native format of the platform: on Linux
// $XDG_CONFIG_HOME/Talvix/Velmora.conf, one group per section.
//
// A settings file that exists but is not a regular file (a FIFO, a device,
// a folder) is neither read nor written: the program starts with the
// defaults, and what the user changes holds for the rest of the run only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
    // False when the file is not a regular file and the settings are kept
    // in memory for this run alone.
    bool UsesFile() const { return m_settings != nullptr; }

private:
    // Drops the file for the rest of the run when something other than a
    // regular file has taken its place; true while the file is still used.
    bool FileStillUsable();
    std::optional<std::string> Stored(const std::string& section, const std::string& key) const;
    void Store(const std::string& section, const std::string& key, const std::string& text);

    std::string m_fileName;
    std::unique_ptr<QSettings> m_settings;
    std::map<std::string, std::string> m_memory;  // "section/key" -> text, without a file
};

// An integer setting as written in the file: decimal, optionally signed,
// leading zeros being plain zeros (never octal), or hexadecimal after "0x";
// blanks around it are ignored. A value that fits 32 bits, signed or as its
// unsigned bit pattern (4294967295 is -1), is those 32 bits; one beyond is
// taken at the nearest end of the 32-bit range. Nothing when the text is
// not a number.
std::optional<int32_t> ParseProfileInt(std::string_view text);

// The default background picture: the module directory and "default.bmp".
std::string DefaultPicturePath();
