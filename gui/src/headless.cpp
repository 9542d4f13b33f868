/*
 * Runs a GUI program without a window, so that code can send it input, move its clock and read
 * back its picture. The driver owns the runtime and shares a manual clock with it, while the host
 * holds the size and a raw pointer to the runtime. The input helpers all end in send, which hands
 * the event straight to the runtime, and the render methods let the runtime paint into an image.
 * advance moves the manual clock, whereas wait_until waits in real time.
 */
#include "gui/headless.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QApplication>
#include <QPainter>
#include <QThread>

namespace gui {
namespace {

// Keeps the bounds of the first report with the id; a later one, say from a widget that reports
// itself as both container and focusable, changes nothing.
class FindBounds final : public Operation {
  public:
    explicit FindBounds(Id id) : id_(std::move(id)) {}
    void container(const std::optional<Id>& id, const QRectF& b) override { record(id, b); }
    void scrollable(const std::optional<Id>& id, const QRectF& b, const QRectF&, QPointF, ScrollTarget&) override {
        record(id, b);
    }
    void focusable(const std::optional<Id>& id, const QRectF& b, FocusTarget&) override { record(id, b); }
    void text(const std::optional<Id>& id, const QRectF& b, std::string_view) override { record(id, b); }
    std::optional<QRectF> found;

  private:
    void record(const std::optional<Id>& id, const QRectF& b) {
        if (id && *id == id_ && !found)
            found = b;
    }
    Id id_;
};

} // namespace

void ensure_gui_application() {
    if (QCoreApplication::instance() != nullptr)
        return;
    // Qt keeps using argc and argv after the constructor returns, so they need static storage to
    // outlive this function.
    static int argc = 1;
    static char name[] = "tamlore-corvana";
    static char* argv[] = {name, nullptr};
    // Lives for the rest of the process: Qt allows one application object per process. A widgets
    // application, because the native file dialogs need one.
    new QApplication(argc, argv);
}

void HeadlessHost::resize(QSize size) {
    size_ = size;
    // Without a runtime, as before the driver sets it, only the size is stored.
    if (runtime_ != nullptr)
        runtime_->resized(size);
}

HeadlessDriver::HeadlessDriver(Runtime::Program program, QSize size) : host_(size) {
    // Without a window there is no need for a display: Qt's offscreen platform serves, unless
    // the environment names another one.
    if (QCoreApplication::instance() == nullptr && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must come after the platform is chosen, because Qt reads the variable while the application
    // object is constructed.
    ensure_gui_application();
    clock_ = std::make_shared<ManualClock>();
    runtime_ = std::make_unique<Runtime>(std::move(program), host_, clock_);
    host_.set_runtime(runtime_.get());
}

HeadlessDriver::~HeadlessDriver() {
    // Cleared first, so that the host holds no pointer to a runtime that is being destroyed.
    host_.set_runtime(nullptr);
    runtime_.reset();
}

void HeadlessDriver::start(std::vector<TaskAction> initial) {
    runtime_->start(std::move(initial));
}

QImage HeadlessDriver::render() {
    // One image serves every frame: under AddressSanitizer a fresh one of the window's size cost about as much
    // as the painting (its pages mapped, touched and unmapped again each time). A frame the caller keeps shares
    // the image, and the next render then paints into a new one.
    if (frame_.size() != host_.size())
        frame_ = QImage(host_.size(), QImage::Format_ARGB32_Premultiplied);
    render_into(frame_);
    return frame_;
}

void HeadlessDriver::render_into(QImage& image) {
    image.fill(Qt::white);
    QPainter painter(&image);
    runtime_->paint(painter);
}

// Repaints part of an image that already holds a frame: the clip leaves the pixels outside the
// area as they were.
void HeadlessDriver::render_area_into(QImage& image, const QRectF& area) {
    QPainter painter(&image);
    painter.setClipRect(area);
    painter.fillRect(area, Qt::white);
    runtime_->paint(painter, area);
}

void HeadlessDriver::send(const Event& event) {
    runtime_->handle_event(event);
}
void HeadlessDriver::move_to(QPointF position) {
    send(mouse::CursorMoved{position});
}
void HeadlessDriver::press(MouseButton button) {
    send(mouse::ButtonPressed{button});
}
void HeadlessDriver::release(MouseButton button) {
    send(mouse::ButtonReleased{button});
}

void HeadlessDriver::click(QPointF position, MouseButton button) {
    // The button events are sent without a position, so the cursor has to be moved there first.
    move_to(position);
    press(button);
    release(button);
}

void HeadlessDriver::scroll(QPointF position, ScrollDelta delta) {
    move_to(position);
    send(mouse::WheelScrolled{delta});
}

// Sends a press and then a release, of which only the press carries text. The modifiers do not
// alter the key: both key fields get it as passed.
void HeadlessDriver::press_key(Key key, Modifiers modifiers, std::string text) {
    keyboard::KeyPressed pressed;
    pressed.key = key;
    pressed.modified_key = key;
    pressed.modifiers = modifiers;
    pressed.text = std::move(text);
    send(pressed);
    keyboard::KeyReleased released;
    released.key = key;
    released.modified_key = key;
    released.modifiers = modifiers;
    send(released);
}

void HeadlessDriver::type_text(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        // A UTF-8 continuation byte has the form 10xxxxxx, so the mask keeps its top two bits. For
        // the bytes C3 A9, A9 & C0 is 80 and n becomes 2: one key press for the whole character.
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
            ++n;
        const std::string character(text.substr(i, n));
        if (character == " ") {
            press_key(Key::named(NamedKey::Space), {}, " ");
        } else {
            press_key(Key::character(character), {}, character);
        }
        i += n;
    }
}

void HeadlessDriver::preedit(std::string text) {
    send(input_method::Preedit{std::move(text), std::nullopt});
}
void HeadlessDriver::commit(std::string text) {
    send(input_method::Commit{std::move(text)});
}

bool HeadlessDriver::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the time, so one that already holds succeeds even with a
    // timeout of zero.
    while (!done()) {
        if (clock.elapsed() >= timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Steps from one wake time to the next instead of jumping, so that each wake sees the clock at its
// own time. With wakes due 10 and 30 ms from now, advance(25) stops at 10, then sets the clock to
// 25 and wakes once more; the one at 30 stays pending.
void HeadlessDriver::advance(std::chrono::milliseconds duration) {
    QCoreApplication::processEvents();
    const auto target = clock_->now() + duration;
    // Asked anew each round, since a wake may schedule another one before the target.
    while (const auto next = runtime_->next_wake()) {
        if (*next > target)
            break;
        clock_->set(*next);
        runtime_->wake();
    }
    clock_->set(target);
    runtime_->wake();
    QCoreApplication::processEvents();
}

// Empty when none of the reports carried the id.
std::optional<QRectF> HeadlessDriver::bounds_of(const Id& id) {
    auto finder = std::make_shared<FindBounds>(id);
    runtime_->user_interface().operate(finder);
    return finder->found;
}

} // namespace gui
