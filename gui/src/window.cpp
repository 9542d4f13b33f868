#include "compose_file.hpp"
#include "gui/application.hpp"
#include "gui/font.hpp"
#include "gui/headless.hpp"
#include "gui/log.hpp"
#include "gui/qt_events.hpp"
#include "gui/screen_fit.hpp"
#include "program_maker.hpp"

#include <QBackingStore>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMetaObject>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QMimeData>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>

namespace gui {
namespace {

class SystemClipboard final : public Clipboard {
  public:
    std::optional<std::string> read() override {
        const QString text = QGuiApplication::clipboard()->text();
        if (text.isNull())
            return std::nullopt;
        return text.toStdString();
    }
    void write(std::string text) override { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); }
};

Qt::CursorShape to_qt(CursorShape shape) {
    switch (shape) {
    case CursorShape::None:
    case CursorShape::Idle:
        return Qt::ArrowCursor;
    case CursorShape::Pointer:
        return Qt::PointingHandCursor;
    case CursorShape::Grab:
        return Qt::OpenHandCursor;
    case CursorShape::Grabbing:
        return Qt::ClosedHandCursor;
    case CursorShape::Text:
        return Qt::IBeamCursor;
    case CursorShape::Crosshair:
        return Qt::CrossCursor;
    case CursorShape::NotAllowed:
        return Qt::ForbiddenCursor;
    case CursorShape::ResizeHorizontal:
        return Qt::SizeHorCursor;
    case CursorShape::ResizeVertical:
        return Qt::SizeVerCursor;
    case CursorShape::Working:
        return Qt::BusyCursor;
    case CursorShape::Help:
        return Qt::WhatsThisCursor;
    case CursorShape::Move:
        return Qt::SizeAllCursor;
    }
    return Qt::ArrowCursor;
}

// With TAMLORE_REPORT_FIRST_FRAME set, the window writes one line on standard error once its first frame is on
// the screen: the start-up benchmark times the window by it. Silent otherwise.
bool first_frame_wanted() {
    const char* value = std::getenv("TAMLORE_REPORT_FIRST_FRAME");
    return value != nullptr && *value != '\0';
}

// With TAMLORE_REPORT_FRAMES set, the window writes "frame SECONDS" on standard error as each frame goes to the
// screen, in seconds on the monotonic clock that every process of the machine shares: a test times the frame a
// key press brings by it, however late a loaded machine lets it look at the pixels.
bool frames_wanted() {
    static const bool wanted = [] {
        const char* value = std::getenv("TAMLORE_REPORT_FRAMES");
        return value != nullptr && *value != '\0';
    }();
    return wanted;
}

// A frame of only some areas (a caret's blink) says so after its moment: "frame SECONDS partial".
void report_frame(bool partial) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, partial ? "frame %.6f partial\n" : "frame %.6f\n", std::chrono::duration<double>(now).count());
}

// With TAMLORE_REPORT_FRAMES set, each press of a key other than a modifier is written too, as "key SECONDS": the
// moment the X server stamped it, on the same clock as the frames. X stamps events in whole milliseconds of the
// monotonic clock, 32 bits wide, so the stamp is read as how long before now it was; the time from a press to its frame
// then holds neither the start of the program that pressed it nor the wait for the window's thread.
void report_key(const QKeyEvent& press) {
    switch (press.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return;
    default:
        break;
    }
    if (press.isAutoRepeat() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    const auto age =
        static_cast<std::uint32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(press.timestamp()));
    std::fprintf(stderr, "key %.3f\n", static_cast<double>(now - age) / 1000.0);
}

// The application's one window. It paints through the platform's backing store, which it holds itself so that
// the first frame's buffer can be made ready early; every input event becomes a toolkit event for the runtime.
class AppWindow final : public QWindow, public Host {
  public:
    explicit AppWindow(const WindowSettings& settings) : settings_(settings), title_(settings.title), store_(this) {
        setSurfaceType(QSurface::RasterSurface);
        setTitle(QString::fromStdString(settings.title));
        // A remembered size, or the first one, may be larger than this screen, more so when the interface is
        // scaled up: the window must still show its edges.
        QSize available;
        if (const QScreen* shown_on = screen()) {
            // At a fractional scale the logical area is rounded up from the pixels: count whole pixels.
            const double ratio = shown_on->devicePixelRatio();
            const QSize area = shown_on->availableGeometry().size();
            available = QSize(static_cast<int>(std::floor(std::floor(area.width() * ratio) / ratio)),
                              static_cast<int>(std::floor(std::floor(area.height() * ratio) / ratio)));
        }
        resize(fit_to_screen(settings.size, available));
        setMinimumSize(fit_to_screen(settings.min_size, available));
        if (screen()) {
            const QRect area = screen()->availableGeometry();
            if (!area.contains(QRect(position(), size())))
                setPosition(area.topLeft());
        }
    }

    void set_runtime(Runtime* runtime) { runtime_ = runtime; }
    // Whether the window changed size before it had a runtime to tell; true once.
    bool take_resize_without_runtime() { return std::exchange(resized_without_runtime_, false); }
    int exit_code() const { return exit_code_; }

    // Runs the events until the first frame is on the screen, the limit has passed or the program has asked to
    // end; false when it has asked to end.
    bool await_first_frame(std::chrono::milliseconds limit) {
        if (!painted_ && !ending()) {
            QEventLoop loop;
            first_frame_loop_ = &loop;
            QTimer::singleShot(limit, &loop, &QEventLoop::quit);
            loop.exec();
            first_frame_loop_ = nullptr;
        }
        // A window still not shown (started minimised, or on another desktop) builds its views as they change
        // from now on, not once it is first painted.
        awaiting_first_frame_ = false;
        if (runtime_ != nullptr)
            runtime_->build_waiting_view();
        return !ending();
    }

    // Sizes the backing store once the window is asked for, and has a thread touch every page of its buffer:
    // otherwise the first frame waits while the system supplies, page by page, a buffer as large as the window.
    // The first paint joins the thread, once it has built the view it shows. Only X11's backing store is known to
    // have its buffer once sized.
    void prepare_backing_store() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        store_.resize(size());
        auto* image = dynamic_cast<QImage*>(store_.paintDevice());
        if (image == nullptr || image->isNull())
            return;
        auto* bits = const_cast<uchar*>(image->constBits());
        const auto bytes = static_cast<std::size_t>(image->sizeInBytes());
        store_pages_ = std::jthread([bits, bytes] {
            for (std::size_t at = 0; at < bytes; at += 4096)
                bits[at] = 0xff;
        });
    }

    QSize size() const override { return QWindow::size(); }
    // Every view names the title: Qt hands it to the X server again even when it has not changed, some
    // 0.1 ms of property changes on each view built.
    void set_title(const std::string& title) override {
        if (title == title_)
            return;
        title_ = title;
        setTitle(QString::fromStdString(title));
    }
    void request_repaint() override {
        whole_ = true;
        requestUpdate();
    }
    void request_repaint_area(const QRectF& area) override {
        dirty_ += area.toAlignedRect();
        requestUpdate();
    }
    void resize(QSize size) override { QWindow::resize(size); }
    void close() override {
        closing_ = true;
        QWindow::close();
        stop_awaiting_first_frame();
    }
    void exit() override {
        exit_requested_ = true;
        QGuiApplication::exit(exit_code_);
        stop_awaiting_first_frame();
    }
    Clipboard& clipboard() override { return clipboard_; }
    void set_cursor_shape(CursorShape shape) override {
        if (shape == shape_)
            return;
        shape_ = shape;
        setCursor(QCursor(to_qt(shape)));
    }
    std::vector<std::string> choose_files(const FileDialog& dialog) override;
    bool frame_pending() const override { return isExposed() && (whole_ || !dirty_.isEmpty()); }
    bool shows_frames() const override { return isExposed() || !awaiting_first_frame_; }
    // The frame a key press asked for is painted as soon as the events already read are handled. A frame asked
    // for otherwise waits for the platform, which holds it back a few milliseconds more to gather events (5 ms on
    // X): worth it for a flood of pointer moves, not for a key.
    void paint_soon() override {
        if (paint_posted_ || (!whole_ && dirty_.isEmpty()))
            return;
        paint_posted_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                paint_posted_ = false;
                paint();
            },
            Qt::QueuedConnection);
    }
    void set_input_method(const std::optional<InputMethodRequest>& request) override {
        const bool changed =
            request.has_value() != input_method_.has_value() || (request && request->cursor != input_method_->cursor);
        input_method_ = request;
        if (changed)
            QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle | Qt::ImHints);
    }

  protected:
    void exposeEvent(QExposeEvent*) override {
        whole_ = true;
        paint();
    }
    void resizeEvent(QResizeEvent*) override {
        if (runtime_ != nullptr)
            runtime_->resized(size());
        else
            resized_without_runtime_ = true;
    }
    void mouseMoveEvent(QMouseEvent* e) override { send(mouse::CursorMoved{e->position()}); }
    void mousePressEvent(QMouseEvent* e) override {
        send(mouse::CursorMoved{e->position()});
        if (auto press = button_press_from_qt(*e))
            send(*press);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        send(mouse::CursorMoved{e->position()});
        if (auto button = mouse_button_from_qt(e->button()))
            send(mouse::ButtonReleased{*button});
    }
    // The press that made the double click came as a marked press already.
    void mouseDoubleClickEvent(QMouseEvent*) override {}
    void wheelEvent(QWheelEvent* e) override {
        send(mouse::CursorMoved{e->position()});
        send(mouse::WheelScrolled{scroll_delta_from_qt(*e)});
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (frames_wanted())
            report_key(*e);
        const auto pressed = key_press_from_qt(*e);
        if (pressed.modifiers != modifiers_)
            send_modifiers(pressed.modifiers);
        send(pressed);
        paint_soon();
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        const auto released = key_release_from_qt(*e);
        send(released);
        if (released.modifiers != modifiers_)
            send_modifiers(released.modifiers);
    }
    void focusInEvent(QFocusEvent*) override { send(window::Focused{}); }
    void focusOutEvent(QFocusEvent*) override { send(window::Unfocused{}); }

    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::Close:
            if (closing_ || settings_.exit_on_close_request)
                return QWindow::event(e);
            // The update decides: the close request is only a message.
            e->ignore();
            send(window::CloseRequested{});
            return true;
        case QEvent::UpdateRequest:
            paint();
            return true;
        case QEvent::Leave:
            send(mouse::CursorLeft{});
            break;
        case QEvent::Enter:
            send(mouse::CursorEntered{});
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(e);
            if (drag->mimeData()->hasUrls())
                drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(e);
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile())
                    send(window::FileDropped{url.toLocalFile().toStdString()});
            drop->acceptProposedAction();
            return true;
        }
        case QEvent::InputMethodQuery: {
            auto* query = static_cast<QInputMethodQueryEvent*>(e);
            const bool enabled = input_method_.has_value();
            query->setValue(Qt::ImEnabled, enabled);
            if (enabled) {
                query->setValue(Qt::ImCursorRectangle, input_method_->cursor.toRect());
                if (input_method_->purpose == InputPurpose::Secure)
                    query->setValue(Qt::ImHints,
                                    int(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText));
                else
                    query->setValue(Qt::ImHints, int(Qt::ImhNone));
            }
            query->accept();
            return true;
        }
        case QEvent::InputMethod:
            for (const auto& event : input_method_from_qt(*static_cast<QInputMethodEvent*>(e)))
                send(event);
            e->accept();
            return true;
        default:
            break;
        }
        return QWindow::event(e);
    }

    void closeEvent(QCloseEvent*) override {}

  private:
    // A frame into the backing store, then to the screen: the whole window, or only the areas asked for
    // since the last frame (the rest of the backing store still holds the last frame).
    void paint() {
        if (runtime_ == nullptr)
            return;
        paint_frame();
        runtime_->frame_done();
    }
    void paint_frame() {
        if (!isExposed())
            return;
        if (store_pages_.joinable()) {
            // The buffer's pages are being touched meanwhile; nothing may resize or paint it before they are.
            runtime_->build_waiting_view();
            store_pages_.join();
        }
        const QRect whole(QPoint(0, 0), size());
        if (store_.size() != whole.size()) {
            store_.resize(whole.size());
            whole_ = true;
        }
        const bool partial = !whole_ && painted_;
        const QRegion region = partial ? dirty_.intersected(whole) : QRegion(whole);
        whole_ = false;
        dirty_ = QRegion();
        if (region.isEmpty())
            return;
        store_.beginPaint(region);
        {
            QPainter painter(store_.paintDevice());
            if (partial)
                painter.setClipRegion(region);
            painter.fillRect(region.boundingRect(), Qt::white);
            runtime_->paint(painter, partial ? std::optional<QRectF>(region.boundingRect()) : std::nullopt);
        }
        store_.endPaint();
        store_.flush(region);
        if (frames_wanted())
            report_frame(partial);
        if (painted_)
            return;
        painted_ = true;
        stop_awaiting_first_frame();
        if (first_frame_wanted()) {
            std::fputs("first frame painted\n", stderr);
            std::fflush(stderr);
        }
    }

    bool ending() const { return closing_ || exit_requested_; }
    void stop_awaiting_first_frame() {
        if (first_frame_loop_ != nullptr)
            first_frame_loop_->quit();
    }

    void send(const Event& event) {
        if (runtime_ != nullptr)
            runtime_->handle_event(event);
    }
    void send_modifiers(Modifiers modifiers) {
        modifiers_ = modifiers;
        send(keyboard::ModifiersChanged{modifiers});
    }

    WindowSettings settings_;
    std::string title_;
    Runtime* runtime_ = nullptr;
    SystemClipboard clipboard_;
    CursorShape shape_ = CursorShape::None;
    Modifiers modifiers_;
    std::optional<InputMethodRequest> input_method_;
    bool closing_ = false;
    bool exit_requested_ = false;
    int exit_code_ = 0;
    bool painted_ = false;
    QEventLoop* first_frame_loop_ = nullptr;
    bool awaiting_first_frame_ = true;
    QBackingStore store_;
    // Touches the buffer's pages before the first frame; declared after the store, so it is joined first.
    std::jthread store_pages_;
    // What the next frame paints: everything, or the areas asked for since the last one.
    bool whole_ = true;
    QRegion dirty_;
    bool paint_posted_ = false;
    bool resized_without_runtime_ = false;
};

std::vector<std::string> AppWindow::choose_files(const FileDialog& dialog) {
    const QString title = QString::fromStdString(dialog.title);
    QString directory = QString::fromStdString(dialog.directory);
    QStringList filters;
    for (const auto& filter : dialog.filters)
        filters << QString::fromStdString(filter);
    const QString filter = filters.join(";;");
    std::vector<std::string> paths;
    switch (dialog.kind) {
    case FileDialog::Kind::OpenFile: {
        const QString path = QFileDialog::getOpenFileName(nullptr, title, directory, filter);
        if (!path.isEmpty())
            paths.push_back(path.toStdString());
        break;
    }
    case FileDialog::Kind::OpenFiles:
        for (const QString& path : QFileDialog::getOpenFileNames(nullptr, title, directory, filter))
            paths.push_back(path.toStdString());
        break;
    case FileDialog::Kind::SaveFile: {
        if (!dialog.suggested_name.empty())
            directory = QDir(directory).filePath(QString::fromStdString(dialog.suggested_name));
        const QString path = QFileDialog::getSaveFileName(nullptr, title, directory, filter);
        if (!path.isEmpty())
            paths.push_back(path.toStdString());
        break;
    }
    case FileDialog::Kind::PickFolder: {
        const QString path = QFileDialog::getExistingDirectory(nullptr, title, directory);
        if (!path.isEmpty())
            paths.push_back(path.toStdString());
        break;
    }
    }
    return paths;
}

} // namespace

QSize fit_to_screen(QSize wanted, QSize available) {
    if (available.isEmpty())
        return wanted;
    return wanted.boundedTo(available);
}

int run_window(const WindowSettings& settings, const std::function<Runtime::Program()>& make_program,
               std::vector<TaskAction> initial) {
    // Before any other thread reads the environment.
    pin_compose_file();
    ProgramMaker maker(make_program);
    const std::jthread font_configuration = read_font_configuration_beside();
    ensure_gui_application();
    std::jthread prepared = settings.prepare_beside ? std::jthread(settings.prepare_beside) : std::jthread();
    // The embedded faces are registered while the window is made and mapped: whatever lays text out first waits
    // for them, as register_hack_faces lets no caller past until they are all there.
    std::jthread faces([] { register_hack_faces(); });
    QGuiApplication::setQuitOnLastWindowClosed(true);
    AppWindow window(settings);
    // Mapping the window is a round trip to the display: the program is made meanwhile, and the first paint
    // builds the view it shows. Its events wait in the event loop, which runs only once the program is there.
    window.show();
    window.prepare_backing_store();
    std::optional<Runtime> runtime;
    runtime.emplace(maker.take(), window);
    window.set_runtime(&*runtime);
    runtime->start(std::move(initial));
    if (window.take_resize_without_runtime())
        runtime->resized(window.size());
    for (std::jthread* beside : {&prepared, &faces})
        if (beside->joinable())
            beside->join();
    // The first frame goes to the screen before the event loop starts: its start connects the accessibility
    // bridge to the session bus and waits for the answer (with no bus, for a failed launch of one).
    const int code = window.await_first_frame(std::chrono::seconds(1)) ? QGuiApplication::exec() : window.exit_code();
    window.set_runtime(nullptr);
    return code;
}

} // namespace gui
