#pragma once
// The strokes on one sheet and what was done to them: writing, erasing and
// clearing, each undone and redone as a whole. Every change goes to the
// storage as it is made, so that the sheet in the database is always the
// sheet on the screen. No window framework.
#include <cstdint>
#include <vector>

#include "tracing/InkStroke.h"
#include "tracing/SheetGeometry.h"
#include "tracing/SheetStorage.h"
#include "tracing/StrokeShape.h"

struct SheetStroke {
    int32_t order = 0;
    InkStroke stroke;
    StrokeShape shape;
};

class TracingSheet {
public:
    explicit TracingSheet(SheetStorage* storage = nullptr) : m_storage(storage) {}

    void SetStorage(SheetStorage* storage) { m_storage = storage; }
    // Replaces the strokes with those read back from storage (any order),
    // forgetting what could be undone. New strokes are numbered from
    // nextOrder on at least, so that none takes the number of a stored row
    // that could not be read.
    void Load(std::vector<NumberedStroke> strokes, int64_t nextOrder = 1);

    const std::vector<SheetStroke>& Strokes() const { return m_strokes; }
    bool IsEmpty() const { return m_strokes.empty(); }

    // Each returns the part of the sheet that changed (empty when nothing did).
    // Add takes nothing once the last order a stroke can have is taken.
    SheetBox Add(const InkStroke& stroke);
    // The eraser: every stroke whose ink passes within radius of the point
    // goes. Erasures up to EndErase are undone together.
    SheetBox EraseAt(double x, double y, double radius);
    void EndErase();
    SheetBox Clear();
    SheetBox Undo();
    SheetBox Redo();
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }

    // False once a change could not be stored, until one is stored again.
    bool Stored() const { return m_stored; }
    // Stores what the storage kept waiting (a retry); true when all is stored.
    bool StoreWaiting();
    // Takes the places the storage gave strokes (another copy of the program
    // had taken theirs): the strokes shown, undone and redone follow.
    void FollowStorage();

private:
    enum class Kind { Write, Erase };
    struct Action {
        Kind kind;
        std::vector<SheetStroke> strokes;
    };

    SheetBox Put(const std::vector<SheetStroke>& strokes);
    SheetBox Take(const std::vector<SheetStroke>& strokes);
    void Record(Action action);
    void Note(bool stored) { m_stored = stored; }

    SheetStorage* m_storage;
    std::vector<SheetStroke> m_strokes;  // rising order
    std::vector<Action> m_undo, m_redo;
    bool m_erasing = false;  // the last undo entry is an eraser drag still going
    int64_t m_nextOrder = 1;  // beyond int32_t once no order is left
    bool m_stored = true;
};
