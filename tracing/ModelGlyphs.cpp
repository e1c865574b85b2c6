#include "tracing/ModelGlyphs.h"

#include <QResource>
#include <QMutexLocker>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <QSemaphore>
#include <QThreadPool>
#if defined(__x86_64__)
#include <tmmintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Grey value v of a model (0 ink .. 255 paper) as it shows on the sheet:
// 255 - ink * (255 - kFaintGrey) / 255, the division by a multiply and a
// shift (exact up to 255 * 255), so that a row of them vectorises.
constexpr uint32_t FaintOf(uint32_t v)
{
    const uint32_t ink = 255 - v;
    return 255 - ((ink * (255 - ModelGlyphs::kFaintGrey) * 32897u) >> 23);
}
static_assert([] {
    for (uint32_t v = 0; v < 256; ++v)
        if (FaintOf(v) != 255 - (255 - v) * (255 - ModelGlyphs::kFaintGrey) / 255) return false;
    return true;
}());

// The area average that Qt's smooth scaling takes to shrink an image to
// less than half its size, in its 14-bit fixed point, for one grey channel
// instead of four and without the conversions there and back: output pixel
// x covers source pixels first[x] .. first[x] + taps - 1 with these weights
// (adding up to 1 << 14), the same weights down the columns.
struct AreaWeights {
    int size = 0;
    int taps = 0;
    std::vector<int> first;
    std::vector<uint32_t> weight;  // size x taps
    // Each source line lies in at most two output lines: its weight in the
    // one it starts (to) and in the next.
    std::vector<int> to;
    std::vector<uint32_t> w0, w1;
    bool valid = false;
    // The same across, four outputs at a time, for up to four taps: the
    // group's sixteen source bytes from base[g], which of them each tap
    // takes (shuffle[g]) and its weight (at most 1 << 14, so 16 bits);
    // base[g] < 0 where the group's taps do not fit in sixteen bytes.
    std::vector<int> base;
    std::vector<uint8_t> shuffle;  // groups x 16
    std::vector<int16_t> weight16;  // groups x 16
    // For a row whose ink runs from source pixel lo to hi: the outputs
    // from reachFrom[lo] up to reachTo[hi] (exclusive) see any of it.
    std::vector<int> reachFrom, reachTo;
};

// Fills in the four-at-a-time tables of a.
void GroupWeights(AreaWeights& a, int from)
{
    if (a.taps > 4) return;
    const int groups = (a.size + 3) / 4;
    a.base.assign(groups, -1);
    a.shuffle.assign(static_cast<size_t>(groups) * 16, 0);
    a.weight16.assign(static_cast<size_t>(groups) * 16, 0);
    for (int g = 0; g < groups; ++g) {
        const int base = a.first[4 * g];
        bool fits = base + 16 <= from;
        for (int j = 0; j < 4 && 4 * g + j < a.size; ++j) {
            const int x = 4 * g + j;
            for (int t = 0; t < a.taps; ++t) {
                const int at = a.first[x] - base + t;
                fits = fits && at < 16;
                a.shuffle[g * 16 + j * 4 + t] = static_cast<uint8_t>(at & 15);
                a.weight16[g * 16 + j * 4 + t] = static_cast<int16_t>(a.weight[static_cast<size_t>(x) * a.taps + t]);
            }
        }
        if (fits) a.base[g] = base;
    }
}

AreaWeights WeightsFor(int from, int size)
{
    AreaWeights a;
    a.size = size;
    if (size <= 0 || 2 * size >= from) return a;
    const int64_t step = (static_cast<int64_t>(from) << 16) / size;
    const int share = ((size << 14) + from - 1) / from;
    std::vector<std::vector<std::pair<int, uint32_t>>> taps(size);
    int64_t pos = 0;
    for (int x = 0; x < size; ++x, pos += step) {
        int i = static_cast<int>(pos >> 16);
        const int head = static_cast<int>(((0x10000 - (pos & 0xffff)) * share) >> 16);
        taps[x].emplace_back(i, head);
        int rest = (1 << 14) - head;
        for (; rest > share; rest -= share) taps[x].emplace_back(++i, share);
        taps[x].emplace_back(++i, rest);
        while (taps[x].back().second == 0) taps[x].pop_back();
        a.taps = std::max(a.taps, static_cast<int>(taps[x].size()));
    }
    a.first.resize(size);
    a.weight.assign(static_cast<size_t>(size) * a.taps, 0);
    a.to.assign(from, 0);
    a.w0.assign(from, 0);
    a.w1.assign(from, 0);
    std::vector<int> seen(from, 0);
    for (int x = 0; x < size; ++x) {
        const int first = std::min(taps[x].front().first, from - a.taps);
        a.first[x] = first;
        for (const auto& [i, w] : taps[x]) {
            // A weight past the edge, or a line in more than two outputs,
            // is a case these tables do not cover.
            if (i >= from || first < 0) return a;
            a.weight[static_cast<size_t>(x) * a.taps + (i - first)] = w;
            if (seen[i] == 0) a.to[i] = x, a.w0[i] = w;
            else if (seen[i] == 1 && a.to[i] + 1 == x) a.w1[i] = w;
            else return a;
            ++seen[i];
        }
    }
    for (int i = 0; i < from; ++i)
        if (seen[i] == 0 || (a.w1[i] != 0 && a.to[i] + 1 >= size)) return a;
    a.valid = true;
    a.reachFrom.assign(from, size);
    a.reachTo.assign(from, 0);
    for (int i = 0, x = 0; i < from; ++i) {
        while (x < size && a.first[x] + a.taps <= i) ++x;
        a.reachFrom[i] = x;
    }
    for (int i = 0, x = 0; i < from; ++i) {
        while (x < size && a.first[x] <= i) ++x;
        a.reachTo[i] = x;
    }
    GroupWeights(a, from);
    return a;
}

// One source row averaged across: h[x] as Qt keeps it between its passes.
template <int kTaps>
void AverageRow(const uchar* row, const AreaWeights& a, uint32_t* h, int x0, int x1)
{
    const int* first = a.first.data();
    const uint32_t* weight = a.weight.data();
    for (int x = x0; x < x1; ++x) {
        const uchar* p = row + first[x];
        const uint32_t* w = weight + static_cast<size_t>(x) * kTaps;
        uint32_t v = 0;
#pragma GCC unroll 16
        for (int t = 0; t < kTaps; ++t) v += p[t] * w[t];
        h[x] = v >> 4;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Outputs 4 * g0 .. 4 * g1 - 1 of AverageRow, four at a time: each
// group's source bytes shuffled into its taps, widened, multiplied by their
// weights and added in pairs, then the pairs. The same integer sums.
__attribute__((target("ssse3"))) void AverageGroups(const uchar* row, const AreaWeights& a, uint32_t* h, int g0,
                                                     int g1)
{
    const __m128i zero = _mm_setzero_si128();
    for (int g = g0; g < g1; ++g) {
        const int base = a.base[g];
        if (base < 0) {
            for (int x = 4 * g; x < std::min(4 * g + 4, a.size); ++x) {
                const uchar* p = row + a.first[x];
                const uint32_t* w = a.weight.data() + static_cast<size_t>(x) * a.taps;
                uint32_t v = 0;
                for (int t = 0; t < a.taps; ++t) v += p[t] * w[t];
                h[x] = v >> 4;
            }
            continue;
        }
        const __m128i bytes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base)),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(&a.shuffle[g * 16])));
        const __m128i* w = reinterpret_cast<const __m128i*>(&a.weight16[g * 16]);
        const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), _mm_loadu_si128(w));
        const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), _mm_loadu_si128(w + 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4 * g), _mm_srli_epi32(_mm_hadd_epi32(lo, hi), 4));
    }
}

bool HasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

void AverageRowAnyTaps(const uchar* row, const AreaWeights& a, uint32_t* h, int x0, int x1)
{
    for (int x = x0; x < x1; ++x) {
        const uchar* p = row + a.first[x];
        const uint32_t* w = a.weight.data() + static_cast<size_t>(x) * a.taps;
        uint32_t v = 0;
        for (int t = 0; t < a.taps; ++t) v += p[t] * w[t];
        h[x] = v >> 4;
    }
}

// The first and the last pixel of a row that is not bare paper (n when
// there is none), eight at a time.
int FirstInk(const uchar* row, int n)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i paper = _mm_set1_epi8(-1);
    for (; i + 16 <= n; i += 16)
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)), paper)) != 0xFFFF)
            break;
#endif
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, row + i, 8);
        if (v != ~uint64_t{0}) break;
    }
    while (i < n && row[i] == 255) ++i;
    return i;
}

int LastInk(const uchar* row, int n)
{
    int i = n;
#if defined(__SSE2__)
    const __m128i paper = _mm_set1_epi8(-1);
    for (; i >= 16; i -= 16)
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - 16)), paper)) !=
            0xFFFF)
            break;
#endif
    for (; i >= 8; i -= 8) {
        uint64_t v;
        std::memcpy(&v, row + i - 8, 8);
        if (v != ~uint64_t{0}) break;
    }
    while (i > 0 && row[i - 1] == 255) --i;
    return i - 1;
}

// The square grey cell shrunk to a.size, to the same grey as Qt's smooth
// scaling gives. Sums are kept unsigned: they reach 255 << 24. Its sums
// of products vectorise only with a 32-bit multiply, which x86-64's base
// lacks: built for AVX2 too, chosen when the processor has it. Not under
// the thread sanitizer, whose instrumented resolver would run before its
// runtime is up, while the loader relocates the program.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
QImage Shrink(const QImage& cell, const AreaWeights& a, bool faint)
{
    const int from = cell.width(), size = a.size;
    constexpr uint32_t kPaperRow = 255u << 10;  // the average over bare paper
    // Kept by each thread from one model to the next.
    thread_local std::vector<uint32_t> sums, paperWeight, h;
    sums.assign(static_cast<size_t>(size + 1) * size, 0);
    paperWeight.assign(size + 1, 0);
    h.resize(static_cast<size_t>(size + 3) / 4 * 4);  // whole groups of four
    for (int r = 0; r < from; ++r) {
        const uchar* row = cell.constScanLine(r);
        const uint32_t w0 = a.w0[r], w1 = a.w1[r];
        const int y = a.to[r];
        // Most of a model is bare paper, whose average is known: whole rows
        // of it, and on the others the outputs left and right of the ink.
        // Every row's weight goes to the paper's share of its outputs; the
        // sums keep what the ink takes from it, in the outputs that see
        // any. Added up modulo 2^32 that is the same sum to the bit, since
        // the whole never exceeds 32 bits.
        paperWeight[y] += w0;
        paperWeight[y + 1] += w1;
        const int lo = FirstInk(row, from);
        if (lo == from) continue;
        const int hi = LastInk(row, from);
        int x0 = a.reachFrom[lo], x1 = a.reachTo[hi];
#if defined(__x86_64__) && defined(__GNUC__)
        if (!a.base.empty() && HasSsse3()) {
            // Whole groups round the ink: those outside it are bare paper,
            // whose average they give exactly.
            AverageGroups(row, a, h.data(), x0 / 4, (x1 + 3) / 4);
            x0 = x0 / 4 * 4;
            x1 = std::min(size, (x1 + 3) / 4 * 4);
        } else
#endif
        switch (a.taps) {
        case 3: AverageRow<3>(row, a, h.data(), x0, x1); break;
        case 4: AverageRow<4>(row, a, h.data(), x0, x1); break;
        case 5: AverageRow<5>(row, a, h.data(), x0, x1); break;
        case 6: AverageRow<6>(row, a, h.data(), x0, x1); break;
        case 7: AverageRow<7>(row, a, h.data(), x0, x1); break;
        case 8: AverageRow<8>(row, a, h.data(), x0, x1); break;
        default: AverageRowAnyTaps(row, a, h.data(), x0, x1); break;
        }
        uint32_t* __restrict s0 = sums.data() + static_cast<size_t>(y) * size;
        const uint32_t* __restrict hv = h.data();
        for (int x = x0; x < x1; ++x) s0[x] += (hv[x] - kPaperRow) * w0;
        if (w1 != 0) {
            uint32_t* __restrict s1 = s0 + size;
            for (int x = x0; x < x1; ++x) s1[x] += (hv[x] - kPaperRow) * w1;
        }
    }
    QImage out(size, size, QImage::Format_Grayscale8);
    for (int y = 0; y < size; ++y) {
        const uint32_t* s = sums.data() + static_cast<size_t>(y) * size;
        const uint32_t paper = kPaperRow * paperWeight[y];
        uchar* o = out.scanLine(y);
        if (faint)
            for (int x = 0; x < size; ++x) o[x] = static_cast<uchar>(FaintOf((s[x] + paper) >> 24));
        else
            for (int x = 0; x < size; ++x) o[x] = static_cast<uchar>((s[x] + paper) >> 24);
    }
    return out;
}

// The model scaled, each grey then tinted faint when asked: in the
// shrink's last pass, which writes every pixel anyway.
QImage ScaledTinted(const QImage& model, int size, bool faint)
{
    if (model.isNull() || size <= 0) return {};
    // The weights of the size asked for last, kept by each thread: a zoom
    // asks for one size of every model.
    thread_local AreaWeights a;
    QImage out;
    if (size != model.width()) {
        if (a.size != size || static_cast<int>(a.to.size()) != model.width()) a = WeightsFor(model.width(), size);
        if (model.format() == QImage::Format_Grayscale8 && model.width() == model.height() && a.valid)
            return Shrink(model, a, faint);
        out = model.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        out = model;
    }
    if (faint)
        for (int y = 0; y < out.height(); ++y) {
            uchar* row = out.scanLine(y);  // a full-size model is copied first
            for (int x = 0; x < out.width(); ++x) row[x] = static_cast<uchar>(FaintOf(row[x]));
        }
    return out;
}

}  // namespace

QImage ModelGlyphs::ScaledGrey(const QImage& model, int size) { return ScaledTinted(model, size, false); }

ModelGlyphs::ModelGlyphs()
{
    // Only the sizes are read here: the pixels are unpacked when needed.
    bool complete = true;
    for (int32_t n = 0; n < PhraseTables::kPhraseCount && complete; ++n) {
        const QResource res(ResourcePath(n));
        complete = res.isValid() && res.uncompressedSize() == qint64(kCell) * kCell * PhraseTables::CharacterCount(n);
    }
    m_complete = complete;
}

QString ModelGlyphs::ResourcePath(int32_t n)
{
    return QStringLiteral(":/res/models/%1.grey").arg(n, 2, 10, QLatin1Char('0'));
}

QImage ModelGlyphs::Decode(int32_t n)
{
    const QResource res(ResourcePath(n));
    const int height = kCell * PhraseTables::CharacterCount(n);
    if (!res.isValid() || res.uncompressedSize() != qint64(kCell) * height) return {};
    // The image keeps the unpacked bytes it lies on rather than a copy.
    auto* bytes = new QByteArray(res.uncompressedData());
    if (bytes->size() != qsizetype(kCell) * height) {
        delete bytes;
        return {};
    }
    return QImage(
        reinterpret_cast<const uchar*>(bytes->constData()), kCell, height, kCell, QImage::Format_Grayscale8,
        [](void* info) { delete static_cast<QByteArray*>(info); }, bytes);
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
        for (int x = 0; x < img.width(); ++x) row[x] = static_cast<uchar>(FaintOf(row[x]));
    }
    return img;
}

QImage ModelGlyphs::MakeScaled(const QImage& model, int size)
{
    return ScaledTinted(model, size, true);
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
                // A view of the cell within the phrase, not a copy of it.
                const QImage model(phrase.constScanLine(kCell * (k - PhraseTables::FirstCharacter(n))), kCell, kCell,
                                   phrase.bytesPerLine(), QImage::Format_Grayscale8);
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
