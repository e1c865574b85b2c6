#include "platform/SettingsStore.h"

#include <QSettings>
#include <QString>

#include "platform/ModuleDirectory.h"

SettingsStore::SettingsStore() : m_settings(std::make_unique<QSettings>()) {}

SettingsStore::~SettingsStore() = default;

static QString KeyOf(const std::string& section, const std::string& key)
{
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

int32_t SettingsStore::GetProfileInt(const std::string& section, const std::string& key,
                                     int32_t defaultValue)
{
    const QVariant v = m_settings->value(KeyOf(section, key));
    if (!v.isValid()) return defaultValue;
    bool ok = false;
    const QString text = v.toString().trimmed();
    // A 32-bit value, stored signed or as its unsigned bit pattern
    // (4294967295 is -1).
    const qlonglong n = text.toLongLong(&ok, 0);
    if (!ok || n < INT32_MIN || n > static_cast<qlonglong>(UINT32_MAX)) return defaultValue;
    return static_cast<int32_t>(static_cast<uint32_t>(n));
}

void SettingsStore::WriteProfileInt(const std::string& section, const std::string& key,
                                    int32_t value)
{
    m_settings->setValue(KeyOf(section, key), value);
    m_settings->sync();
}

std::string SettingsStore::GetProfileString(const std::string& section, const std::string& key,
                                            const std::string& defaultValue)
{
    const QVariant v = m_settings->value(KeyOf(section, key));
    if (!v.isValid()) return defaultValue;
    // An unquoted value with commas reads back as a list; it was one string.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(',')).toStdString();
    return v.toString().toStdString();
}

void SettingsStore::WriteProfileString(const std::string& section, const std::string& key,
                                       const std::string& value)
{
    m_settings->setValue(KeyOf(section, key), QString::fromStdString(value));
    m_settings->sync();
}

std::string SettingsStore::FileName() const { return m_settings->fileName().toStdString(); }

std::string DefaultPicturePath() { return GetDataDirectory() + "default.bmp"; }
