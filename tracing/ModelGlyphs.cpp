#include "tracing/ModelGlyphs.h"

#include <QMutexLocker>
#include <QSemaphore>
#include <QThreadPool>

namespace {

// Grey value v of a model (0 ink .. 255 paper) as it shows on the sheet.
uint8_t FaintOf(int v)
{
    const int ink = 255 - v;
    return static_cast<uint8_t>(255 - ink * (255 - ModelGlyphs::kFaintGrey) / 255);
}

}  // namespace

ModelGlyphs::ModelGlyphs()
{
    bool complete = true;
    for (int32_t n = 0; n < PhraseTables::kPhraseCount; ++n) {
        QImage img(QStringLiteral(":/res/models/%1.png").arg(n, 2, 10, QLatin1Char('0')));
        if (img.isNull() || img.width() != kCell || img.height() != kCell * PhraseTables::CharacterCount(n)) {
            complete = false;
            continue;
        }
        m_phrases[n] = img.convertToFormat(QImage::Format_Grayscale8);
    }
    m_complete = complete;
}

QImage ModelGlyphs::Model(int32_t k) const
{
    if (k < 0 || k >= PhraseTables::kTotalCharacters) return {};
    int32_t n = 0;
    while (n + 1 < PhraseTables::kPhraseCount && PhraseTables::FirstCharacter(n + 1) <= k) ++n;
    const QImage& phrase = m_phrases[n];
    if (phrase.isNull()) return {};
    return phrase.copy(0, kCell * (k - PhraseTables::FirstCharacter(n)), kCell, kCell);
}

QImage ModelGlyphs::Faint(int32_t k) const
{
    QImage img = Model(k);
    if (img.isNull()) return img;
    for (int y = 0; y < img.height(); ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < img.width(); ++x) row[x] = FaintOf(row[x]);
    }
    return img;
}

QImage ModelGlyphs::MakeScaled(int32_t k, int size) const
{
    const QImage model = Model(k);
    if (model.isNull() || size <= 0) return {};
    const QImage grey = size == kCell ? model : model.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out(size, size, QImage::Format_RGB32);
    uint32_t lut[256];
    for (int v = 0; v < 256; ++v) {
        const uint32_t g = FaintOf(v);
        lut[v] = 0xFF000000u | (g << 16) | (g << 8) | g;
    }
    for (int y = 0; y < size; ++y) {
        const uchar* src = grey.constScanLine(y);
        auto* dst = reinterpret_cast<uint32_t*>(out.scanLine(y));
        for (int x = 0; x < size; ++x) dst[x] = lut[src[x]];
    }
    return out;
}

QImage ModelGlyphs::Scaled(int32_t k, int size) const
{
    const Key key{k, size};
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_scaled.find(key);
        if (it != m_scaled.end()) {
            m_use.splice(m_use.end(), m_use, it->second.second);
            return it->second.first;
        }
    }
    QImage img = MakeScaled(k, size);
    if (img.isNull()) return img;
    QMutexLocker lock(&m_mutex);
    auto it = m_scaled.find(key);
    if (it != m_scaled.end()) return it->second.first;
    m_use.push_back(key);
    m_scaled.emplace(key, std::make_pair(img, std::prev(m_use.end())));
    m_bytes += img.sizeInBytes();
    while (m_bytes > kBudgetBytes && m_use.size() > 1) {
        auto old = m_scaled.find(m_use.front());
        m_bytes -= old->second.first.sizeInBytes();
        m_scaled.erase(old);
        m_use.pop_front();
    }
    return img;
}

void ModelGlyphs::Prepare(const std::vector<int32_t>& characters, int size) const
{
    std::vector<int32_t> missing;
    {
        QMutexLocker lock(&m_mutex);
        for (int32_t k : characters)
            if (m_scaled.find(Key{k, size}) == m_scaled.end()) missing.push_back(k);
    }
    if (missing.empty()) return;
    QThreadPool* pool = QThreadPool::globalInstance();
    const int workers = std::max(1, std::min<int>(pool->maxThreadCount(), static_cast<int>(missing.size())));
    QSemaphore done;
    for (int w = 1; w < workers; ++w)
        pool->start([&, w] {
            for (size_t i = w; i < missing.size(); i += workers) Scaled(missing[i], size);
            done.release();
        });
    for (size_t i = 0; i < missing.size(); i += workers) Scaled(missing[i], size);
    done.acquire(workers - 1);
}
