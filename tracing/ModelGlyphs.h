#pragma once
// The tracing models compiled into the program (":/res/models/NN.grey", one
// column of 8-bit grey per phrase, a 256 x 256 cell per character, 0 ink and
// 255 paper, packed by the resource compiler), found through the phrase
// tables, and tinted faint for the sheet. The screen gets each model scaled
// once per size and kept; print and export draw from the full-size cell.
// The full-size images (17 MiB) are unpacked only to be scaled or printed
// and not kept beyond the last two phrases; the packed ones are in the
// program's own file.
#include <QImage>
#include <QMutex>
#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

class QThreadPool;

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
    // The model tinted faint and scaled to size x size device pixels, grey
    // (a quarter of the memory of colour; the sheet shows it as the grey it
    // is, opaque over the paper). Kept for later calls of the same size
    // (within a memory budget). Safe to call from several threads.
    QImage Scaled(int32_t k, int size) const;

    // Scales every listed model that is not yet kept at this size, spread
    // over the thread pool (the shared one unless given).
    void Prepare(const std::vector<int32_t>& characters, int size, QThreadPool* pool = nullptr) const;

    static uint32_t PaperColour() { return 0xFFFFFF; }

    // A greyscale model scaled to size x size exactly as QImage::scaled
    // smooths it, quicker where it shrinks to less than half.
    static QImage ScaledGrey(const QImage& model, int size);

    // Forgets every scaled and decoded model (the window that showed them
    // closed); they are made again when next asked for.
    void Release() const;
    // Bytes of images kept now.
    qint64 KeptBytes() const;

private:
    // Phrase n's image, decoded; null when missing.
    QImage Phrase(int32_t n) const;
    static QString ResourcePath(int32_t n);
    static QImage Decode(int32_t n);
    static int32_t PhraseOf(int32_t k);
    static QImage MakeScaled(const QImage& model, int size);
    QImage Keep(int32_t k, int size, QImage img) const;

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
    // The phrases decoded last, the newest at the back.
    mutable std::list<std::pair<int32_t, QImage>> m_decoded;
    static constexpr size_t kDecodedKept = 2;
};
