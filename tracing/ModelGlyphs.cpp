#include "tracing/ModelGlyphs.h"

#include <QImageReader>
#include <QMutexLocker>
#include <algorithm>
#include <atomic>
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
    // Only the sizes are read here: the pixels are decoded when needed.
    bool complete = true;
    for (int32_t n = 0; n < PhraseTables::kPhraseCount && complete; ++n) {
        QImageReader reader(QStringLiteral(":/res/models/%1.png").arg(n, 2, 10, QLatin1Char('0')));
        complete = reader.canRead() && reader.size() == QSize(kCell, kCell * PhraseTables::CharacterCount(n));
    }
    m_complete = complete;
}

QImage ModelGlyphs::Decode(int32_t n)
{
    QImage img(QStringLiteral(":/res/models/%1.png").arg(n, 2, 10, QLatin1Char('0')));
    if (img.isNull() || img.width() != kCell || img.height() != kCell * PhraseTables::CharacterCount(n)) return {};
    return img.convertToFormat(QImage::Format_Grayscale8);
}

int32_t ModelGlyphs::PhraseOf(int32_t k)
{
    int32_t n = 0;
    while (n + 1 < PhraseTables::kPhraseCount && PhraseTables::FirstCharacter(n + 1) <= k) ++n;
    return n;
}

QImage ModelGlyphs::Phrase(int32_t n) const
{
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_decoded.begin(); it != m_decoded.end(); ++it)
            if (it->first == n) {
                m_decoded.splice(m_decoded.end(), m_decoded, it);
                return m_decoded.back().second;
            }
    }
    QImage img = Decode(n);
    QMutexLocker lock(&m_mutex);
    m_decoded.emplace_back(n, img);
    while (m_decoded.size() > kDecodedKept) m_decoded.pop_front();
    return img;
}

QImage ModelGlyphs::Model(int32_t k) const
{
    if (k < 0 || k >= PhraseTables::kTotalCharacters) return {};
    const int32_t n = PhraseOf(k);
    const QImage phrase = Phrase(n);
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

QImage ModelGlyphs::MakeScaled(const QImage& model, int size)
{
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
    return Keep(k, size, MakeScaled(Model(k), size));
}

QImage ModelGlyphs::Keep(int32_t k, int size, QImage img) const
{
    if (img.isNull()) return img;
    const Key key{k, size};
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

void ModelGlyphs::Prepare(const std::vector<int32_t>& characters, int size, QThreadPool* given) const
{
    // By phrase, so that each phrase is decoded once, by one thread.
    std::vector<std::vector<int32_t>> missing(PhraseTables::kPhraseCount);
    int32_t phrases = 0;
    {
        QMutexLocker lock(&m_mutex);
        for (int32_t k : characters)
            if (k >= 0 && k < PhraseTables::kTotalCharacters && m_scaled.find(Key{k, size}) == m_scaled.end()) {
                std::vector<int32_t>& of = missing[PhraseOf(k)];
                if (of.empty()) ++phrases;
                of.push_back(k);
            }
    }
    if (phrases == 0) return;
    std::vector<int32_t> order;
    for (int32_t n = 0; n < PhraseTables::kPhraseCount; ++n)
        if (!missing[n].empty()) order.push_back(n);
    // The phrases with most characters first, so that no thread is left
    // with a long one at the end.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return missing[a].size() > missing[b].size(); });
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < order.size();) {
            const int32_t n = order[i];
            const QImage phrase = Decode(n);
            if (phrase.isNull()) continue;
            for (int32_t k : missing[n]) {
                const QImage model = phrase.copy(0, kCell * (k - PhraseTables::FirstCharacter(n)), kCell, kCell);
                Keep(k, size, MakeScaled(model, size));
            }
        }
    };
    QThreadPool* pool = given ? given : QThreadPool::globalInstance();
    // A thread for every two phrases or so: a thread that decodes keeps
    // memory of its own afterwards.
    const int helpers = std::max(0, std::min<int>(pool->maxThreadCount(), (phrases + 1) / 2) - 1);
    QSemaphore done;
    for (int w = 0; w < helpers; ++w)
        pool->start([&] {
            work();
            done.release();
        });
    work();
    done.acquire(helpers);
}

void ModelGlyphs::Release() const
{
    QMutexLocker lock(&m_mutex);
    m_scaled.clear();
    m_use.clear();
    m_bytes = 0;
    m_decoded.clear();
}

qint64 ModelGlyphs::KeptBytes() const
{
    QMutexLocker lock(&m_mutex);
    qint64 bytes = m_bytes;
    for (const auto& d : m_decoded) bytes += d.second.sizeInBytes();
    return bytes;
}
