#include "app/Application.h"

#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>

#include "app/MainWindow.h"
#include "platform/BitmapResources.h"
#include "platform/FontWarmup.h"
#include "platform/TerminationSignals.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // The menu bar's first layout needs the fallbacks for the interface's
    // scripts: kanji, hiragana, half-width katakana, and Latin for the
    // mnemonics.
    m_fontWarmup = std::make_unique<FontWarmup>(QApplication::font("QMenuBar"), QStringLiteral("読経のﾌｧｲﾙ(&F)"));
    m_signals = std::make_unique<TerminationSignals>();
    connect(m_signals.get(), &TerminationSignals::Received, this, [this](int) { OnTerminationSignal(); });
}

void Application::OnTerminationSignal()
{
    if (m_mainFrame) m_mainFrame->EndSession();
    // Every event loop ends, a modal dialog's too.
    exit(0);
}

Application::~Application() = default;

QIcon Application::ApplicationIcon()
{
    QIcon icon;
    const QDir folder(QStringLiteral(":/res/icons"));
    // Told apart by their ending rather than by a name filter, which would
    // compile a regular expression (its library's pages, and memory for its
    // compiled code) for this alone.
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (!name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) continue;
        // Decoded here by Qt's own decoder, which the window's icon needs
        // before it is shown anyway.
        const QImage image = ReadBuiltInImage(folder.filePath(name), "png");
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

bool Application::InitInstance()
{
    // The frame reads its settings while it is constructed, so the store
    // must know its names first.
    setOrganizationName(QStringLiteral("Talvix"));
    setApplicationName(QStringLiteral("Velmora"));
    setQuitOnLastWindowClosed(true);
    // The desktop ties the windows to the launcher by this name (the app id
    // on Wayland) and shows the icon set in the size it needs.
    setDesktopFileName(QStringLiteral("org.talvix.Velmora"));
    setWindowIcon(ApplicationIcon());
    // The interface is Japanese throughout, the standard file dialog's own
    // buttons and labels included.
    auto* translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);

    m_mainFrame = std::make_unique<MainWindow>();
    if (!m_mainFrame->LoadFrame()) {
        m_mainFrame.reset();
        return false;
    }
    m_mainFrame->show();
    m_mainFrame->repaint();
    // The window is up: the sound server is reached for before the title's
    // sound is due. The background picture, which only a recitation shows,
    // is read when the first one starts.
    m_mainFrame->Sound().PrepareSound();
    return true;
}
