#pragma once
// The tracing models compiled into the program (":/res/models/NN.png", one
// greyscale image per phrase, a 256 x 256 cell per character, 0 ink and 255
// paper), found through the phrase tables, and tinted faint for the sheet.
// The screen gets each model scaled once per size and kept; print and
// export draw from the full-size cell.
#include <QImage>
#include <QMutex>
#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "core/PhraseTables.h"

class ModelGlyphs {
public:
    static constexpr int kCell = 256;
    // The darkest a model gets: full ink shows as this grey on white paper.
    static constexpr int kFaintGrey = 0xB4;

    ModelGlyphs();

    // True when every phrase's image was found with the right size.
    bool IsComplete() const { return m_complete; }

    // The model of character k (0..265) as stored; null when missing.
    QImage Model(int32_t k) const;
    // The model tinted faint, full size, greyscale: for print and export.
    QImage Faint(int32_t k) const;
    // The model tinted faint and scaled to size x size device pixels, opaque
    // over the paper colour. Kept for later calls of the same size (within
    // a memory budget). Safe to call from several threads.
    QImage Scaled(int32_t k, int size) const;

    // Scales every listed model that is not yet kept at this size, spread
    // over the thread pool.
    void Prepare(const std::vector<int32_t>& characters, int size) const;

    static uint32_t PaperColour() { return 0xFFFFFF; }

private:
    QImage MakeScaled(int32_t k, int size) const;

    std::array<QImage, PhraseTables::kPhraseCount> m_phrases;
    bool m_complete = false;

    // Least recently used first; the budget is in bytes.
    struct Key {
        int32_t k;
        int size;
        bool operator<(const Key& o) const { return size != o.size ? size < o.size : k < o.k; }
    };
    mutable QMutex m_mutex;
    mutable std::map<Key, std::pair<QImage, std::list<Key>::iterator>> m_scaled;
    mutable std::list<Key> m_use;
    mutable qint64 m_bytes = 0;
    static constexpr qint64 kBudgetBytes = 160ll * 1024 * 1024;
};
