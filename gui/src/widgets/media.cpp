#include "gui/widgets/media.hpp"

#include <QCoreApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace gui {

struct SvgHandle::Data {
    std::unique_ptr<QSvgRenderer> renderer;
    // Rendered pictures by (width, height, tint as ARGB, tinted?).
    mutable std::map<std::tuple<int, int, QRgb, bool>, QImage> cache;
};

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
    const QRgb rgba = tint ? tint->to_qcolor().rgba() : 0;
    const auto key = std::make_tuple(size.width(), size.height(), rgba, tint.has_value());
    if (auto found = data_->cache.find(key); found != data_->cache.end())
        return found->second;
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        data_->renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        if (tint) {
            // Keep the icon's shape (its alpha) and paint it in one colour.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(picture.rect(), tint->to_qcolor());
        }
    }
    if (data_->cache.size() > 64)
        data_->cache.clear();
    data_->cache.emplace(key, picture);
    return picture;
}

namespace {

class SvgWidget final : public Widget {
  public:
    explicit SvgWidget(Svg svg) : svg_(std::move(svg)) {}
    Length width() const override { return svg_.w; }
    Length height() const override { return svg_.h; }
    Node layout(Tree&, const Limits& limits) const override {
        const QSizeF natural(24, 24);
        const QSizeF size = limits.resolve(svg_.w, svg_.h, natural);
        // A square picture where only the width is given.
        if (svg_.h.kind() == Length::Kind::Shrink && svg_.w.kind() != Length::Kind::Shrink &&
            std::isfinite(size.width()))
            return Node::leaf(limits.resolve(svg_.w, Length::fixed(static_cast<float>(size.width())), natural));
        return Node::leaf(size);
    }
    void draw(const Tree&, DrawContext& context, const Node& node) const override {
        const QSize pixels(static_cast<int>(std::lround(node.bounds.width())),
                           static_cast<int>(std::lround(node.bounds.height())));
        const QImage picture = svg_.handle.render(pixels, svg_.tint_color);
        if (picture.isNull())
            return;
        context.painter.save();
        context.painter.setOpacity(context.painter.opacity() * svg_.opacity_value);
        context.painter.drawImage(node.bounds.topLeft(), picture);
        context.painter.restore();
    }

  private:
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
