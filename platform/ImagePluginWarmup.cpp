#include "platform/ImagePluginWarmup.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QThread>

ImagePluginWarmup::ImagePluginWarmup()
    : m_thread(QThread::create([] {
          // A PNG's signature and no name: no plugin claims it, so each one
          // is loaded and asked, as for the style's icons, before the
          // built-in decoder answers.
          QByteArray signature("\x89PNG\r\n\x1a\n", 8);
          QBuffer device(&signature);
          device.open(QIODevice::ReadOnly);
          QImageReader(&device).format();
      }))
{
    m_thread->start();
}

ImagePluginWarmup::~ImagePluginWarmup() { m_thread->wait(); }
