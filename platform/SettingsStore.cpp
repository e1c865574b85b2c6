#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <limits>

#include "platform/ModuleDirectory.h"
#include "core/RegularFile.h"

namespace {

QString KeyOf(const std::string& section, const std::string& key)
{
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

// Where QSettings keeps the application's file for the current user.
std::string UserSettingsFile()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return (dir + QLatin1Char('/') + QCoreApplication::organizationName() + QLatin1Char('/') +
            QCoreApplication::applicationName() + QStringLiteral(".conf"))
        .toStdString();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<int32_t> ParseProfileInt(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    // Accumulated up to just beyond the 32-bit unsigned range; every digit
    // after that only confirms that the value is beyond it.
    constexpr uint64_t kBeyond = uint64_t{std::numeric_limits<uint32_t>::max()} + 1;
    uint64_t magnitude = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        if (magnitude < kBeyond) magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (magnitude > kBeyond) magnitude = kBeyond;
    }
    if (negative) {
        if (magnitude > uint64_t{1} << 31) return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
    }
    if (magnitude >= kBeyond) return std::numeric_limits<int32_t>::max();
    // Up to 2^32 - 1 the stored bit pattern, as a DWORD holds it.
    return static_cast<int32_t>(static_cast<uint32_t>(magnitude));
}

SettingsStore::SettingsStore() : m_fileName(UserSettingsFile())
{
    // Looked at before QSettings opens it: opening a FIFO without a writer
    // would stop the program before its window appears.
    if (RegularFile::KindOf(m_fileName) != RegularFile::Kind::Other)
        m_settings = std::make_unique<QSettings>(QString::fromStdString(m_fileName), QSettings::IniFormat);
}

SettingsStore::~SettingsStore() = default;

bool SettingsStore::FileStillUsable()
{
    if (!m_settings) return false;
    if (RegularFile::KindOf(m_fileName) != RegularFile::Kind::Other) return true;
    // Every write is synced at once, so nothing is pending: the values read
    // so far move to memory and the file is never touched again.
    for (const QString& key : m_settings->allKeys()) {
        const QVariant v = m_settings->value(key);
        m_memory[key.toStdString()] = v.typeId() == QMetaType::QStringList
                                          ? v.toStringList().join(QLatin1Char(',')).toStdString()
                                          : v.toString().toStdString();
    }
    m_settings.reset();
    return false;
}

std::optional<std::string> SettingsStore::Stored(const std::string& section, const std::string& key) const
{
    if (!m_settings) {
        const auto it = m_memory.find(section + "/" + key);
        if (it == m_memory.end()) return std::nullopt;
        return it->second;
    }
    const QVariant v = m_settings->value(KeyOf(section, key));
    if (!v.isValid()) return std::nullopt;
    // An unquoted value with commas reads back as a list; it was one string.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(',')).toStdString();
    return v.toString().toStdString();
}

void SettingsStore::Store(const std::string& section, const std::string& key, const std::string& text)
{
    if (!FileStillUsable()) {
        m_memory[section + "/" + key] = text;
        return;
    }
    m_settings->setValue(KeyOf(section, key), QString::fromStdString(text));
    m_settings->sync();
}

int32_t SettingsStore::GetProfileInt(const std::string& section, const std::string& key,
                                     int32_t defaultValue)
{
    const std::optional<std::string> text = Stored(section, key);
    if (!text) return defaultValue;
    return ParseProfileInt(*text).value_or(defaultValue);
}

void SettingsStore::WriteProfileInt(const std::string& section, const std::string& key,
                                    int32_t value)
{
    Store(section, key, std::to_string(value));
}

std::string SettingsStore::GetProfileString(const std::string& section, const std::string& key,
                                            const std::string& defaultValue)
{
    return Stored(section, key).value_or(defaultValue);
}

void SettingsStore::WriteProfileString(const std::string& section, const std::string& key,
                                       const std::string& value)
{
    Store(section, key, value);
}

std::string SettingsStore::FileName() const { return m_fileName; }

std::string DefaultPicturePath() { return GetDataDirectory() + "default.bmp"; }
