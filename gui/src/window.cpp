#include "gui/application.hpp"
#include "gui/headless.hpp"
#include "gui/log.hpp"
#include "gui/qt_events.hpp"

#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QMimeData>
#include <QPainter>
#include <QRasterWindow>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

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

// The application's one window. Qt's raster window paints through the platform's backing store;
// every input event becomes a toolkit event for the runtime.
class AppWindow final : public QRasterWindow, public Host {
  public:
    explicit AppWindow(const WindowSettings& settings) : settings_(settings) {
        setTitle(QString::fromStdString(settings.title));
        resize(settings.size);
        setMinimumSize(settings.min_size);
    }

    void set_runtime(Runtime* runtime) { runtime_ = runtime; }
    int exit_code() const { return exit_code_; }

    QSize size() const override { return QRasterWindow::size(); }
    void set_title(const std::string& title) override { setTitle(QString::fromStdString(title)); }
    void request_repaint() override { update(); }
    void resize(QSize size) override { QRasterWindow::resize(size); }
    void close() override {
        closing_ = true;
        QRasterWindow::close();
    }
    void exit() override { QGuiApplication::exit(exit_code_); }
    Clipboard& clipboard() override { return clipboard_; }
    void set_cursor_shape(CursorShape shape) override {
        if (shape == shape_)
            return;
        shape_ = shape;
        setCursor(QCursor(to_qt(shape)));
    }
    std::vector<std::string> choose_files(const FileDialog& dialog) override;
    void set_input_method(const std::optional<InputMethodRequest>& request) override {
        const bool changed =
            request.has_value() != input_method_.has_value() || (request && request->cursor != input_method_->cursor);
        input_method_ = request;
        if (changed)
            QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle | Qt::ImHints);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (runtime_ == nullptr)
            return;
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), Qt::white);
        runtime_->paint(painter);
        painted_ = true;
    }
    void resizeEvent(QResizeEvent*) override {
        if (runtime_ != nullptr)
            runtime_->resized(size());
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
        const auto pressed = key_press_from_qt(*e);
        if (pressed.modifiers != modifiers_)
            send_modifiers(pressed.modifiers);
        send(pressed);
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
                return QRasterWindow::event(e);
            // The update decides: the close request is only a message.
            e->ignore();
            send(window::CloseRequested{});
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
        const bool handled = QRasterWindow::event(e);
        // The raster window flushes a frame to the screen in the same event that painted it.
        if (report_first_frame_ && painted_) {
            report_first_frame_ = false;
            std::fputs("first frame painted\n", stderr);
            std::fflush(stderr);
        }
        return handled;
    }

    void closeEvent(QCloseEvent*) override {}

  private:
    void send(const Event& event) {
        if (runtime_ != nullptr)
            runtime_->handle_event(event);
    }
    void send_modifiers(Modifiers modifiers) {
        modifiers_ = modifiers;
        send(keyboard::ModifiersChanged{modifiers});
    }

    WindowSettings settings_;
    Runtime* runtime_ = nullptr;
    SystemClipboard clipboard_;
    CursorShape shape_ = CursorShape::None;
    Modifiers modifiers_;
    std::optional<InputMethodRequest> input_method_;
    bool closing_ = false;
    int exit_code_ = 0;
    bool painted_ = false;
    bool report_first_frame_ = first_frame_wanted();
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

int run_window(const WindowSettings& settings, Runtime::Program program, std::vector<TaskAction> initial) {
    ensure_gui_application();
    QGuiApplication::setQuitOnLastWindowClosed(true);
    AppWindow window(settings);
    Runtime runtime(std::move(program), window);
    window.set_runtime(&runtime);
    runtime.start(std::move(initial));
    window.show();
    const int code = QGuiApplication::exec();
    window.set_runtime(nullptr);
    return code;
}

} // namespace gui
