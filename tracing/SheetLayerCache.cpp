#include "tracing/SheetLayerCache.h"

#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "tracing/SheetLayout.h"

namespace {

// Device pixels round the ink's bounds that its soft edge may reach, as
// the view allows when it paints a changed box again.
constexpr int kInkMargin = 1;
// Sheet units round the field column that its text may reach.
constexpr double kFieldSpill = 2;
constexpr int kTilesPerThread = 4;

}  // namespace

bool SheetLayerCache::SameLayer(const SheetToDevice& map) const
{
    return map.scale == m_scale && map.dx - std::round(map.dx) == m_fx && map.dy - std::round(map.dy) == m_fy;
}

void SheetLayerCache::Clear()
{
    m_tiles.clear();
    m_bytes = 0;
    m_scale = 0;
}

void SheetLayerCache::Invalidate(const SheetBox& box)
{
    if (box.IsEmpty() || m_tiles.empty()) return;
    const SheetToDevice layer{m_scale, m_fx, m_fy};
    const QRect changed = layer.Map(box).toAlignedRect().adjusted(-kInkMargin, -kInkMargin, kInkMargin, kInkMargin);
    for (auto& [index, tile] : m_tiles) {
        const QRect rect(index.first * kTile, index.second * kTile, kTile, kTile);
        const QRect part = changed.intersected(rect).translated(-rect.topLeft());
        if (!part.isEmpty()) tile.dirty = tile.dirty.united(part);
    }
}

void SheetLayerCache::Compose(QImage& target, const QRect& area, const SheetToDevice& map, const SheetScene& scene)
{
    const QRect a = area.intersected(QRect(0, 0, target.width(), target.height()));
    if (a.isEmpty()) return;
    if (!SameLayer(map)) {
        Clear();
        m_scale = map.scale;
        m_fx = map.dx - std::round(map.dx);
        m_fy = map.dy - std::round(map.dy);
    }
    const int ox = static_cast<int>(std::lround(map.dx - m_fx));
    const int oy = static_cast<int>(std::lround(map.dy - m_fy));
    const SheetToDevice layer{m_scale, m_fx, m_fy};
    const QRect wanted = a.translated(-ox, -oy);

    // Beyond the paper and the ink there is only desk: no tiles there.
    SheetBox inked = SheetLayout::Sheet();
    if (scene.strokes)
        for (const SheetStroke& s : *scene.strokes) inked = inked.United(s.shape.bounds);
    const QRect extent = layer.Map(inked).toAlignedRect().adjusted(-2 * kInkMargin, -2 * kInkMargin, 2 * kInkMargin,
                                                                   2 * kInkMargin);
    const QRect shown = wanted.intersected(extent);

    // Copied from a row of desk, which is quicker than a loop of stores.
    const auto desk = static_cast<uint32_t>(SheetRenderer::DeskColour().rgb());
    if (m_desk.size() < static_cast<size_t>(target.width())) m_desk.assign(target.width(), desk);
    uchar* const bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    const auto fillDesk = [&](int y, int from, int to) {
        if (to > from) std::memcpy(bits + y * stride + from * 4, m_desk.data(), (to - from) * 4);
    };
    for (int y = a.top(); y <= a.bottom(); ++y) {
        const int ly = y - oy;
        if (shown.isEmpty() || ly < shown.top() || ly > shown.bottom()) {
            fillDesk(y, a.left(), a.right() + 1);
            continue;
        }
        fillDesk(y, a.left(), shown.left() + ox);
        fillDesk(y, shown.right() + 1 + ox, a.right() + 1);
    }

    if (!shown.isEmpty()) {
        const auto floorDiv = [](int v) { return v >= 0 ? v / kTile : -((-v + kTile - 1) / kTile); };
        const int c0 = floorDiv(shown.left()), c1 = floorDiv(shown.right());
        const int r0 = floorDiv(shown.top()), r1 = floorDiv(shown.bottom());
        ++m_clock;
        std::vector<std::pair<Index, Tile*>> use;
        std::vector<std::pair<Index, Tile*>> work;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                auto [it, fresh] = m_tiles.try_emplace({c, r});
                Tile& tile = it->second;
                if (fresh) {
                    tile.image = QImage(kTile, kTile, QImage::Format_RGB32);
                    tile.dirty = tile.image.rect();
                    m_bytes += tile.image.sizeInBytes();
                }
                tile.used = m_clock;
                use.emplace_back(it->first, &tile);
                if (!tile.dirty.isEmpty()) work.emplace_back(it->first, &tile);
            }
        if (!work.empty()) {
            SheetScene finished = scene;
            finished.live = nullptr;
            if (finished.models && work.size() > 1) {
                // Every model these tiles show, scaled once over the threads
                // rather than by whichever tile meets it first.
                std::vector<int32_t> visible;
                const SheetBox region = layer.Unmap(QRectF(shown));
                for (int32_t k = 0; k < PhraseTables::kTotalCharacters; ++k)
                    if (SheetLayout::ModelBox(k).Intersects(region)) visible.push_back(k);
                m_renderer.Models().Prepare(visible, static_cast<int>(std::lround(SheetLayout::kModelSize * m_scale)));
            }
            std::atomic<size_t> next{0};
            auto paint = [&] {
                for (size_t i; (i = next.fetch_add(1)) < work.size();) {
                    const auto [index, tile] = work[i];
                    const SheetToDevice tileMap{m_scale, m_fx - index.first * kTile, m_fy - index.second * kTile};
                    m_renderer.Render(tile->image, tile->dirty, tileMap, finished);
                    tile->dirty = QRect();
                }
            };
            QThreadPool* pool = QThreadPool::globalInstance();
            // A thread for every few tiles: each thread that paints keeps
            // memory of its own, not worth it for a window's worth of tiles.
            const int helpers = std::min<int>(std::max(0, pool->maxThreadCount() - 1),
                                              static_cast<int>(work.size() - 1) / kTilesPerThread);
            QSemaphore done;
            for (int h = 0; h < helpers; ++h)
                pool->start([&] {
                    paint();
                    done.release();
                });
            paint();
            done.acquire(helpers);
            m_painted += static_cast<int64_t>(work.size());
        }
        for (const auto& [index, tile] : use) {
            const QRect rect(index.first * kTile, index.second * kTile, kTile, kTile);
            const QRect part = rect.intersected(shown);
            const int bytes = part.width() * 4;
            const uchar* from = tile->image.constBits();
            const qsizetype tileStride = tile->image.bytesPerLine();
            for (int y = part.top(); y <= part.bottom(); ++y)
                std::memcpy(bits + (y + oy) * stride + (part.left() + ox) * 4,
                            from + (y - rect.top()) * tileStride + (part.left() - rect.left()) * 4, bytes);
        }
        Evict(QRect(QPoint(c0, r0), QPoint(c1, r1)));
    }

    // The wish, date and name are painted afresh over the tiles: glyphs
    // are placed to a fraction of a pixel, and that fraction, computed from
    // the tile's corner rather than the view's, can round the other way.
    const QRect fields = map.Map(SheetLayout::Column(SheetLayout::kFieldColumn).Grown(kFieldSpill))
                             .toAlignedRect()
                             .intersected(a);
    if (!fields.isEmpty()) {
        SheetScene finished = scene;
        finished.live = nullptr;
        m_renderer.Render(target, fields, map, finished);
    }
    if (scene.live) m_renderer.RenderInk(target, a, map, *scene.live);
}

void SheetLayerCache::Evict(const QRect& keep)
{
    while (m_bytes > m_budget) {
        auto oldest = m_tiles.end();
        for (auto it = m_tiles.begin(); it != m_tiles.end(); ++it)
            if (!keep.contains(it->first.first, it->first.second) &&
                (oldest == m_tiles.end() || it->second.used < oldest->second.used))
                oldest = it;
        if (oldest == m_tiles.end()) return;
        m_bytes -= oldest->second.image.sizeInBytes();
        m_tiles.erase(oldest);
    }
}
