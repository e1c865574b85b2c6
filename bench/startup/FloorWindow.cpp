// The least a window like the program's own could take: the minimal main
// window with the program's Japanese menu titles (so that the CJK font and
// its fallbacks are loaded as the program's menu bar loads them) and, 200 ms
// after it is shown, the title's sound played through the sound server
// when one is reached, through SDL otherwise, as the program plays it.
//
//   startup_floor_window SOUND.WAV
#include <SDL.h>
#include <pulse/simple.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <thread>

namespace {

void PlayThroughServer(pa_simple* server, const Uint8* samples, Uint32 length)
{
    int error = 0;
    pa_simple_write(server, samples, length, &error);
    pa_simple_drain(server, &error);
    pa_simple_free(server);
}

void Play(const char* path)
{
    SDL_AudioSpec wave{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    // SDL reads the file in both cases; it brings no output of its own
    // until one is opened.
    if (!SDL_LoadWAV(path, &wave, &samples, &length)) return;
    const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<uint32_t>(wave.freq), wave.channels};
    int error = 0;
    if (pa_simple* server = pa_simple_new(nullptr, "floor", PA_STREAM_PLAYBACK, nullptr, "title", &format, nullptr,
                                          nullptr, &error)) {
        std::thread(PlayThroughServer, server, samples, length).detach();
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wave, nullptr, 0);
    if (!device) return;
    SDL_QueueAudio(device, samples, length);
    SDL_PauseAudioDevice(device, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("floor"));
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    file->addAction(QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"), &app, &QApplication::quit);
    window.menuBar()->addMenu(QStringLiteral("読経"))->addAction(QStringLiteral("開始(&S)"));
    window.menuBar()->addMenu(QStringLiteral("写経"))->addAction(QStringLiteral("なぞり書き(&T)..."));
    window.menuBar()->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"))->addAction(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)..."));
    window.resize(727, 480);
    window.show();
    const char* sound = argc > 1 ? argv[1] : nullptr;
    if (sound) QTimer::singleShot(200, &window, [sound] { Play(sound); });
    return app.exec();
}
