#include "platform/FontWarmup.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>
#include <QThread>

FontWarmup::FontWarmup(const QFont& font, const QString& sample)
    : m_thread(QThread::create([font, sample] {
          QFontDatabase::families();
          // Laying the sample out asks for a font for each of its scripts
          // and for the fallbacks of those the font lacks; the engines it
          // loads are this thread's own and go with it.
          QFontMetrics(font).horizontalAdvance(sample);
      }))
{
    m_thread->start();
}

FontWarmup::~FontWarmup() { m_thread->wait(); }
