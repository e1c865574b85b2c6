// Unpacks the models' PNGs, as the asset generator writes them, into plain
// 8-bit grey for the build to compile into the program, where the resource
// compiler packs them with zstd: they come out many times quicker than a
// PNG inflates, which the sheet pays at every new zoom. No header: the
// width is the cell's, the height follows from the size.
//   velmora_model_grey OUTDIR NN.png...   writes OUTDIR/NN.grey for each
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTDIR MODEL.png...\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QImage img(path);
        if (img.isNull() || img.width() != 256 || img.height() % 256 != 0) {
            std::fprintf(stderr, "%s: not a column of 256 x 256 models\n", argv[i]);
            return 1;
        }
        img.convertTo(QImage::Format_Grayscale8);
        QSaveFile file(out.filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".grey")));
        bool ok = file.open(QIODevice::WriteOnly);
        for (int y = 0; ok && y < img.height(); ++y)
            ok = file.write(reinterpret_cast<const char*>(img.constScanLine(y)), img.width()) == img.width();
        if (!ok || !file.commit()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
