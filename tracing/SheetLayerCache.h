#pragma once
// What the screen shows of a sheet without the stroke under the pen (paper,
// models, rules, fields and every finished stroke), painted once per zoom
// and device pixel ratio into tiles fixed to the sheet, so that a repaint
// or a scroll copies pixels and only the live stroke is painted each time.
// A change to the finished ink repaints the tiles only where it lies. A
// whole sheet at 400 % on a high-DPI screen would take hundreds of MiB, so
// tiles are made only where they are shown and the least recently used go
// beyond a budget. Each tile is kept packed (PackedTile): mostly a byte a
// pixel, or one colour alone (desk or bare paper), which is filled.
#include <QImage>
#include <QRect>
#include <QThreadPool>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "tracing/PackedTile.h"
#include "tracing/SheetRenderer.h"

class SheetLayerCache {
public:
    static constexpr int kTile = PackedTile::kSize;  // device pixels

    explicit SheetLayerCache(const SheetRenderer& renderer) : m_renderer(renderer) {}

    // Paints area of target exactly as SheetRenderer::Render would for this
    // map and scene; the scene's finished strokes and fields must be those
    // the cache was told of through Invalidate since it last changed them.
    // Missing tiles are painted on the thread pool.
    void Compose(QImage& target, const QRect& area, const SheetToDevice& map, const SheetScene& scene);

    // The finished layer changed within box (sheet units): a stroke added,
    // erased, undone, or the fields.
    void Invalidate(const SheetBox& box);
    // Everything changed (another sheet); also gives the memory back.
    void Clear();
    // Clear, and the threads that painted tiles end too (the window that
    // showed them closed): what they kept for painting goes with them.
    void Release();

    // The part of a target at this map that Compose paints afresh for the
    // map's exact offset rather than from the tiles: the field column.
    static QRect FieldArea(const SheetToDevice& map, const QRect& bounds);

    // Tiles beyond this are dropped, least recently used first, but never
    // those one Compose needs.
    void SetBudget(qint64 bytes) { m_budget = bytes; }
    qint64 Bytes() const { return m_bytes; }
    // Tiles painted (whole or in part) since the cache was made: what a
    // test watches to see that a repaint did not paint.
    int64_t TilesPainted() const { return m_painted; }

private:
    struct Tile {
        PackedTile pixels;  // empty until first painted
        QRect dirty;  // tile pixels to paint again before use
        uint64_t used = 0;
    };
    using Index = std::pair<int, int>;  // column, row of the tile

    bool SameLayer(const SheetToDevice& map) const;
    void DropTiles();
    // share(1) .. share(threads - 1) on the cache's own threads, then
    // share(0) on the caller's after `meanwhile`; back when all are done.
    void OnThreads(int threads, const std::function<void(int)>& share, const std::function<void()>& meanwhile = {});
    void Evict(const QRect& keep);

    const SheetRenderer& m_renderer;
    // The layer's pixels are the target's moved by (m_ox, m_oy): whole
    // device pixels, so that the sheet's position in the view does not
    // change a tile.
    double m_scale = 0;
    double m_fx = 0, m_fy = 0;
    std::map<Index, Tile> m_tiles;
    qint64 m_bytes = 0;
    qint64 m_budget = 96ll * 1024 * 1024;
    uint64_t m_clock = 0;
    int64_t m_painted = 0;
    // The field column as last painted afresh, for this map exactly and
    // these fields: a repaint at the same zoom and scroll copies it.
    struct FieldPicture {
        QImage image;
        QRect rect;  // of the target
        SheetToDevice map;
        SheetFields fields;
    } m_fieldPicture;
    // A row put together before it is streamed out, one for each thread
    // that copies.
    std::vector<std::vector<uint32_t>> m_rows;
    // Where each painting thread puts its tiles together, one a thread.
    std::vector<std::unique_ptr<PackedTile::Workspace>> m_work;
    QThreadPool m_pool;
};
