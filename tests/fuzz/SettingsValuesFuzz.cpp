// A hand-edited settings file: the fuzzer's bytes are the file, read by
// the settings store as the program reads it at start-up. Every option
// lands within its range, every integer read agrees with an independent
// reading of its text, and strings come back whatever they hold.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "FuzzQt.h"
#include "FuzzSupport.h"
#include "core/RecitationSettings.h"
#include "platform/SettingsStore.h"

namespace {

QTemporaryDir* g_config = nullptr;

// The reading the store promises, by the C library: decimal (or "0x"
// hexadecimal), the 32 bits of what fits them, the nearest end beyond.
std::optional<int32_t> Expected(std::string text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.erase(text.begin());
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::string digits = text;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.erase(0, 1);
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.erase(0, 2);
    }
    if (digits.empty()) return std::nullopt;
    for (const char c : digits) {
        const bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c));
        if (!ok) return std::nullopt;
    }
    errno = 0;
    const long long v = std::strtoll(((text[0] == '-') ? "-" + digits : digits).c_str(), nullptr, base);
    const bool overflow = errno == ERANGE;
    const bool negative = text[0] == '-';
    if (negative) {
        if (overflow || v < INT32_MIN) return INT32_MIN;
        return static_cast<int32_t>(v);
    }
    if (overflow || v > static_cast<long long>(UINT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QTemporaryDir config;
    g_config = &config;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    fuzz::StartQt(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The integer reading alone, on the raw bytes.
    const std::string raw(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(ParseProfileInt(raw) == Expected(raw));

    SettingsStore probe;
    const QString name = QString::fromStdString(probe.FileName());
    QDir().mkpath(QFileInfo(name).path());
    {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    SettingsStore store;
    FUZZ_CHECK(store.UsesFile());
    const RecitationOptions o = ReadRecitationOptions(store);
    for (const StoredOption& s : StoredRecitationOptions()) FUZZ_CHECK(s.spec->Holds(o.*s.field));
    FUZZ_CHECK(o.repeatOption == 0);
    (void)store.GetProfileString("Reading", "Picture", "default");

    // Every value the file holds, as an integer: what the text says.
    QSettings file(name, QSettings::IniFormat);
    for (const QString& key : file.allKeys()) {
        const QVariant v = file.value(key);
        if (v.typeId() == QMetaType::QStringList) continue;
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        if (slash < 0) continue;
        const std::string section = key.left(slash).toStdString(), entry = key.mid(slash + 1).toStdString();
        const int32_t got = store.GetProfileInt(section, entry, 424242);
        FUZZ_CHECK(got == Expected(v.toString().toStdString()).value_or(424242));
    }
    // A written value reads back as written, through the file.
    Option::kSpeedValue.Write(store, o.speedValue);
    FUZZ_CHECK(SettingsStore().GetProfileInt(Option::kSpeedValue.section, Option::kSpeedValue.key, -7) == o.speedValue);
    return 0;
}
