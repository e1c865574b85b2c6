#pragma once
// The application profile: integer and string settings by section and key.
// Kept as an interface so that the parts that read settings (the wave
// device, the background view) need no window framework to be tested.
#include <cstdint>
#include <string>

class Profile {
public:
    virtual ~Profile() = default;
    // The stored value, or the default when it is missing or unreadable.
    virtual int32_t GetProfileInt(const std::string& section, const std::string& key,
                                  int32_t defaultValue) = 0;
    virtual void WriteProfileInt(const std::string& section, const std::string& key,
                                 int32_t value) = 0;
    virtual std::string GetProfileString(const std::string& section, const std::string& key,
                                         const std::string& defaultValue) = 0;
    virtual void WriteProfileString(const std::string& section, const std::string& key,
                                    const std::string& value) = 0;
};
