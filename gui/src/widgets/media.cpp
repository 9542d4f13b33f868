#include "gui/widgets/media.hpp"

#include <QCoreApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>

namespace gui {

namespace {

// Rendered pictures by (width, height, tint as ARGB, tinted?).
using SvgPictureKey = std::tuple<int, int, QRgb, bool>;

SvgPictureKey svg_picture_key(QSize size, const std::optional<Color>& tint) {
    return {size.width(), size.height(), tint ? tint->to_qcolor().rgba() : 0, tint.has_value()};
}

} // namespace

struct SvgHandle::Data {
    std::unique_ptr<QSvgRenderer> renderer;
    // A renderer draws one picture at a time (its document keeps the drawing's state): the window's thread and
    // the one that renders ahead take turns.
    std::mutex drawing;
    // Guards the pictures and what is asked for; held only briefly, never while drawing.
    std::mutex book;
    std::map<SvgPictureKey, QImage> cache;
    // Pictures asked for ahead whose rendering has not started.
    std::set<SvgPictureKey> asked;

    std::optional<QImage> cached(const SvgPictureKey& key) {
        std::lock_guard lock(book);
        if (auto found = cache.find(key); found != cache.end())
            return found->second;
        return std::nullopt;
    }

    // The picture, rendered now unless it is there already (or being rendered, then once it is).
    QImage picture(QSize size, const std::optional<Color>& tint) {
        const auto key = svg_picture_key(size, tint);
        std::lock_guard lock(drawing);
        if (auto known = cached(key))
            return *known;
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
            if (tint) {
                // Keep the icon's shape (its alpha) and paint it in one colour.
                painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
                painter.fillRect(picture.rect(), tint->to_qcolor());
            }
        }
        std::lock_guard keep(book);
        if (cache.size() > 64)
            cache.clear();
        cache.emplace(key, picture);
        return picture;
    }
};

namespace {

// Icons rendered ahead, one after the other on one pool thread at a time, while the window's thread builds and
// lays out the rest of the frame: the frame that draws them then finds them ready.
class RenderAhead {
  public:
    void add(std::function<void()> job) {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(job));
        if (draining_)
            return;
        draining_ = true;
        QThreadPool::globalInstance()->start([this] { drain(); });
    }

  private:
    void drain() {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(mutex_);
                if (waiting_.empty()) {
                    draining_ = false;
                    return;
                }
                next = std::move(waiting_.front());
                waiting_.pop_front();
            }
            next();
        }
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> waiting_;
    bool draining_ = false;
};

RenderAhead& svg_render_ahead() {
    // Never destroyed: a pool thread may still drain it while the program ends.
    static auto* ahead = new RenderAhead;
    return *ahead;
}

} // namespace

SvgHandle SvgHandle::from_memory(QByteArray bytes) {
    SvgHandle handle;
    handle.data_ = std::make_shared<Data>();
    handle.data_->renderer = std::make_unique<QSvgRenderer>(bytes);
    // Decoded beside the event loop, the renderer is handed to the loop's thread, where it is drawn and dropped.
    if (const auto* application = QCoreApplication::instance();
        application != nullptr && application->thread() != QThread::currentThread())
        handle.data_->renderer->moveToThread(application->thread());
    return handle;
}

bool SvgHandle::is_valid() const {
    return data_ && data_->renderer->isValid();
}

QImage SvgHandle::render(QSize size, const std::optional<Color>& tint) const {
    if (!is_valid() || size.isEmpty())
        return {};
    const auto key = svg_picture_key(size, tint);
    {
        std::lock_guard lock(data_->book);
        if (auto found = data_->cache.find(key); found != data_->cache.end())
            return found->second;
        // Rendered here, the picture is no longer wanted ahead.
        data_->asked.erase(key);
    }
    return data_->picture(size, tint);
}

void SvgHandle::render_ahead(QSize size, const std::optional<Color>& tint) const {
    if (!is_valid() || size.isEmpty())
        return;
    const auto key = svg_picture_key(size, tint);
    {
        std::lock_guard lock(data_->book);
        if (data_->cache.contains(key) || !data_->asked.insert(key).second)
            return;
    }
    svg_render_ahead().add([data = std::weak_ptr<Data>(data_), size, tint, key] {
        // A handle dropped meanwhile needs no picture; one drawn meanwhile is there already.
        const auto alive = data.lock();
        if (!alive)
            return;
        {
            std::lock_guard lock(alive->book);
            if (alive->asked.erase(key) == 0)
                return;
        }
        alive->picture(size, tint);
    });
}

namespace {

class SvgWidget final : public Widget {
  public:
    explicit SvgWidget(Svg svg) : svg_(std::move(svg)) {}
    Length width() const override { return svg_.w; }
    Length height() const override { return svg_.h; }
    Node layout(Tree&, const Limits& limits) const override {
        const QSizeF natural(24, 24);
        QSizeF size = limits.resolve(svg_.w, svg_.h, natural);
        // A square picture where only the width is given.
        if (svg_.h.kind() == Length::Kind::Shrink && svg_.w.kind() != Length::Kind::Shrink &&
            std::isfinite(size.width()))
            size = limits.resolve(svg_.w, Length::fixed(static_cast<float>(size.width())), natural);
        // Its picture is rendered beside the window's thread while the rest of the frame is made.
        if (std::isfinite(size.width()) && std::isfinite(size.height()))
            svg_.handle.render_ahead(pixels_of(size), svg_.tint_color);
        return Node::leaf(size);
    }
    void draw(const Tree&, DrawContext& context, const Node& node) const override {
        const QImage picture = svg_.handle.render(pixels_of(node.bounds.size()), svg_.tint_color);
        if (picture.isNull())
            return;
        context.painter.save();
        context.painter.setOpacity(context.painter.opacity() * svg_.opacity_value);
        context.painter.drawImage(node.bounds.topLeft(), picture);
        context.painter.restore();
    }

  private:
    static QSize pixels_of(QSizeF size) {
        return {static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height()))};
    }

    Svg svg_;
};

class ImageWidget final : public Widget {
  public:
    explicit ImageWidget(Image image) : image_(std::move(image)) {}
    Length width() const override { return image_.w; }
    Length height() const override { return image_.h; }
    Node layout(Tree&, const Limits& limits) const override {
        return Node::leaf(limits.resolve(image_.w, image_.h, QSizeF(image_.picture.size())));
    }
    void draw(const Tree&, DrawContext& context, const Node& node) const override {
        if (image_.picture.isNull())
            return;
        const QSizeF natural = image_.picture.size();
        QSizeF drawn = natural;
        switch (image_.fit) {
        case ContentFit::Contain:
        case ContentFit::Cover: {
            const double by_width = node.bounds.width() / natural.width();
            const double by_height = node.bounds.height() / natural.height();
            const double scale =
                image_.fit == ContentFit::Contain ? std::min(by_width, by_height) : std::max(by_width, by_height);
            drawn = natural * scale;
            break;
        }
        case ContentFit::Fill:
            drawn = node.bounds.size();
            break;
        case ContentFit::None:
            break;
        }
        const QPointF at(node.bounds.left() + (node.bounds.width() - drawn.width()) / 2.0,
                         node.bounds.top() + (node.bounds.height() - drawn.height()) / 2.0);
        context.painter.save();
        context.painter.setClipRect(node.bounds, Qt::IntersectClip);
        context.painter.setRenderHint(QPainter::SmoothPixmapTransform);
        context.painter.drawImage(QRectF(at, drawn), image_.picture);
        context.painter.restore();
    }

  private:
    Image image_;
};

} // namespace

WidgetPtr Svg::build() const {
    return std::make_shared<SvgWidget>(*this);
}
WidgetPtr Image::build() const {
    return std::make_shared<ImageWidget>(*this);
}

} // namespace gui
