#pragma once
// Clips of a quiet tone for all 54 phrases in a temporary module directory,
// for the main frame to recite while the test lasts.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

#include "platform/ModuleDirectory.h"

struct ToneClips {
    explicit ToneClips(uint32_t samples)
    {
        QByteArray clip;
        const uint32_t length = samples * 2;
        clip.append(reinterpret_cast<const char*>(&length), 4);
        for (uint32_t i = 0; i < samples; ++i) {
            const int16_t v = static_cast<int16_t>((i % 50) * 40 - 1000);
            clip.append(reinterpret_cast<const char*>(&v), 2);
        }
        for (int n = 0; n < 54; ++n) {
            QFile f(dir.path() + QStringLiteral("/V%1.KVV").arg(n, 2, 10, QLatin1Char('0')));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(clip);
        }
        SetModuleDirectoryForTesting(dir.path().toStdString());
    }
    ~ToneClips() { SetModuleDirectoryForTesting(""); }
    ToneClips(const ToneClips&) = delete;
    ToneClips& operator=(const ToneClips&) = delete;
    QTemporaryDir dir;
};
