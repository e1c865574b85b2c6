/*
 * Keeps a sheet's strokes sorted by order number, and its history as actions holding full copies
 * of the strokes they touched. Add, EraseAt, Clear, Undo and Redo all come down to Put or Take,
 * which change the list, pass the same change to the storage when there is one, and return the box
 * to repaint. FollowStorage runs once the action is on its stack, so that numbers changed by the
 * storage reach the list and both stacks alike.
 */
#include "tracing/TracingSheet.h"

#include <algorithm>
#include <limits>
#include <map>
#include <thread>

#include "tracing/LongStroke.h"
#include "tracing/StrokeBlob.h"

namespace {

bool ByOrder(const SheetStroke& a, const SheetStroke& b) { return a.order < b.order; }

std::vector<NumberedStroke> Numbered(const std::vector<SheetStroke>& strokes)
{
    std::vector<NumberedStroke> out;
    out.reserve(strokes.size());
    for (const SheetStroke& s : strokes) out.push_back({s.order, s.stroke});
    return out;
}

std::vector<int32_t> Orders(const std::vector<SheetStroke>& strokes)
{
    std::vector<int32_t> out;
    out.reserve(strokes.size());
    for (const SheetStroke& s : strokes) out.push_back(s.order);
    return out;
}

// A stroke of very many points (only a damaged or hostile file holds one)
// is drawn through fewer of them, so that no stroke holds up the paint; a
// stroke drawn here is drawn the same when the sheet is opened again.
StrokeShape ShapeOf(const InkStroke& stroke)
{
    if (stroke.points.size() <= LongStroke::kDrawnInFull) return StrokeShapes::Build(stroke);
    const LongStroke::Drawn drawn = LongStroke::ForDrawing(stroke);
    StrokeShape shape = StrokeShapes::Build(drawn.stroke);
    // Every point the stroke holds stays within its bounds, as the eraser
    // and the repaints expect, wherever the thinned path passes.
    if (drawn.tolerance > LongStroke::kTolerance && !shape.IsEmpty())
        for (const InkPoint& p : stroke.points) shape.bounds = shape.bounds.United(SheetBox::Around(p.x, p.y, 0.5));
    return shape;
}

SheetBox BoundsOf(const std::vector<SheetStroke>& strokes)
{
    SheetBox box;
    for (const SheetStroke& s : strokes) box = box.United(s.shape.bounds);
    return box;
}

}  // namespace

void TracingSheet::Load(std::vector<NumberedStroke> strokes, int64_t nextOrder)
{
    m_strokes.clear();
    m_undo.clear();
    m_redo.clear();
    m_erasing = false;
    m_strokes.resize(strokes.size());
    for (size_t i = 0; i < strokes.size(); ++i) {
        m_strokes[i].order = strokes[i].order;
        m_strokes[i].stroke = std::move(strokes[i].stroke);
    }
    // A full sheet has thousands of outlines to build: shared out over the
    // processor's cores, so that it opens at once.
    auto build = [this](size_t from, size_t step) {
        for (size_t i = from; i < m_strokes.size(); i += step) m_strokes[i].shape = ShapeOf(m_strokes[i].stroke);
    };
    // Worker w builds strokes w, w + workers and so on, so no two threads write the same one; of 4
    // workers the calling thread takes 0, 4, 8. The core count may come back as 0, which the clamp
    // turns into 1.
    const size_t workers = m_strokes.size() < 256 ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers; ++w) threads.emplace_back(build, w, workers);
    build(0, workers);
    for (std::thread& t : threads) t.join();
    std::sort(m_strokes.begin(), m_strokes.end(), ByOrder);
    // Orders up to 7 with a nextOrder of 12 give 12. The sum is made in 64 bits, so that it does
    // not overflow after the last int32_t order.
    m_nextOrder = std::max<int64_t>(nextOrder, m_strokes.empty() ? 1 : int64_t{m_strokes.back().order} + 1);
}

SheetBox TracingSheet::Put(const std::vector<SheetStroke>& strokes)
{
    // Back in their places: the strokes keep their order numbers.
    const auto middle = static_cast<std::ptrdiff_t>(m_strokes.size());
    m_strokes.insert(m_strokes.end(), strokes.begin(), strokes.end());
    // Only the added tail is sorted and then merged in, as the rest is in order already.
    std::sort(m_strokes.begin() + middle, m_strokes.end(), ByOrder);
    std::inplace_merge(m_strokes.begin(), m_strokes.begin() + middle, m_strokes.end(), ByOrder);
    if (m_storage) Note(m_storage->InsertStrokes(Numbered(strokes)));
    return BoundsOf(strokes);
}

SheetBox TracingSheet::Take(const std::vector<SheetStroke>& strokes)
{
    // Strokes are matched by order number alone, so the copies in the history must carry the same
    // numbers as the list.
    std::vector<int32_t> sorted = Orders(strokes);
    std::sort(sorted.begin(), sorted.end());
    std::erase_if(m_strokes,
                  [&](const SheetStroke& s) { return std::binary_search(sorted.begin(), sorted.end(), s.order); });
    if (m_storage) Note(m_storage->DeleteStrokes(Numbered(strokes)));
    return BoundsOf(strokes);
}

void TracingSheet::FollowStorage()
{
    if (!m_storage) return;
    const std::vector<std::pair<int32_t, int32_t>> moved = m_storage->TakeRenumbered();
    if (moved.empty()) return;
    // All at once: one stroke may take the place another leaves.
    const std::map<int32_t, int32_t> to(moved.begin(), moved.end());
    // Each stroke is looked up once, by its old number: with 5 moved to 6 and 6 to 7, the stroke
    // at 5 ends at 6, not at 7.
    auto follow = [&](std::vector<SheetStroke>& strokes) {
        for (SheetStroke& s : strokes)
            if (auto it = to.find(s.order); it != to.end()) s.order = it->second;
    };
    follow(m_strokes);
    for (Action& a : m_undo) follow(a.strokes);
    for (Action& a : m_redo) follow(a.strokes);
    std::sort(m_strokes.begin(), m_strokes.end(), ByOrder);
    for (const auto& [proposed, stored] : moved) m_nextOrder = std::max<int64_t>(m_nextOrder, int64_t{stored} + 1);
}

bool TracingSheet::StoreWaiting()
{
    if (!m_storage) return true;
    // Flushed first, so that any numbers changed by the flush are followed before the caller goes
    // on.
    Note(m_storage->Flush());
    FollowStorage();
    return m_stored;
}

void TracingSheet::Record(Action action)
{
    m_undo.push_back(std::move(action));
    m_redo.clear();
}

SheetBox TracingSheet::Add(const InkStroke& stroke)
{
    if (stroke.points.empty() || m_nextOrder > std::numeric_limits<int32_t>::max()) return {};
    EndErase();
    SheetStroke s;
    s.order = static_cast<int32_t>(m_nextOrder++);
    // Kept as the file keeps it, so that the sheet reopened is the sheet
    // left, to the pixel.
    s.stroke = StrokeBlob::Quantized(stroke);
    s.shape = ShapeOf(s.stroke);
    // Put copies the stroke into the list, so it must run before s is moved into the history.
    const SheetBox changed = Put({s});
    Record({Kind::Write, {std::move(s)}});
    FollowStorage();
    return changed;
}

SheetBox TracingSheet::EraseAt(double x, double y, double radius)
{
    std::vector<SheetStroke> hit;
    const SheetBox reach = SheetBox::Around(x, y, radius);
    for (const SheetStroke& s : m_strokes)
        if (s.shape.bounds.Intersects(reach) && StrokeShapes::Touches(s.stroke, x, y, radius)) hit.push_back(s);
    if (hit.empty()) return {};
    const SheetBox changed = Take(hit);
    // m_erasing is set only right after an erasure was recorded, and every other change clears it,
    // so the last action is the drag's own. A drag that takes 2 strokes and then 3 is undone as
    // one action of 5.
    if (m_erasing && !m_undo.empty()) {
        std::vector<SheetStroke>& group = m_undo.back().strokes;
        group.insert(group.end(), hit.begin(), hit.end());
        m_redo.clear();
    } else {
        Record({Kind::Erase, std::move(hit)});
        m_erasing = true;
    }
    FollowStorage();
    return changed;
}

void TracingSheet::EndErase() { m_erasing = false; }

SheetBox TracingSheet::Clear()
{
    EndErase();
    if (m_strokes.empty()) return {};
    // A copy, because Take empties m_strokes before it reads its argument again for the storage
    // and the box.
    std::vector<SheetStroke> all = m_strokes;
    const SheetBox changed = Take(all);
    Record({Kind::Erase, std::move(all)});
    FollowStorage();
    return changed;
}

SheetBox TracingSheet::Undo()
{
    EndErase();
    if (m_undo.empty()) return {};
    Action a = std::move(m_undo.back());
    m_undo.pop_back();
    // Writing is undone by taking the strokes away, an erasure by putting them back; Redo does the
    // reverse with the same action.
    const SheetBox changed = a.kind == Kind::Write ? Take(a.strokes) : Put(a.strokes);
    m_redo.push_back(std::move(a));
    FollowStorage();
    return changed;
}

SheetBox TracingSheet::Redo()
{
    EndErase();
    if (m_redo.empty()) return {};
    Action a = std::move(m_redo.back());
    m_redo.pop_back();
    const SheetBox changed = a.kind == Kind::Write ? Put(a.strokes) : Take(a.strokes);
    m_undo.push_back(std::move(a));
    FollowStorage();
    return changed;
}
