#include "tracing/SheetLayerCache.h"

#include <QSemaphore>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "tracing/MappedPixels.h"
#include "tracing/SheetLayout.h"

namespace {

// Device pixels round the ink's bounds that its soft edge may reach, as
// the view allows when it paints a changed box again.
constexpr int kInkMargin = 1;
// Sheet units round the field column that its text may reach.
constexpr double kFieldSpill = 2;
// Tiles to a thread that paints them (and scales models for them). Each
// thread keeps about a MiB of the allocator's for good once it has decoded
// and painted, so that a window's worth of tiles is painted on two or
// three and only a view as large as a screen on every processor.
constexpr int kTilesPerThread = 8;
// Areas at least this large are written past the caches: a whole view, not
// the few rows under the pen, which are shown (read) again at once.
constexpr qint64 kStreamBytes = 1ll << 20;
// Rows ahead of the one being copied whose tile pixels are asked for.
constexpr int kPrefetchRows = 4;
// Bytes of the target to each thread that copies it, and the rows it takes
// at a time.
constexpr qint64 kBytesPerCopier = 2ll << 20;
constexpr int kCopyBand = 32;

SheetBox FieldColumn() { return SheetLayout::Column(SheetLayout::kFieldColumn).Grown(kFieldSpill); }

bool SameFields(const SheetFields& a, const SheetFields& b)
{
    return a.wish == b.wish && a.date == b.date && a.name == b.name;
}

}  // namespace

bool SheetLayerCache::SameLayer(const SheetToDevice& map) const
{
    return map.scale == m_scale && map.dx - std::round(map.dx) == m_fx && map.dy - std::round(map.dy) == m_fy;
}

void SheetLayerCache::DropTiles()
{
    m_tiles.clear();
    m_bytes = 0;
    m_scale = 0;
}

void SheetLayerCache::Clear()
{
    DropTiles();
    m_fieldPicture = FieldPicture();
    m_work.clear();
    m_rows = decltype(m_rows)();
}

void SheetLayerCache::Release()
{
    Clear();
    m_pool.waitForDone();  // which also ends its threads
}

QRect SheetLayerCache::FieldArea(const SheetToDevice& map, const QRect& bounds)
{
    return map.Map(FieldColumn()).toAlignedRect().intersected(bounds);
}

void SheetLayerCache::Invalidate(const SheetBox& box)
{
    if (box.IsEmpty()) return;
    if (box.Intersects(FieldColumn())) m_fieldPicture = FieldPicture();
    if (m_tiles.empty()) return;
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
        DropTiles();  // the field column is painted for a map of its own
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
    const auto floorDiv = [](int v) { return v >= 0 ? v / kTile : -((-v + kTile - 1) / kTile); };
    const int c0 = floorDiv(shown.left()), c1 = floorDiv(shown.right());
    const int r0 = floorDiv(shown.top()), r1 = floorDiv(shown.bottom());
    const int columns = c1 - c0 + 1;
    // The wish, date and name are painted afresh for the target's own map:
    // glyphs are placed to a fraction of a pixel, and that fraction,
    // computed from a tile's corner rather than the view's, can round the
    // other way. Kept for a repaint at the same map, and then copied with
    // the tiles, row by row.
    const QRect column = FieldArea(map, QRect(0, 0, target.width(), target.height()));
    const QRect fields = column.intersected(a);
    FieldPicture& kept = m_fieldPicture;
    // The whole column lies where the tiles are copied: a picture of it is
    // copied with them, row by row.
    const bool columnOverTiles = !fields.isEmpty() && fields == column && !shown.isEmpty() &&
                                 fields.top() >= shown.top() + oy && fields.bottom() <= shown.bottom() + oy;
    bool keptValid = !fields.isEmpty() && !kept.image.isNull() && kept.rect == column && kept.map.scale == map.scale &&
                     kept.map.dx == map.dx && kept.map.dy == map.dy && SameFields(kept.fields, scene.fields) &&
                     kept.image.size() == column.size() && !shown.isEmpty() && fields.top() >= shown.top() + oy &&
                     fields.bottom() <= shown.bottom() + oy;
    const auto paintFields = [&] {
        MappedPixels::Fence();
        SheetScene finished = scene;
        finished.live = nullptr;
        m_renderer.Render(target, fields, map, finished);
        if (fields == column) {
            // The whole column painted: kept for the next time.
            kept.image = MappedPixels::Image(column.width(), column.height());
            for (int y = 0; y < column.height(); ++y)
                std::memcpy(kept.image.scanLine(y),
                            reinterpret_cast<const uint32_t*>(target.constScanLine(y + column.top())) + column.left(),
                            static_cast<size_t>(column.width()) * 4);
            kept.rect = column;
            kept.map = map;
            kept.fields = scene.fields;
        }
    };

    // The tiles under the area, row by row.
    std::vector<Tile*> grid;

    if (!shown.isEmpty()) {
        ++m_clock;
        grid.reserve(static_cast<size_t>(columns) * (r1 - r0 + 1));
        std::vector<std::pair<Index, Tile*>> work;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                auto [it, fresh] = m_tiles.try_emplace({c, r});
                Tile& tile = it->second;
                if (fresh) tile.dirty = QRect(0, 0, kTile, kTile);
                tile.used = m_clock;
                grid.push_back(&tile);
                if (tile.dirty.isEmpty()) continue;
                m_bytes -= static_cast<qint64>(tile.pixels.Bytes());
                work.emplace_back(it->first, &tile);
            }
        if (!work.empty()) {
            m_pool.setMaxThreadCount(std::clamp(1 + static_cast<int>(work.size() - 1) / kTilesPerThread, 1,
                                                std::max(1, QThread::idealThreadCount())));
            SheetScene finished = scene;
            finished.live = nullptr;
            // The field column of a tile is never shown: every Compose
            // paints it afresh or from its own picture over the tiles.
            finished.fields = SheetFields();
            if (finished.models && work.size() > 1) {
                // Every model these tiles show, scaled once over the threads
                // rather than by whichever tile meets it first.
                std::vector<int32_t> visible;
                const SheetBox region = layer.Unmap(QRectF(shown));
                for (int32_t k = 0; k < PhraseTables::kTotalCharacters; ++k)
                    if (SheetLayout::ModelBox(k).Intersects(region)) visible.push_back(k);
                m_renderer.Models().Prepare(visible, static_cast<int>(std::lround(SheetLayout::kModelSize * m_scale)),
                                            &m_pool);
            }
            // The strokes each tile may show, picked once by their bounds
            // rather than by every tile from all of them.
            std::vector<std::vector<int32_t>> strokesOf;
            if (finished.strokes && work.size() > 1) {
                strokesOf.resize(static_cast<size_t>(columns) * (r1 - r0 + 1));
                const std::vector<SheetStroke>& strokes = *finished.strokes;
                // A pixel a little beyond the bounds, as a whole number even
                // for a stroke stored far off the sheet.
                const auto pixel = [](double v, double out) {
                    return static_cast<int>(std::clamp(v + out, -1e9, 1e9));
                };
                for (size_t i = 0; i < strokes.size(); ++i) {
                    const SheetBox& b = strokes[i].shape.bounds;
                    if (b.IsEmpty()) continue;
                    const QRectF r = layer.Map(b);
                    const int sc0 = std::max(c0, floorDiv(pixel(std::floor(r.left()), -1)));
                    const int sc1 = std::min(c1, floorDiv(pixel(std::ceil(r.right()), 1)));
                    const int sr0 = std::max(r0, floorDiv(pixel(std::floor(r.top()), -1)));
                    const int sr1 = std::min(r1, floorDiv(pixel(std::ceil(r.bottom()), 1)));
                    for (int rr = sr0; rr <= sr1; ++rr)
                        for (int cc = sc0; cc <= sc1; ++cc)
                            strokesOf[static_cast<size_t>(rr - r0) * columns + (cc - c0)].push_back(
                                static_cast<int32_t>(i));
                }
            }
            const int threads = m_pool.maxThreadCount();
            while (static_cast<int>(m_work.size()) < threads) m_work.push_back(std::make_unique<PackedTile::Workspace>());
            std::atomic<size_t> next{0};
            const QRect whole(0, 0, kTile, kTile);
            auto paint = [&](int slot) {
                PackedTile::Workspace& space = *m_work[static_cast<size_t>(slot)];
                QImage pixels(reinterpret_cast<uchar*>(space.Pixels()), kTile, kTile,
                              PackedTile::Workspace::kStride * 4, QImage::Format_RGB32);
                for (size_t i; (i = next.fetch_add(1)) < work.size();) {
                    const auto [index, tile] = work[i];
                    const SheetToDevice tileMap{m_scale, m_fx - index.first * kTile, m_fy - index.second * kTile};
                    // Painted over what it showed where it changed.
                    if (tile->dirty != whole) tile->pixels.Unpack(space);
                    SheetScene part = finished;
                    if (!strokesOf.empty())
                        part.only = &strokesOf[static_cast<size_t>(index.second - r0) * columns + (index.first - c0)];
                    m_renderer.Render(pixels, tile->dirty, tileMap, part);
                    tile->dirty = QRect();
                    tile->pixels.Pack(space);
                }
            };
            // The column painted while the helpers start on the tiles, by
            // the thread whose fonts are ready.
            OnThreads(threads, paint, [&] {
                if (columnOverTiles && !keptValid && threads > 1) {
                    paintFields();
                    keptValid = true;
                }
            });
            m_painted += static_cast<int64_t>(work.size());
            for (const auto& [index, tile] : work) m_bytes += static_cast<qint64>(tile->pixels.Bytes());
            // The helpers' work spaces are made again, at little cost, when
            // many tiles are next painted; the one a pen's tile is painted
            // in is kept.
            m_work.resize(1);
        }
    }

    // Row by row through the target: desk where no tile is, then the tiles.
    // A large area is written past the caches. Each row the tiles reach is
    // put together in a buffer of one row, which stays in the processor's
    // nearest cache, from the line of memory where the tiles begin to the
    // one where they end, and streamed out from there; the desk either side
    // is streamed out directly. So every pixel goes out once, and streaming
    // stores never meet part-way through a line of memory (where they cost
    // more than they save) except at the area's own edges.
    const bool stream = static_cast<qint64>(a.width()) * a.height() * 4 >= kStreamBytes;
    const auto desk = static_cast<uint32_t>(SheetRenderer::DeskColour().rgb());
    // Taken once: every row is written through these, on several threads.
    uint32_t* const bits = reinterpret_cast<uint32_t*>(target.bits());
    const qsizetype stride = target.bytesPerLine() / 4;
    const uint32_t* const keptBits = keptValid ? reinterpret_cast<const uint32_t*>(kept.image.constBits()) : nullptr;
    const qsizetype keptStride = keptValid ? kept.image.bytesPerLine() / 4 : 0;
    // Target columns and rows the tiles cover.
    const int tilesLeft = shown.left() + ox, tilesRight = shown.right() + 1 + ox;
    const int tilesTop = shown.top() + oy, tilesBottom = shown.bottom() + oy;
    // The field column's picture is copied in with the tiles under it; any
    // part beside them is painted afresh after.
    if (keptValid && (fields.left() < tilesLeft || fields.right() >= tilesRight)) keptValid = false;
    const auto copyRows = [&](int top, int bottom, uint32_t* buffer) {
        const auto fill = [](uint32_t* row, int from, int to, uint32_t colour) {
            if (to > from) MappedPixels::FillRow(row + from, colour, static_cast<size_t>(to - from), false);
        };
        for (int y = top; y <= bottom; ++y) {
            uint32_t* const line = bits + y * stride;
            if (shown.isEmpty() || y < tilesTop || y > tilesBottom) {
                MappedPixels::FillRow(line + a.left(), desk, static_cast<size_t>(a.width()), stream);
                continue;
            }
            // Pixels from .. to - 1 are put together at out + x - from.
            int from = a.left(), to = a.right() + 1;
            uint32_t* out = line + a.left();
            // The first pixel of the line of memory pixel x lies in.
            const auto lineStart = [&](int x) {
                return x - static_cast<int>((reinterpret_cast<uintptr_t>(line + x) & 63) / 4);
            };
            if (stream) {
                from = std::max(from, lineStart(tilesLeft));
                const int end = lineStart(tilesRight);
                to = std::min(to, end == tilesRight ? end : end + 16);
                out = buffer;
                MappedPixels::FillRow(line + a.left(), desk, static_cast<size_t>(from - a.left()), true);
            }
            uint32_t* const at = out - from;  // at[x] is pixel x
            fill(at, from, tilesLeft, desk);
            fill(at, tilesRight, to, desk);
            // Each whole line of memory streamed out as soon as it is put
            // together, so that the processor works on the next tile while
            // the stores drain.
            int sent = from;
            const auto send = [&](int upTo) {
                if (stream && upTo > sent) {
                    MappedPixels::CopyRow(line + sent, at + sent, static_cast<size_t>(upTo - sent), true);
                    sent = upTo;
                }
            };
            const bool fieldRow = keptValid && y >= fields.top() && y <= fields.bottom();
            const int ly = y - oy;
            const int r = floorDiv(ly);
            const int ty = ly - r * kTile;
            Tile* const* const tiles = grid.data() + static_cast<size_t>(r - r0) * columns;
            for (int c = c0; c <= c1; ++c) {
                const int x0 = std::max(c * kTile, shown.left()), x1 = std::min((c + 1) * kTile, shown.right() + 1);
                const PackedTile& tile = tiles[c - c0]->pixels;
                if (tile.IsUniform()) {
                    fill(at, x0 + ox, x1 + ox, tile.Colour());
                } else {
                    tile.Row(at + x0 + ox, x0 - c * kTile, ty, x1 - x0);
                    if (stream) tile.Prefetch(x0 - c * kTile, ty + kPrefetchRows, x1 - x0);
                }
                if (fieldRow) {
                    // The field column's picture over this tile's part.
                    const int f0 = std::max(fields.left(), x0 + ox), f1 = std::min(fields.right() + 1, x1 + ox);
                    if (f1 > f0)
                        std::memcpy(at + f0, keptBits + (y - column.top()) * keptStride + (f0 - column.left()),
                                    static_cast<size_t>(f1 - f0) * 4);
                }
                if (stream) send(lineStart(x1 + ox));
            }
            if (stream) {
                send(to);
                MappedPixels::FillRow(line + to, desk, static_cast<size_t>(a.right() + 1 - to), true);
            }
        }
    };
    // A large area is copied on several threads, each a band of rows at a
    // time into a row buffer of its own: one processor does not write as
    // fast as the memory takes it. Never more threads than processors, so
    // that on one there is no thread to start.
    const qint64 bytes = static_cast<qint64>(a.width()) * a.height() * 4;
    const int copiers = stream ? static_cast<int>(std::clamp<qint64>(bytes / kBytesPerCopier, 1,
                                                                     std::max(1, QThread::idealThreadCount())))
                               : 1;
    if (static_cast<int>(m_rows.size()) < copiers) m_rows.resize(static_cast<size_t>(copiers));
    for (int i = 0; i < copiers && stream; ++i) m_rows[static_cast<size_t>(i)].resize(static_cast<size_t>(a.width()) + 16);
    if (copiers == 1) {
        copyRows(a.top(), a.bottom(), stream ? m_rows[0].data() : nullptr);
    } else {
        std::atomic<int> next{0};
        const auto copyBands = [&](int slot) {
            for (int top; (top = a.top() + next.fetch_add(1) * kCopyBand) <= a.bottom();)
                copyRows(top, std::min(a.bottom(), top + kCopyBand - 1), m_rows[static_cast<size_t>(slot)].data());
            // This thread's streaming stores done before it says so.
            MappedPixels::Fence();
        };
        m_pool.setMaxThreadCount(copiers);
        OnThreads(copiers, copyBands);
    }
    if (!shown.isEmpty()) Evict(QRect(QPoint(c0, r0), QPoint(c1, r1)));

    if (!fields.isEmpty() && !keptValid) paintFields();
    MappedPixels::Fence();
    if (scene.live) m_renderer.RenderInk(target, a, map, *scene.live);
}

void SheetLayerCache::OnThreads(int threads, const std::function<void(int)>& share,
                                const std::function<void()>& meanwhile)
{
    // Threads of the cache's own, which end when the window closes.
    QSemaphore done;
    for (int h = 1; h < threads; ++h)
        m_pool.start([&, h] {
            share(h);
            done.release();
        });
    if (meanwhile) meanwhile();
    share(0);
    done.acquire(threads - 1);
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
        m_bytes -= static_cast<qint64>(oldest->second.pixels.Bytes());
        m_tiles.erase(oldest);
    }
}
