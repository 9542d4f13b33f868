// The smallest Qt 6 window program, the peer of the studio's start-up benchmark: one widget that writes
// "first frame painted" on standard error once its first frame has gone to the screen, then quits.

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class FirstPaint final : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::white);
        if (reported_)
            return;
        reported_ = true;
        // The backing store is flushed once this paint returns; the line follows the frame on the screen.
        QTimer::singleShot(0, this, [] {
            std::fputs("first frame painted\n", stderr);
            std::fflush(stderr);
            QApplication::quit();
        });
    }

  private:
    bool reported_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    FirstPaint window;
    window.setWindowTitle("First paint");
    window.resize(1024, 768);
    window.show();
    return QApplication::exec();
}
