// The baseline of the start-up benchmark: a bare Qt Widgets program that
// shows one 640 x 480 window and says so.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(640, 480);
    window.show();
    QTimer::singleShot(0, [] {
        std::puts("window shown");
        std::fflush(stdout);
    });
    return app.exec();
}
